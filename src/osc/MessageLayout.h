#pragma once

#include "OSCWire.h"
#include "Profile.h"

#include <platform/UdpSender.h>

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// One orientation sample as the profile's terms read it: Euler angles (radians, the yaw already
// negated) or a quaternion.
struct SampleValues
{
    static SampleValues angles (float yaw, float pitch, float roll) noexcept          { return { false, { yaw, pitch, roll, 0.0f } }; }
    static SampleValues rotation (float w, float x, float y, float z) noexcept         { return { true, { w, x, y, z } }; }

    // The same orientation in the other form: the angles of a quaternion, or the quaternion of
    // angles, related as the tracker relates them (its matrix is Rz(yaw) Rx(pitch) Ry(roll),
    // its yaw the negated one here). The quaternion has w >= 0.
    SampleValues converted() const noexcept;

    float valueOf (const ParameterTerm& term) const noexcept
    {
        return quaternion ? quaternionValue (term, v[0], v[1], v[2], v[3])
                          : eulerValue (term, v[0], v[1], v[2]);
    }

    bool quaternion = false;
    float v[4] {};
};

// A profile's messages as bytes with their numbers left blank, laid out once when the profile is
// chosen, so that a sample only writes its floats into a copy. Every message lies in `bytes`,
// one after the other.
struct MessageLayout
{
    // Where one message's bytes lie (size 0 when its address cannot be sent), and which
    // `floats` it fills in.
    struct Message
    {
        std::uint32_t offset = 0, size = 0;
        std::uint32_t firstFloat = 0, numFloats = 0;
    };

    // Where a float argument is written, from the start of its message, and the term that gives it.
    struct FloatSlot
    {
        std::uint32_t offset = 0;
        ParameterTerm term;
    };

    // The messages one sample sends: [first, end).
    struct Range
    {
        std::size_t first = 0, end = 0;
        bool isEmpty() const noexcept   { return first >= end; }
    };

    // One address carrying every term, or term i to address i; nothing without a profile.
    static MessageLayout of (const Profile* profile, const juce::StringArray& literals);

    // Every message, or with Teach (column >= 0) only the column's; a profile of one message
    // always sends it. Empty for a column past the last message.
    Range messagesFor (int teachColumn) const noexcept;

    // The bytes the range's messages take together.
    std::size_t length (Range range) const noexcept
    {
        if (range.isEmpty())
            return 0;

        const auto& last = messages[range.end - 1];
        return (std::size_t) (last.offset + last.size - messages[range.first].offset);
    }

    bool oneMessage = false;
    bool quaternion = false;            // the terms read a quaternion (the profile streams one), else angles
    std::size_t numMessages = 0;
    Message messages[Profile::maxParameters];
    FloatSlot floats[Profile::maxParameters];
    std::size_t numFloats = 0;
    std::vector<std::uint8_t> bytes;

private:
    void add (const juce::String& address, const Profile& profile, const juce::StringArray& literals,
              int firstTerm, int numTerms);
};

// encode() for a sample in the other form than the layout reads: converted, then encoded. Out of
// line, as only a replay of the other kind, or the samples still on their way while a tracker
// takes a new stream configuration, come here.
[[gnu::cold]] std::size_t encodeConverted (const MessageLayout& layout, MessageLayout::Range range, const SampleValues& values,
                                           std::uint8_t* buffer, UdpSender::Payload* payloads) noexcept;

// Writes the range's messages with the sample's numbers into `buffer`, which holds at least
// layout.length (range) bytes, and where each message lies into `payloads` (room for
// Profile::maxParameters). Messages that cannot be sent are left out. Returns how many went in.
// A sample in the other form than the profile's terms read is converted to theirs first.
// Inline, as it runs for every sample: where the kind of values is known, its test goes.
inline std::size_t encode (const MessageLayout& layout, MessageLayout::Range range, const SampleValues& values,
                           std::uint8_t* buffer, UdpSender::Payload* payloads) noexcept
{
    if (range.isEmpty())
        return 0;

    if (values.quaternion != layout.quaternion) [[unlikely]]
        return encodeConverted (layout, range, values, buffer, payloads);

    // The range lies in one piece: one copy, then the numbers written in place.
    const auto base = layout.messages[range.first].offset;
    if (const auto length = layout.length (range); length > 0)
        std::memcpy (buffer, layout.bytes.data() + base, length);

    std::size_t numPayloads = 0;

    for (auto i = range.first; i < range.end; ++i)
    {
        const auto& m = layout.messages[i];
        if (m.size == 0)
            continue;

        auto* message = buffer + (m.offset - base);
        for (auto f = m.firstFloat; f < m.firstFloat + m.numFloats; ++f)
            OSCWire::putFloat (message + layout.floats[f].offset, values.valueOf (layout.floats[f].term));

        payloads[numPayloads++] = { message, m.size };
    }

    return numPayloads;
}
