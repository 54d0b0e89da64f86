#include "ReplayedTrackers.h"

#include <algorithm>
#include <cmath>

namespace Emulator
{
    namespace
    {
        // How long the clock sleeps at most, so that a tracker's other doings (delayed replies,
        // calibrations) keep their time while no sample is due.
        constexpr double longestSleep = 0.01;

        // One tracker's samples among all of a recording's, which it shares with the others.
        struct Track
        {
            const std::vector<Recording::Sample>* all = nullptr;
            std::vector<std::uint32_t> indices;

            size_t size() const noexcept                                    { return indices.size(); }
            const Recording::Sample& operator[] (size_t i) const noexcept   { return (*all)[indices[i]]; }

            // After the track's first sample.
            double seconds (size_t i) const noexcept    { return ((*this)[i].timeMs - (*this)[0].timeMs) * 0.001; }
        };
    }

    // One replayed tracker: an emulated head tracker that sends no samples of its own, and the
    // recorded ones from the time it is first told to stream.
    class ReplayedTrackers::Player final : public EmulatedDevice
    {
    public:
        Player (const juce::String& serial, Track recorded, double loop)
            : tracker (info (serial)), messages (std::move (recorded)), loopSeconds (loop)
        {
            tracker.sendsSamples = false;
        }

        void powerOn() override
        {
            tracker.powerOn();
            time = startTime = earliest = 0.0;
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

            if (! playing)
                return;

            // After a pause, the samples that came due meanwhile follow at the paced spacing
            // rather than all at once.
            earliest = juce::jmax (earliest, time - (maxCatchUp - 1) * minSpacing);

            while (! isFinished())
            {
                const double at = sendsAt();
                if (at > time)
                    break;

                const auto& sample = messages[next];
                out.emplace_back (sample.bytes.data(), (int) sample.size);
                earliest = at + minSpacing;

                if (++next == messages.size() && loopSeconds > 0.0)
                    startNextPass();
            }
        }

        bool isFinished() const noexcept        { return next >= messages.size(); }
        bool isPlaying() const noexcept         { return playing; }
        std::uint64_t passesSkipped() const noexcept { return skipped; }

        // Seconds until the next sample, from the device's present time.
        double secondsToNext() const noexcept   { return playing && ! isFinished() ? sendsAt() - time : longestSleep; }

    private:
        static HeadTrackerInfo info (const juce::String& serial)
        {
            HeadTrackerInfo i;
            i.serial = serial;
            return i;
        }

        double dueAt() const noexcept           { return startTime + (double) pass * loopSeconds + messages.seconds (next); }
        double sendsAt() const noexcept         { return juce::jmax (dueAt(), earliest); }

        // The next pass, or a later one: a pass whose successor is due by the time it could
        // start has gone by whole.
        void startNextPass()
        {
            next = 0;
            ++pass;

            const double now = juce::jmax (time, earliest);
            const auto current = (std::uint64_t) std::floor ((now - startTime) / loopSeconds);
            if (current > pass)
            {
                skipped += current - pass;
                pass = current;
            }
        }

        HeadTrackerDevice tracker;
        const Track messages;
        const double loopSeconds;
        double time = 0.0, startTime = 0.0;
        double earliest = 0.0;                  // no sample before this device time
        bool playing = false;
        std::size_t next = 0;
        std::uint64_t pass = 0, skipped = 0;
    };

    //==============================================================================
    ReplayedTrackers::ReplayedTrackers (VirtualMidiPorts& p, Recording::Contents recording, bool loop)
        : ports (p), serials (recording.serials), samples (std::move (recording.samples)), droppedBefore (p.droppedMessages())
    {
        // Each track's room at once: a track grown as it fills would leave its earlier copies
        // in the heap while the replay runs.
        std::vector<Track> tracks ((size_t) serials.size());
        std::vector<size_t> lengths ((size_t) serials.size());
        for (const auto& s : samples)
            ++lengths[(size_t) s.serial];
        for (size_t i = 0; i < tracks.size(); ++i)
        {
            tracks[i].all = &samples;
            tracks[i].indices.reserve (lengths[i]);
        }

        for (size_t i = 0; i < samples.size(); ++i)
            tracks[(size_t) samples[i].serial].indices.push_back ((std::uint32_t) i);

        if (loop)
        {
            // The whole recording's length and one spacing of the first tracker (the middle one
            // of its spacings), so that its last sample and the next pass's first do not meet.
            const auto& first = tracks.front();
            std::vector<double> spacings;
            for (size_t i = 1; i < first.size(); ++i)
                spacings.push_back (first.seconds (i) - first.seconds (i - 1));
            std::nth_element (spacings.begin(), spacings.begin() + (std::ptrdiff_t) (spacings.size() / 2), spacings.end());
            const double spacing = spacings.empty() || spacings[spacings.size() / 2] <= 0.0 ? 0.02 : spacings[spacings.size() / 2];
            loopSeconds = (samples.back().timeMs - samples.front().timeMs) * 0.001 + spacing;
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
            auto lastNotice = lastStep;

            for (;;)
            {
                const auto now = ClockThread::Clock::now();
                const double wait = advance (std::chrono::duration<double> (now - lastStep).count());
                lastStep = now;

                if (now - lastNotice >= std::chrono::seconds (1))
                {
                    tellNotices();
                    lastNotice = now;
                }

                if (wait < 0.0)
                {
                    ports.flush();
                    tellNotices();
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
        tellNotices();
    }

    std::uint64_t ReplayedTrackers::skippedPasses()
    {
        std::uint64_t skipped = 0;
        for (size_t i = 0; i < devices.size(); ++i)
            skipped += devices[i]->withDevice ([this, i] (EmulatedDevice&) { return players[i]->passesSkipped(); });
        return skipped;
    }

    juce::StringArray ReplayedTrackers::takeNotices()
    {
        const std::lock_guard<std::mutex> l (noticeLock);
        juce::StringArray lines;

        if (const auto skipped = skippedPasses(); skipped > skippedTold)
        {
            lines.add ("replay: " + juce::String (skipped - skippedTold)
                       + " passes of the loop skipped, as they came due while an earlier pass was still being sent");
            skippedTold = skipped;
        }

        if (const auto dropped = droppedMessages(); dropped > droppedTold)
        {
            lines.add ("replay: " + juce::String (dropped - droppedTold) + " messages dropped by the emulated MIDI ports, as their buffer was full");
            droppedTold = dropped;
        }

        return lines;
    }

    void ReplayedTrackers::tellNotices()
    {
        for (const auto& line : takeNotices())
            if (onNotice)
                onNotice (line);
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
