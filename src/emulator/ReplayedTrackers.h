#pragma once

#include "ClockThread.h"
#include "PluggedDevice.h"

#include "midi/Recording.h"

#include <functional>
#include <memory>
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
    class ReplayedTrackers
    {
    public:
        ReplayedTrackers (VirtualMidiPorts& ports, const Recording::Contents& recording, bool loop);

        // Stops and unplugs.
        ~ReplayedTrackers();

        const juce::StringArray& getSerials() const noexcept    { return serials; }

        // Plugs every tracker in; start() also starts the clock.
        void plug();
        void start();
        void stop();

        // What the clock runs: lets this much time pass for every tracker, which sends what has
        // come due. Returns the seconds until a sample is next due (at most 10 ms), or a negative
        // number once every tracker has sent its last sample. Tests without start() drive it.
        double advance (double seconds);

        // Called once, on the replay's thread, when every tracker has sent its last sample and
        // the ports have delivered it (never with `loop`). Set it before start().
        std::function<void()> onFinished;

        // The time from one pass's start to the next, when looping.
        double getLoopSeconds() const noexcept                  { return loopSeconds; }

    private:
        class Player;

        VirtualMidiPorts& ports;
        juce::StringArray serials;
        double loopSeconds = 0.0;
        std::vector<Player*> players;
        std::vector<std::unique_ptr<PluggedDevice>> devices;

        ClockThread clock;

        JUCE_DECLARE_NON_COPYABLE (ReplayedTrackers)
    };
}
