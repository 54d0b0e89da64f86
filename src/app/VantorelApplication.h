#pragma once

#include <ui/MainComponent.h>

#include <juce_gui_extra/juce_gui_extra.h>

class VantorelTaskbarComponent;

// The application: one instance at a time (a second start ends at once), one window, and an
// icon in the system tray for as long as it runs.
class vantorelApplication : public juce::JUCEApplication
{
public:
    vantorelApplication();
    ~vantorelApplication() override;

    const juce::String getApplicationName() override        { return "Vantorel"; }
    const juce::String getApplicationVersion() override     { return "1.30"; }
    bool moreThanOneInstanceAllowed() override              { return false; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String&) override {}
    void systemRequestedQuit() override                     { quit(); }

    // The window: not resizable, placed at the bottom right of the work area, sized by its
    // content. The close button hides it, so the program keeps running in the tray, unless it
    // is set to quit.
    class MainWindow : public juce::DialogWindow,
                       public WindowListener
    {
    public:
        MainWindow (const juce::String& name, const juce::String& commandLine, Midi::MidiPorts* ports);
        ~MainWindow() override;

        void closeButtonPressed() override;
        void minimiseButtonPressed() override {}
        void setQuitOnClose (bool quit) override            { quitOnClose = quit; }

    private:
        std::unique_ptr<VantorelTaskbarComponent> taskbarIcon;
        bool quitOnClose = false;

        JUCE_DECLARE_NON_COPYABLE (MainWindow)
    };

protected:
    // The MIDI ports the program works with; null for the system's.
    virtual Midi::MidiPorts* getMidiPorts()                 { return nullptr; }

private:
    std::unique_ptr<MainWindow> mainWindow;
};
