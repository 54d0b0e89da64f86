#pragma once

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

    bool isViewable (WindowId);
    WindowId parentOf (WindowId);
    juce::Rectangle<int> screenBounds (WindowId);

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

// Polls until the condition holds or the time is up; returns the condition's last value.
bool eventually (const std::function<bool()>& condition,
                 std::chrono::milliseconds timeout = std::chrono::seconds (15));

// Runs a command line through the shell and returns its exit status.
int shell (const std::string& command);

// The xdotool command that moves the pointer there, gives the program time to notice it, then
// clicks `repeat` times. A single click holds the button down for a moment as a hand does:
// pop-up menus look at the button on a timer and miss a press and release that come within
// the same few milliseconds.
std::string clickCommand (juce::Point<int> screenPosition, int button, int repeat = 1);

// A program run for the test, with its own HOME and XDG_RUNTIME_DIR (so its single-instance
// lock is the test's own), its output captured into a file.
class Process
{
public:
    Process (const std::vector<std::string>& commandLine, const juce::File& home);
    ~Process();                 // kills the program if it still runs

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
