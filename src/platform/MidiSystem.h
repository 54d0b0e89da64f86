#pragma once

#include <juce_core/juce_core.h>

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
}
