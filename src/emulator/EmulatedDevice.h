#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace Emulator
{
    using Messages = std::vector<juce::MidiMessage>;

    // A device's answer to the device info request: a File Dump header of type "TEXT" named
    // "INFO" announcing the whole text, then data packets carrying its first `bytesToSend`
    // bytes (all of it when negative).
    Messages infoReply (const juce::String& text, int bytesToSend = -1);

    // The behaviour of a device, apart from any port: messages in, messages out, and time.
    // Not thread-safe; whoever drives it serialises the calls.
    class EmulatedDevice
    {
    public:
        virtual ~EmulatedDevice() = default;

        // Back to the state the device has when it is plugged in.
        virtual void powerOn() = 0;

        // A message from the program. What the device answers at once is appended to `out`.
        virtual void receive (const juce::MidiMessage& message, Messages& out) = 0;

        // Lets time pass; whatever the device sends meanwhile is appended to `out`.
        virtual void advance (double seconds, Messages& out) = 0;
    };
}
