#pragma once

#include "midi/FileDump.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>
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

    // A device too busy to answer (erasing its flash, say): WAIT at once and again every
    // second, until the answer it owes goes out `seconds` later, or for ever when it owes
    // none. A device powering on starts with a fresh one.
    class BusyReply
    {
    public:
        static constexpr double period = 1.0;

        void start (std::uint8_t packetNumber, Messages& out, std::optional<juce::MidiMessage> owed = {}, double seconds = 0.0)
        {
            busy = true;
            number = packetNumber;
            answer = std::move (owed);
            elapsed = 0.0;
            nextWait = period;
            answerAt = seconds;
            out.push_back (FileDump::handshake (FileDump::wait, number));
        }

        bool isBusy() const noexcept     { return busy; }

        void advance (double seconds, Messages& out)
        {
            elapsed += seconds;

            while (busy)
            {
                const bool answerNext = answer.has_value() && answerAt <= nextWait;
                if ((answerNext ? answerAt : nextWait) > elapsed)
                    return;

                if (answerNext)
                {
                    out.push_back (*answer);
                    busy = false;
                }
                else
                {
                    out.push_back (FileDump::handshake (FileDump::wait, number));
                    nextWait += period;
                }
            }
        }

    private:
        bool busy = false;
        std::uint8_t number = 0;
        std::optional<juce::MidiMessage> answer;
        double elapsed = 0.0, nextWait = 0.0, answerAt = 0.0;
    };
}
