#pragma once

#include "ConsoleLines.h"
#include "OSCBridgeLink.h"

#include "midi/MidiScanner.h"
#include "midi/TrackerConnection.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <set>

// The OSC bridge without a window: the scanner, the tracker connection and the bridge, set up
// from the same settings and profile file as the window's and run from the message loop, saying
// what happens one line at a time. It reads the settings file and never writes it; the profile
// file is written only when it is missing, as the window does.
class HeadlessBridge : private Midi::MidiScanner::Listener,
                       private OSCBridgeController::Listener,
                       private juce::Timer
{
public:
    // The window's choices, as it stores them in the settings file of `folder`: the rate (0 =
    // 25 Hz, 1 = 50 Hz, 2 = 100 Hz; 25 Hz when missing or unreadable) and the profile's name
    // (empty or "Disabled" for none).
    struct Choices
    {
        int rateChoice = 0;
        juce::String profileName;

        static Choices read (const juce::File& folder);
    };

    // Where lines go: `say` for events and figures, `complain` for problems.
    using Output = std::function<void (const juce::String& line)>;

    // `ports` must outlive this object. Nothing happens before start().
    HeadlessBridge (Midi::MidiPorts& ports, const juce::File& folder, Output say, Output complain);

    // Closes every port and socket, leaving the trackers streaming as the window does when it quits.
    ~HeadlessBridge() override;

    // Loads the profiles, selects the chosen one, starts listening for remote commands and
    // starts scanning. With statusSeconds > 0, a line of figures per tracker at that interval.
    void start (const Choices& choices, double statusSeconds);

    // Reads the profile file again, keeping the selected profile by its name: the window's
    // "Refresh".
    void reload();

    // What the timer runs: announces trackers whose samples have started to arrive, and writes
    // the status lines and the count of remote commands held back when they are due.
    void tick();

    OSCBridgeController& getController() noexcept      { return link.getController(); }

    static constexpr int scanIntervalMs = 400;
    static constexpr int tickIntervalMs = 100;

private:
    void deviceConnected (const juce::String& key) override;
    void deviceDisconnected (const juce::String& key) override;
    void remoteCommandReceived (const juce::String& command) override;
    void timerCallback() override                       { tick(); }

    void profilesLoaded();
    void writeStatus();

    const juce::File folder;
    const Output say, complain;
    Midi::MidiScanner scanner;
    Midi::TrackerConnection connection;
    OSCBridgeLink link;

    std::set<juce::String> waitingForSamples;           // found, no sample seen yet

    // Anyone on the network may send commands: a flood of them is told as a count.
    ConsoleLines::RateLimit remoteLines { "remote commands", 10 };
    double statusInterval = 0.0;
    double lastStatus = 0.0;

    JUCE_DECLARE_NON_COPYABLE (HeadlessBridge)
};
