/*
 * Turns hex text and MIDI messages into plain byte vectors, so that tests can build, join and
 * compare them by value.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <string>
#include <vector>

namespace test
{
    using Bytes = std::vector<std::uint8_t>;

    // "F0 7E 01" -> { 0xf0, 0x7e, 0x01 }
    inline Bytes hex (const std::string& text)
    {
        Bytes out;
        for (size_t i = 0; i < text.size();)
        {
            if (text[i] == ' ') { ++i; continue; }
            // Spaces are optional, as two characters are taken at a time: "F07E" also gives 240,
            // 126. Text that isn't hex makes stoi throw.
            out.push_back ((std::uint8_t) std::stoi (text.substr (i, 2), nullptr, 16));
            i += 2;
        }
        return out;
    }

    inline Bytes bytesOf (const juce::MidiMessage& m)
    {
        return Bytes (m.getRawData(), m.getRawData() + m.getRawDataSize());
    }

    // The bytes between F0 and F7, as the receiving side sees them.
    inline Bytes bodyOf (const juce::MidiMessage& m)
    {
        auto all = bytesOf (m);
        // Under two bytes there is no pair to strip, and begin + 1 would pass end - 1.
        return all.size() >= 2 ? Bytes (all.begin() + 1, all.end() - 1) : Bytes();
    }

    inline Bytes concat (Bytes a, const Bytes& b)
    {
        // The by-value copy grows, so the caller's vector stays unchanged.
        a.insert (a.end(), b.begin(), b.end());
        return a;
    }
}
