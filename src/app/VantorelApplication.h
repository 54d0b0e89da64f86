#pragma once

#include <midi/MidiSystem.h>
#include <platform/TrayItem.h>
#include <settings/AppSettings.h>
#include <ui/MainComponent.h>

#include <juce_gui_extra/juce_gui_extra.h>

class InstanceChannel;
class InstanceLock;
class QuitSignals;
class VantorelTaskbarComponent;

// The application: one instance at a time in a user's session (a second start brings the
// running one's window to the front and ends), one window, and an icon in the system tray for
// as long as it runs.
class vantorelApplication : public juce::JUCEApplication,
                            private Midi::WatchedMidiPorts::Listener
{
public:
    vantorelApplication();
    ~vantorelApplication() override;

    const juce::String getApplicationName() override        { return "Vantorel"; }
    const juce::String getApplicationVersion() override;

    // JUCE's own instance check on Linux is one lock file for the whole machine, whoever runs
    // the program, and never tells the running instance; ours is per user session
    // (InstanceLock, InstanceChannel), taken in initialise.
    bool moreThanOneInstanceAllowed() override              { return true; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String&) override {}
    void systemRequestedQuit() override                     { quit(); }

    // The window: not resizable, placed at the bottom right of the work area, sized by its
    // content. The close button hides it, so the program keeps running in the tray, unless it
    // is set to quit or no tray shows the icon.
    class MainWindow : public juce::DialogWindow,
                       public WindowListener,
                       private TrayItem::Listener
    {
    public:
        MainWindow (const juce::String& name, const juce::String& commandLine, TrackerSession& session);
        ~MainWindow() override;

        void closeButtonPressed() override;
        void minimiseButtonPressed() override {}

        // Hidden, the window leaves the desktop: JUCE runs a timer at the screen's refresh rate
        // for every native window for as long as it exists, seen or not. Shown again, it comes
        // back in the same style at the bounds it had. Minimised, it stays, as the taskbar
        // shows it.
        void visibilityChanged() override;
        void setQuitOnClose (bool quit) override            { quitOnClose = quit; }
        // Whether a tray shows the icon now, so that a hidden window can be brought back.
        bool closeHidesToTray() const override;

        // Shows the window and brings it to the front: the tray's "Open Window", and what a
        // second start asks for.
        void openWindow();

        // The note in the main view where trackers would appear; empty for none.
        void setNotice (const juce::String& text);

    private:
        // JUCE's icon only where the desktop's status notifier watcher does not take ours but
        // an old-style tray exists; where neither does, no icon at all, and a hidden window is
        // shown again.
        void chooseTray();

        void statusItemShown (bool shown) override;
        void statusItemActivated() override;
        void statusItemMenuChosen (int item) override;

        std::unique_ptr<TrayItem> statusItem;
        bool statusItemIsShown = false;
        std::unique_ptr<VantorelTaskbarComponent> taskbarIcon;
        bool quitOnClose = false;

        JUCE_DECLARE_NON_COPYABLE (MainWindow)
    };

protected:
    // The MIDI ports the program works with; null for the system's.
    virtual Midi::MidiPorts* getMidiPorts()                 { return nullptr; }

    // The single-instance lock's name. Programs that work with the same trackers share it.
    virtual juce::String getInstanceLockName()              { return "Vantorel"; }

    // The folder of the settings file and the profile files.
    virtual juce::File getSettingsFolder()                  { return AppSettings::getFolder(); }

    // Called with the settings folder just before the session reads it.
    virtual void prepareSettings (const juce::File& /*folder*/) {}

    // What --help prints.
    virtual juce::String getUsage();

    // Whether initialise went on to build the window (it does not when another instance runs).
    bool isRunning() const noexcept                         { return mainWindow != nullptr; }

    // The window, hidden or shown; null when it was not built. A hidden window is not among the
    // desktop's windows.
    MainWindow* getMainWindow() const noexcept              { return mainWindow.get(); }

    // The session the window works with, from initialise to shutdown; null otherwise.
    TrackerSession* getSession() noexcept                   { return session.get(); }

private:
    // Answers --help and --version, and ends where there is no display to open a window on;
    // true when initialise should go on.
    bool checkCommandLineAndDisplay (const juce::String& commandLine);

    // Takes the single-instance lock, or has the instance holding it show its window.
    bool becomeTheInstance (const juce::String& lockName);

    void midiSystemChanged (const juce::String& reason) override;

    std::unique_ptr<InstanceLock> instanceLock;
    std::unique_ptr<InstanceChannel> instanceChannel;
    std::unique_ptr<QuitSignals> quitSignals;
    std::unique_ptr<Midi::JuceMidiPorts> systemPorts;
    std::unique_ptr<Midi::WatchedMidiPorts> watchedPorts;
    std::unique_ptr<TrackerSession> session;
    std::unique_ptr<MainWindow> mainWindow;
};
