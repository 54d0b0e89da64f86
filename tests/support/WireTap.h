#pragma once

#include "midi/MidiPorts.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <mutex>

namespace test
{
    // MIDI ports that pass everything through to others and write down every message the
    // program sends, as hex ("F0 00 21 42 00 04 03 F7"), in the order sent.
    class WireTap final : public Midi::ForwardingPorts
    {
    public:
        explicit WireTap (Midi::MidiPorts& p) : ForwardingPorts (p) {}

        // What was sent since the last call, which forgets it: one message a line, joined
        // with " | ".
        juce::String take()
        {
            const std::lock_guard<std::mutex> l (lock);
            const auto taken = log.joinIntoString (" | ");
            log.clear();
            return taken;
        }

        std::unique_ptr<Midi::MidiOutputPort> openOutput (const juce::String& identifier) override
        {
            auto output = ports.openOutput (identifier);
            return output != nullptr ? std::make_unique<Output> (std::move (output), *this) : nullptr;
        }

    private:
        struct Output final : Midi::MidiOutputPort
        {
            Output (std::unique_ptr<Midi::MidiOutputPort> o, WireTap& t) : output (std::move (o)), tap (t) {}

            void sendMessageNow (const juce::MidiMessage& message) override
            {
                {
                    const std::lock_guard<std::mutex> l (tap.lock);
                    tap.log.add (juce::String::toHexString (message.getRawData(), message.getRawDataSize()).toUpperCase());
                }
                output->sendMessageNow (message);
            }

            std::unique_ptr<Midi::MidiOutputPort> output;
            WireTap& tap;
        };

        mutable std::mutex lock;
        juce::StringArray log;
    };
}

