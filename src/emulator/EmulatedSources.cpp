/*
 * Puts a set of simulated trackers and, if given, a replayed recording on one set of virtual MIDI
 * ports and hands them out as a single emulation. Construction only stores the descriptions and
 * prepares the replay; start() builds one unit per described tracker, plugs it, sets its clock
 * thread running and then starts the replay. The plugged callback hears of each serial with a flag
 * that is false for emulated trackers and true for replayed ones. stop() takes everything down
 * again and also runs from the destructor.
 */
#include "EmulatedSources.h"

namespace Emulator
{
    EmulatedSources::EmulatedSources (const TrackerSources::Description& description, std::optional<Recording::Contents> recording,
                                      const TrackerSources::Events& events)
        : trackers (description.emulated),
          plugged (events.plugged)
    {
        if (recording.has_value())
        {
            replay = std::make_unique<ReplayedTrackers> (ports, std::move (*recording), description.loop);
            replay->onNotice = events.replayNotice;
            replay->onFinished = events.replayFinished;
            replaySerials = replay->getSerials();
        }
    }

    EmulatedSources::~EmulatedSources()
    {
        stop();
    }

    std::unique_ptr<TrackerSources::Emulation> EmulatedSources::make (const TrackerSources::Description& description,
                                                                      std::optional<Recording::Contents> recording,
                                                                      const TrackerSources::Events& events)
    {
        return std::make_unique<EmulatedSources> (description, std::move (recording), events);
    }

    juce::StringArray EmulatedSources::getSerials() const
    {
        // With a replay present its serials are the whole answer, and the described trackers are
        // left out.
        if (replay != nullptr)
            return replaySerials;

        juce::StringArray serials;
        for (const auto& t : trackers)
            serials.add (t.serial);
        return serials;
    }

    bool EmulatedSources::inBootloader (int index) const
    {
        // units is filled by start() and emptied by stop(), so outside that span every index gives
        // false.
        return juce::isPositiveAndBelow (index, (int) units.size()) && units[(size_t) index]->inBootloader();
    }

    void EmulatedSources::start()
    {
        int number = 1;
        for (const auto& t : trackers)
        {
            HeadTrackerInfo info;
            info.serial = t.serial;
            if (t.firmware.isNotEmpty())
                info.firmware = t.firmware;
            if (t.bootloader.isNotEmpty())
                info.bootloader = t.bootloader;

            auto& unit = *units.emplace_back (std::make_unique<EmulatedTrackerUnit> (ports, number++, info));
            // The pose can be set before plugging because HeadTrackerDevice::powerOn() leaves
            // heldPose alone.
            if (const auto pose = t.heldPose)
                unit.withTracker ([pose] (HeadTrackerDevice& d) { d.heldPose = HeadTrackerDevice::Pose { pose->yaw, pose->pitch, pose->roll }; });
            unit.plug();
            unit.startRealTime();

            if (plugged)
                plugged (t.serial, false);
        }

        if (replay != nullptr)
        {
            if (plugged)
                for (const auto& serial : replaySerials)
                    plugged (serial, true);
            replay->start();
        }
    }

    void EmulatedSources::stop()
    {
        // All clock threads end before the first unit is destroyed.
        for (auto& unit : units)
            unit->stopRealTime();
        units.clear();
        replay.reset();
    }
}
