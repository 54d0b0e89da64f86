#include <platform/MidiSystem.h>

#include <alsa/asoundlib.h>

#include <atomic>

// The system's MIDI service is the ALSA sequencer, which JUCE's MIDI ports use too.
namespace Midi
{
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
}

const char* Midi::MidiSystem::remedy() noexcept
{
    return "load the ALSA sequencer: sudo modprobe snd-seq";
}

const char* Midi::MidiSystem::shortRemedy() noexcept
{
    return "sudo modprobe snd-seq";
}
