#pragma once

#include <ui/MainComponent.h>

#include <juce_gui_extra/juce_gui_extra.h>

class InstanceLock;
class VantorelTaskbarComponent;

// The application: one instance at a time in a user's session (a second start ends at once),
// one window, and an icon in the system tray for as long as it runs.
class vantorelApplication : public juce::JUCEApplication
{
public:
    vantorelApplication();
    ~vantorelApplication() override;

    const juce::String getApplicationName() override        { return "Vantorel"; }
    const juce::String getApplicationVersion() override;

    // JUCE's own instance check on Linux is one lock file for the whole machine, whoever runs
    // the program; ours is per user session (InstanceLock), taken in initialise.
    bool moreThanOneInstanceAllowed() override              { return true; }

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
        bool closeHidesToTray() const override;

    private:
        std::unique_ptr<VantorelTaskbarComponent> taskbarIcon;
        bool quitOnClose = false;

        JUCE_DECLARE_NON_COPYABLE (MainWindow)
    };

protected:
    // The MIDI ports the program works with; null for the system's.
    virtual Midi::MidiPorts* getMidiPorts()                 { return nullptr; }

    // The single-instance lock's name. Programs that work with the same trackers share it.
    virtual juce::String getInstanceLockName()              { return "Vantorel"; }

    // Whether initialise went on to build the window (it does not when another instance runs).
    bool isRunning() const noexcept                         { return mainWindow != nullptr; }

private:
    std::unique_ptr<InstanceLock> instanceLock;
    std::unique_ptr<MainWindow> mainWindow;
};
