#include "ReplayedTrackers.h"

#include <algorithm>

namespace Emulator
{
    namespace
    {
        // How long the clock sleeps at most, so that a tracker's other doings (delayed replies,
        // calibrations) keep their time while no sample is due.
        constexpr double longestSleep = 0.01;

        struct Message
        {
            double seconds;                     // after the tracker's first sample
            std::uint8_t size;
            std::array<std::uint8_t, Recording::maxMessageBytes> bytes;
        };
    }

    // One replayed tracker: an emulated head tracker that sends no samples of its own, and the
    // recorded ones from the time it is first told to stream.
    class ReplayedTrackers::Player final : public EmulatedDevice
    {
    public:
        Player (const juce::String& serial, std::vector<Message> recorded, double loop)
            : tracker (info (serial)), messages (std::move (recorded)), loopSeconds (loop)
        {
            tracker.sendsSamples = false;
        }

        void powerOn() override
        {
            tracker.powerOn();
            time = startTime = 0.0;
            playing = false;
            next = 0;
            pass = 0;
        }

        void receive (const juce::MidiMessage& message, Messages& out) override
        {
            tracker.receive (message, out);
            if (! playing && tracker.getStream().on)
            {
                playing = true;
                startTime = time;
            }
        }

        void advance (double seconds, Messages& out) override
        {
            tracker.advance (seconds, out);
            time += juce::jmax (0.0, seconds);

            while (playing && ! isFinished() && dueAt() <= time)
            {
                const auto& m = messages[next];
                out.emplace_back (m.bytes.data(), (int) m.size);

                if (++next == messages.size() && loopSeconds > 0.0)
                {
                    next = 0;
                    ++pass;
                }
            }
        }

        bool isFinished() const noexcept        { return next >= messages.size(); }
        bool isPlaying() const noexcept         { return playing; }

        // Seconds until the next sample, from the device's present time.
        double secondsToNext() const noexcept   { return playing && ! isFinished() ? dueAt() - time : longestSleep; }

    private:
        static HeadTrackerInfo info (const juce::String& serial)
        {
            HeadTrackerInfo i;
            i.serial = serial;
            return i;
        }

        double dueAt() const noexcept           { return startTime + (double) pass * loopSeconds + messages[next].seconds; }

        HeadTrackerDevice tracker;
        const std::vector<Message> messages;
        const double loopSeconds;
        double time = 0.0, startTime = 0.0;
        bool playing = false;
        std::size_t next = 0;
        std::uint64_t pass = 0;
    };

    //==============================================================================
    ReplayedTrackers::ReplayedTrackers (VirtualMidiPorts& p, const Recording::Contents& recording, bool loop)
        : ports (p), serials (recording.serials)
    {
        std::vector<std::vector<Message>> tracks ((size_t) serials.size());
        for (const auto& s : recording.samples)
            tracks[(size_t) s.serial].push_back ({ s.timeMs * 0.001, s.size, s.bytes });

        // Each tracker's times from its own first sample.
        for (auto& track : tracks)
        {
            const double first = track.front().seconds;
            for (auto& m : track)
                m.seconds -= first;
        }

        if (loop)
        {
            // The whole recording's length and one spacing of the first tracker (the middle one
            // of its spacings), so that its last sample and the next pass's first do not meet.
            const auto& first = tracks.front();
            std::vector<double> spacings;
            for (size_t i = 1; i < first.size(); ++i)
                spacings.push_back (first[i].seconds - first[i - 1].seconds);
            std::nth_element (spacings.begin(), spacings.begin() + (std::ptrdiff_t) (spacings.size() / 2), spacings.end());
            const double spacing = spacings.empty() || spacings[spacings.size() / 2] <= 0.0 ? 0.02 : spacings[spacings.size() / 2];
            loopSeconds = (recording.samples.back().timeMs - recording.samples.front().timeMs) * 0.001 + spacing;
        }

        // Plugged in the order of their serial numbers, as emulated trackers are numbered: the
        // order in which trackers are found gives them their ports, and which sent first is
        // a matter of moments.
        serials.sortNatural();
        for (int i = 0; i < serials.size(); ++i)
        {
            const auto track = (size_t) recording.serials.indexOf (serials[i]);
            auto player = std::make_unique<Player> (serials[i], std::move (tracks[track]), loopSeconds);
            players.push_back (player.get());
            devices.push_back (std::make_unique<PluggedDevice> (ports, std::move (player), "Head Tracker " + juce::String (i + 1)));
        }
    }

    ReplayedTrackers::~ReplayedTrackers()
    {
        stop();
        devices.clear();
    }

    void ReplayedTrackers::plug()
    {
        for (auto& d : devices)
            d->plug();
    }

    void ReplayedTrackers::start()
    {
        if (clock.isStarted())
            return;

        plug();
        clock.start ([this] (ClockThread& thread)
        {
            juce::Thread::setCurrentThreadName ("replay");
            auto lastStep = ClockThread::Clock::now();

            for (;;)
            {
                const auto now = ClockThread::Clock::now();
                const double wait = advance (std::chrono::duration<double> (now - lastStep).count());
                lastStep = now;

                if (wait < 0.0)
                {
                    ports.flush();
                    if (onFinished)
                        onFinished();
                    return;
                }

                if (thread.waitUntil (lastStep + std::chrono::duration_cast<ClockThread::Clock::duration> (std::chrono::duration<double> (wait))))
                    return;
            }
        });
    }

    void ReplayedTrackers::stop()
    {
        clock.stop();
    }

    double ReplayedTrackers::advance (double elapsed)
    {
        double wait = longestSleep;
        bool finished = true;

        for (size_t i = 0; i < devices.size(); ++i)
        {
            devices[i]->advance (elapsed);
            devices[i]->withDevice ([this, i, &wait, &finished] (EmulatedDevice&)
            {
                const auto& p = *players[i];
                finished = finished && p.isPlaying() && p.isFinished();
                wait = juce::jmin (wait, p.secondsToNext());
            });
        }

        return finished ? -1.0 : juce::jmax (0.0, wait);
    }
}
