#pragma once

#include "MidiPorts.h"

#include <platform/MidiSystem.h>

#include <functional>

namespace Midi
{
    // The system's ports, watched: when a listing comes back empty, it asks whether the MIDI
    // service is there at all, and tells its listener when that changes, once per change. The
    // scan goes on as always, so trackers appear as soon as the service is back.
    class WatchedMidiPorts final : public ForwardingPorts
    {
    public:
        struct Listener
        {
            virtual ~Listener() = default;

            // On the thread that scans (the message thread): the service went missing, with the
            // reason, or came back, with an empty reason.
            virtual void midiSystemChanged (const juce::String& reason) = 0;
        };

        using Probe = std::function<juce::String()>;

        // Wraps `ports` (which must outlive this object); `probe` says why the service is
        // unavailable, or nothing when it is there.
        explicit WatchedMidiPorts (MidiPorts& ports, Probe probe = MidiSystem::unavailableReason);

        void setListener (Listener* l) noexcept             { listener = l; }

        // Listings of the inputs so far: one per scan.
        int getListingCount() const noexcept                { return listings; }

        // Why the service was missing at the last listing; empty while it is there.
        const juce::String& getUnavailableReason() const noexcept  { return reason; }

        juce::Array<PortInfo> getAvailableInputs() override;

    private:
        const Probe probe;
        Listener* listener = nullptr;
        int listings = 0;
        juce::String reason;
    };
}
