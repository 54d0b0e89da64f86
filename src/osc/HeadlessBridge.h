#pragma once

#include "ConsoleLines.h"
#include "platform/MessageLoopTimer.h"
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
//
// Its timers are the message loop's own, and the tick runs only while something is due: with no
// tracker, the bridge wakes for the scan alone.
class HeadlessBridge : private Midi::MidiScanner::Listener,
                       private OSCBridgeController::Listener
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

    // What the tick timer runs: announces trackers whose samples have started to arrive, and
    // writes the status lines and the count of remote commands held back when they are due.
    void tick();

    OSCBridgeController& getController() noexcept      { return link.getController(); }
    Midi::MidiScanner& getScanner() noexcept            { return scanner; }

    // Whether tick() is due to run again: only while a tracker waits for its first sample, a
    // status interval is set or remote command lines are held back.
    bool isTicking() const noexcept                     { return tickTimer.isTimerRunning(); }

    static constexpr int scanIntervalMs = 400;
    static constexpr int tickIntervalMs = 100;

private:
    void deviceConnected (const juce::String& key) override;
    void deviceDisconnected (const juce::String& key) override;
    void remoteCommandReceived (const juce::String& command) override;

    void profilesLoaded();
    void writeStatus();
    void scheduleTick();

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

    MessageLoopTimer scanTimer { [this] { scanner.scan(); } };
    MessageLoopTimer tickTimer { [this] { tick(); } };
    double tickDue = 0.0;                               // while tickTimer runs

    JUCE_DECLARE_NON_COPYABLE (HeadlessBridge)
};
