#include "MidiSystem.h"

#include <atomic>
#include <cstdarg>

#if defined(__linux__)
 #include <alsa/asoundlib.h>
#endif

namespace Midi
{
#if defined(__linux__)
    namespace
    {
        std::atomic<int> libraryMessages { 0 };

        // Whatever ALSA has to say is either about the missing sequencer, which the program says
        // once in its own words, or about ports that come and go, which the scan copes with.
        void countLibraryMessage (const char*, int, const char*, int, const char*, ...)
        {
            ++libraryMessages;
        }
    }

    void MidiSystem::quietLibraryMessages()
    {
        snd_lib_error_set_handler (countLibraryMessage);
    }

    int MidiSystem::libraryMessageCount()
    {
        return libraryMessages.load();
    }

    juce::String MidiSystem::unavailableReason()
    {
        snd_seq_t* sequencer = nullptr;
        const int error = snd_seq_open (&sequencer, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK);

        if (error < 0)
            return juce::String ("ALSA sequencer: ") + snd_strerror (error);

        snd_seq_close (sequencer);
        return {};
    }
#else
    void MidiSystem::quietLibraryMessages() {}
    int MidiSystem::libraryMessageCount()               { return 0; }
    juce::String MidiSystem::unavailableReason()        { return {}; }
#endif

    //==============================================================================
    WatchedMidiPorts::WatchedMidiPorts (MidiPorts& p, Probe pr)
        : ForwardingPorts (p), probe (std::move (pr))
    {
    }

    juce::Array<PortInfo> WatchedMidiPorts::getAvailableInputs()
    {
        auto inputs = ports.getAvailableInputs();
        ++listings;

        // A listing with any port in it proves the service is there; only an empty one is worth
        // a closer look.
        auto now = inputs.isEmpty() ? probe() : juce::String();

        if (now != reason)
        {
            const bool changed = now.isEmpty() != reason.isEmpty();
            reason = std::move (now);

            if (changed && listener != nullptr)
                listener->midiSystemChanged (reason);
        }

        return inputs;
    }
}
