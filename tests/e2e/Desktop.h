#pragma once

#include "support/Eventually.h"

#include <juce_graphics/juce_graphics.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// What the end-to-end tests need from the X display the test runs on (DISPLAY): finding
// windows by name, their state, closing them the way a window manager's close button does,
// reading their pixels, and watching requests that only a window manager would answer.
class Desktop
{
public:
    using WindowId = unsigned long;

    Desktop();
    ~Desktop();

    // The first window with exactly this name, searched through the whole tree (tray icons are
    // reparented into the tray host); 0 when there is none.
    WindowId findWindow (const std::string& name);

    WindowId root();
    bool isViewable (WindowId);

    // Whether the window with exactly this name is viewable now. A hidden window may have gone
    // from the display altogether and come back as another window under the same name.
    bool isShown (const std::string& name);
    WindowId parentOf (WindowId);
    juce::Rectangle<int> screenBounds (WindowId);

    // The window with this name once it is viewable at this width (a window that is still being
    // laid out has another); 0 when that never happens.
    WindowId waitForWindow (const std::string& name, int width);

    // Top-level windows that are viewable now.
    std::vector<WindowId> viewableTopLevelWindows();

    // What a window manager sends when the user presses the close button.
    void requestClose (WindowId);

    // The window's pixels as they are on screen now.
    juce::Image capture (WindowId);

    bool trayHostPresent();

    // Starts listening for the requests clients send to the window manager.
    void watchWindowManagerRequests();

    // Whether a window asked, since watching started, to be iconified.
    bool iconifyRequested (WindowId);

    // A window that opened after `before` was taken, such as a pop-up menu; 0 when none did
    // within a few seconds.
    WindowId waitForNewWindow (const std::vector<WindowId>& before);

private:
    struct Connection;
    Connection* connection;
};

// Pixels of the area that stand out clearly from its corner pixel, taken as its background.
int drawnPixels (const juce::Image& image, juce::Rectangle<int> area);

// Pixels of the area that differ between two captures of the same window.
int changedPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area);

// An old-style (XEmbed) tray host, a small strip at the top left of the screen.
std::vector<std::string> trayHostCommandLine();

// An xdotool command line that moves the pointer there, gives the program time to notice it,
// then clicks. A single click holds the button down for a moment as a hand does: pop-up menus
// look at the button on a timer and miss a press and release that come within the same few
// milliseconds.
std::string clickCommand (juce::Point<int> p, int button, int repeat = 1);

// Runs a command line through the shell and returns its exit status.
int shell (const std::string& command);

// A program run for the test, with its own HOME, XDG folders and XDG_RUNTIME_DIR (so its files
// and its single-instance lock are the test's own) and its own session bus, HOME/run/bus (which
// exists only when the test starts one there: a user's desktop never sees the test's programs),
// its output captured into a file.
class Process
{
public:
    struct Options
    {
        std::vector<std::string> environment;   // NAME=value entries added or replaced
        std::string outputName;                 // in HOME; the program's name + ".out" when empty
        std::vector<std::string> unset;         // names of variables the program does not get

        // A session of its own without a controlling terminal, as a service has; or, with
        // `terminal` (a pseudo-terminal's device), with that one as its standard input and
        // controlling terminal, as a program started in a terminal window has.
        bool ownSession = false;
        std::string terminal;
    };

    Process (const std::vector<std::string>& commandLine, const juce::File& home, Options options);
    Process (const std::vector<std::string>& commandLine, const juce::File& home) : Process (commandLine, home, Options()) {}
    ~Process();                 // kills the program if it still runs

    static juce::File busSocket (const juce::File& home)    { return home.getChildFile ("run/bus"); }

    int getPid() const noexcept                 { return pid; }
    void sendSignal (int signal);

    bool isRunning();
    // Waits for the program to end; false when it still runs after the timeout.
    bool waitForExit (std::chrono::milliseconds timeout, int* exitStatus = nullptr);
    juce::String output() const;

private:
    int pid = -1;
    bool exited = false;
    int status = 0;
    juce::File outputFile;
};
