#pragma once

#include "ClockThread.h"
#include "PluggedDevice.h"

#include "midi/Recording.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Emulator
{
    // A recording played back as emulated head trackers: one per serial number in it, on ports
    // "Head Tracker 1", "Head Tracker 2", ... in the order of the serial numbers. Each answers
    // as a tracker does (its device info names the recorded serial number) and, from the moment
    // it is first told to stream, sends its recorded messages byte for byte with their recorded
    // spacing, from its own first sample on. With `loop`, every tracker starts over after the
    // recording's whole length (plus one sample's spacing), so that they stay in step.
    //
    // The samples go out from a thread of this object's own, which sleeps until the next one is
    // due; what is recorded at a rate is sent at that rate whatever the stream configuration says.
    //
    // Whatever the file holds, a tracker's samples leave at least minSpacing apart: a burst (a
    // file of samples all at one time) becomes a stream that the ports and the program take
    // without dropping any, and each step sends a few samples at most, so that stopping is
    // prompt. A replay that falls behind (a busy machine) catches up at that pace. A loop's pass
    // that came due while an earlier one was still being sent is skipped whole, never sent in a
    // batch; the passes skipped and the messages the ports dropped are told by onNotice.
    class ReplayedTrackers
    {
    public:
        // Half the spacing of a tracker's fastest stream (100 Hz): what a tracker streams
        // arrives with its spacing jittered either way, and keeps it; only a faster stream is
        // held back.
        static constexpr double minSpacing = 0.005;

        // How far behind the present the pacing may start again after a pause of the thread:
        // at most this many samples a tracker go out at once.
        static constexpr int maxCatchUp = 4;

        // Keeps the recording's samples (move it in, where the caller needs it no more).
        ReplayedTrackers (VirtualMidiPorts& ports, Recording::Contents recording, bool loop);

        // Stops and unplugs.
        ~ReplayedTrackers();

        const juce::StringArray& getSerials() const noexcept    { return serials; }

        // Plugs every tracker in; start() also starts the clock.
        void plug();
        void start();

        // Returns once the replay's thread has ended, then tells what onNotice has not yet heard.
        void stop();

        // What the clock runs: lets this much time pass for every tracker, which sends what has
        // come due. Returns the seconds until a sample is next due (at most 10 ms), or a negative
        // number once every tracker has sent its last sample. Tests without start() drive it.
        double advance (double seconds);

        // Called once, on the replay's thread, when every tracker has sent its last sample and
        // the ports have delivered it (never with `loop`). Set it before start().
        std::function<void()> onFinished;

        // Lines about what was not replayed as recorded: on the replay's thread at most once a
        // second while it lasts, before onFinished, and from stop(). Set it before start().
        std::function<void (const juce::String&)> onNotice;

        // What onNotice tells, since the replay was made: loop passes skipped, and messages the
        // ports dropped (their buffer full). Any thread.
        std::uint64_t skippedPasses();
        long droppedMessages() const noexcept                   { return ports.droppedMessages() - droppedBefore; }

        // Lines about what changed of those counts since the last call, one a count; empty when
        // nothing did.
        juce::StringArray takeNotices();

        // The time from one pass's start to the next, when looping.
        double getLoopSeconds() const noexcept                  { return loopSeconds; }

    private:
        class Player;

        void tellNotices();

        VirtualMidiPorts& ports;
        juce::StringArray serials;
        const std::vector<Recording::Sample> samples;       // every tracker's, shared by the players
        double loopSeconds = 0.0;
        std::vector<Player*> players;
        std::vector<std::unique_ptr<PluggedDevice>> devices;

        const long droppedBefore;
        std::mutex noticeLock;                  // the counts told, for the thread and stop()
        std::uint64_t skippedTold = 0;
        long droppedTold = 0;

        ClockThread clock;

        JUCE_DECLARE_NON_COPYABLE (ReplayedTrackers)
    };
}
