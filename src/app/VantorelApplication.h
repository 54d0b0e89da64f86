#pragma once

#include <platform/TrayItem.h>
#include <session/TrackerSources.h>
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
class vantorelApplication : public juce::JUCEApplication
{
public:
    class MainWindow;

    // What a program built on this window sets differently from the product's (the
    // demonstration's trackers, settings and console). Every hook may be empty.
    struct Setup
    {
        // The single-instance lock's name. Programs that work with the same trackers share it.
        juce::String lockName { "Vantorel" };

        // The folder of the settings file and the profile files; empty for the platform's.
        juce::File settingsFolder;

        // What --help prints; empty for the product's.
        juce::String usage;

        // Where the trackers come from, and the maker of emulated ones (see TrackerSources).
        TrackerSources::Description sources { .systemPorts = true };
        TrackerSources::EmulationMaker emulation;

        // Lines of the recording and the replay; the MIDI system's changes are the window's own.
        TrackerSources::Lines say, complain, replayNotice;
        std::function<void()> replayFinished;

        // What is wrong with the command line, said with `complain` and exit status 2 before
        // anything else; empty when nothing is.
        juce::String commandLineProblem;

        // Called with the settings folder just before the session reads it.
        std::function<void (const juce::File& folder)> prepareSettings;

        // The ports the session works with, made from the opened sources' own.
        std::function<Midi::MidiPorts& (TrackerSources&)> ports;

        // Once the window shows and the trackers stream; and before the window goes.
        std::function<void (TrackerSession&, MainWindow&, TrackerSources&)> started;
        std::function<void()> stopping;
    };

    vantorelApplication();
    explicit vantorelApplication (Setup);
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
        TrackerSession& session;

        JUCE_DECLARE_NON_COPYABLE (MainWindow)
    };

private:
    // Answers --help and --version, and ends where there is no display to open a window on;
    // true when initialise should go on.
    bool checkCommandLineAndDisplay (const juce::String& commandLine);

    // Takes the single-instance lock, or has the instance holding it show its window.
    bool becomeTheInstance (const juce::String& lockName);

    juce::String getUsage() const;
    void midiSystemChanged (const juce::String& reason);

    Setup setup;
    std::unique_ptr<InstanceLock> instanceLock;
    std::unique_ptr<InstanceChannel> instanceChannel;
    std::unique_ptr<QuitSignals> quitSignals;
    std::unique_ptr<TrackerSources> sources;        // outlives the session
    std::unique_ptr<TrackerSession> session;
    std::unique_ptr<MainWindow> mainWindow;
};
