#pragma once

#include "EmulatedTrackerUnit.h"
#include "ReplayedTrackers.h"
#include "VirtualMidiPorts.h"

#include <session/TrackerSources.h>

namespace Emulator
{
    // The emulated trackers and the replayed recording of a TrackerSources::Description, on
    // virtual ports of their own: what vantorel-bridge's --simulate and --replay and the
    // demonstration's trackers are.
    class EmulatedSources final : public TrackerSources::Emulation
    {
    public:
        EmulatedSources (const TrackerSources::Description&, std::optional<Recording::Contents> replay, const TrackerSources::Events&);
        ~EmulatedSources() override;

        // The maker TrackerSources takes.
        static std::unique_ptr<TrackerSources::Emulation> make (const TrackerSources::Description&,
                                                               std::optional<Recording::Contents> replay,
                                                               const TrackerSources::Events&);

        Midi::MidiPorts& getPorts() override            { return ports; }
        juce::StringArray getSerials() const override;
        bool inBootloader (int index) const override;
        void start() override;
        void stop() override;

    private:
        const std::vector<TrackerSources::EmulatedTracker> trackers;
        const std::function<void (const juce::String&, bool)> plugged;

        VirtualMidiPorts ports;
        std::vector<std::unique_ptr<EmulatedTrackerUnit>> units;
        std::unique_ptr<ReplayedTrackers> replay;
        juce::StringArray replaySerials;
    };
}
