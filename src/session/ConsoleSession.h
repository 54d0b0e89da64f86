#pragma once

#include "TrackerSession.h"

#include "osc/ConsoleLines.h"
#include "platform/MessageLoopTimer.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <set>

// The OSC bridge without a window: a tracker session, set up from the same settings and profile
// file as the window's and run from the message loop, saying what happens one line at a time.
// It reads the settings file and never writes it; the profile file is written only when it is
// missing, as the window does.
//
// Its timers are the message loop's own, and the tick runs only while something is due: with no
// tracker, the bridge wakes for the scan alone.
class ConsoleSession : private Midi::MidiScanner::Listener,
                       private OSCControl::Listener
{
public:
    // Where lines go: `say` for events and figures, `complain` for problems.
    using Output = std::function<void (const juce::String& line)>;

    // `session` (not yet started) must outlive this object. Nothing happens before start().
    ConsoleSession (TrackerSession& session, Output say, Output complain);

    // Stops the session, leaving the trackers streaming as the window does when it quits.
    ~ConsoleSession() override;

    // Starts the session with these choices (the stored ones unless the command line says
    // otherwise), says what it loaded and scans at once. With statusSeconds > 0, a line of
    // figures per tracker at that interval.
    void start (const TrackerSession::Choices& choices, double statusSeconds);

    // Reads the profile file again, keeping the selected profile by its name: the window's
    // "Refresh".
    void reload();

    // What the tick timer runs: announces trackers whose samples have started to arrive, and
    // writes the status lines and the count of remote commands held back when they are due.
    void tick();

    OSCControl& getOSCControl() noexcept      { return session.getOSCControl(); }
    Midi::MidiScanner& getScanner() noexcept            { return session.getScanner(); }

    // Whether tick() is due to run again: only while a tracker waits for its first sample, a
    // status interval is set or remote command lines are held back.
    bool isTicking() const noexcept                     { return tickTimer.isTimerRunning(); }

    static constexpr int tickIntervalMs = 100;

private:
    void deviceConnected (const juce::String& key) override;
    void deviceDisconnected (const juce::String& key) override;
    void remoteCommandReceived (const juce::String& command) override;

    void profilesLoaded();
    void tellListening();
    void writeStatus();
    void scheduleTick();

    TrackerSession& session;
    const Output say, complain;

    std::set<juce::String> waitingForSamples;           // found, no sample seen yet

    // Anyone on the network may send commands: a flood of them is told as a count.
    ConsoleLines::RateLimit remoteLines { "remote commands", 10 };
    double statusInterval = 0.0;
    double lastStatus = 0.0;

    MessageLoopTimer tickTimer { [this] { tick(); } };
    double tickDue = 0.0;                               // while tickTimer runs

    JUCE_DECLARE_NON_COPYABLE (ConsoleSession)
};
