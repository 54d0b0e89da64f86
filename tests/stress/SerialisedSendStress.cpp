#include "midi/MidiPorts.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <thread>

// JUCE's ALSA outputs share one sequencer handle and each has an encoder of its own, with no
// lock: two threads sending at once corrupt both. A backend with the same shape stands in for
// ALSA here (this machine has no sequencer): plain, unguarded state that a send reads and
// writes in several steps. The message thread and the MIDI thread send to the same two outputs
// at full speed; every message must arrive whole. Meant to run under ThreadSanitizer.
namespace
{
    struct SharedHandle
    {
        int eventsOut = 0;                  // what the sequencer handle counts, unguarded
        juce::MemoryBlock lastEvent;
    };

    class UnguardedOutput final : public Midi::MidiOutputPort
    {
    public:
        explicit UnguardedOutput (SharedHandle& h) : handle (h) {}

        void sendMessageNow (const juce::MidiMessage& message) override
        {
            encoder.replaceAll (message.getRawData(), (size_t) message.getRawDataSize());
            handle.lastEvent = encoder;
            ++handle.eventsOut;
            wholeMessages += handle.lastEvent == encoder ? 1 : 0;
        }

        int wholeMessages = 0;

    private:
        SharedHandle& handle;
        juce::MemoryBlock encoder;          // each port's own, as JUCE's are
    };
}

TEST (SerialisedSendStress, TwoThreadsSendingToTheSameOutputsNeverInterleave)
{
    constexpr int sendsPerThread = 50000;

    SharedHandle handle;
    std::mutex backendLock;

    auto* rawA = new UnguardedOutput (handle);
    auto* rawB = new UnguardedOutput (handle);
    Midi::SerialisedOutput a (std::unique_ptr<Midi::MidiOutputPort> (rawA), backendLock);
    Midi::SerialisedOutput b (std::unique_ptr<Midi::MidiOutputPort> (rawB), backendLock);

    const std::uint8_t command[] = { 0x00, 0x21, 0x42, 0x00, 0x03, 0x00 };
    const auto upgradePacket = juce::MidiMessage::createSysExMessage (command, 6);
    const auto zero = juce::MidiMessage::createSysExMessage (command, 4);

    auto sendAll = [&] (const juce::MidiMessage& m)
    {
        for (int i = 0; i < sendsPerThread; ++i)
        {
            a.sendMessageNow (m);
            b.sendMessageNow (m);
        }
    };

    std::thread midiThread (sendAll, upgradePacket);
    sendAll (zero);                         // this thread is the message thread
    midiThread.join();

    EXPECT_EQ (handle.eventsOut, 4 * sendsPerThread);
    EXPECT_EQ (rawA->wholeMessages + rawB->wholeMessages, 4 * sendsPerThread);
}
