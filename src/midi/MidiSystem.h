#pragma once

#include "MidiPorts.h"

#include <functional>

namespace Midi
{
    // The system's MIDI service as a whole (on Linux, the ALSA sequencer): whether it can be
    // reached at all, as opposed to which ports it lists. Each system's own is in
    // src/platform/<system>/MidiSystem.cpp.
    namespace MidiSystem
    {
        // From now on the MIDI library's own diagnostics go to a handler that keeps them to
        // itself. ALSA writes one line on stderr for every failed open, and each scan opens the
        // sequencer twice, so a machine without one would get five lines a second. Call once,
        // at start, before the first scan.
        void quietLibraryMessages();

        // How many diagnostics the library has sent since quietLibraryMessages().
        int libraryMessageCount();

        // Empty when the service can be opened now; otherwise why not, in a few words. Any thread.
        juce::String unavailableReason();

        // What a user does to bring the service up, in a few words that follow "no MIDI system":
        // on Linux, loading the ALSA sequencer.
        const char* remedy() noexcept;

        // The same as a command alone, for where there is little room: "sudo modprobe snd-seq".
        const char* shortRemedy() noexcept;
    }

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
