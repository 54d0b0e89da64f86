#include "osc/MessageLayout.h"
#include "support/Bytes.h"

#include <gtest/gtest.h>

using test::hex;

namespace
{
    struct LaidOut
    {
        Profile profile;
        juce::StringArray literals;
        MessageLayout layout;
    };

    // A profile of these addresses and this parameter line, as the profile file would give it.
    std::unique_ptr<LaidOut> layOut (const juce::StringArray& addresses, const juce::String& parameters)
    {
        auto l = std::make_unique<LaidOut>();
        l->profile.addresses = addresses;
        for (const auto& piece : juce::StringArray::fromTokens (parameters, ",", ""))
            parseParameterTerm (piece, l->profile.parameters[l->profile.parameterCount++], l->literals);
        l->layout = MessageLayout::of (&l->profile, l->literals);
        return l;
    }

    // The datagrams one sample gives, each as hex.
    std::vector<test::Bytes> encodeAll (const MessageLayout& layout, int teachColumn, const SampleValues& values)
    {
        const auto range = layout.messagesFor (teachColumn);
        std::vector<std::uint8_t> buffer (layout.length (range) + 1, 0xee);
        UdpSender::Payload payloads[Profile::maxParameters];
        const auto count = encode (layout, range, values, buffer.data(), payloads);

        EXPECT_EQ (buffer.back(), 0xee) << "written past the range's length";

        std::vector<test::Bytes> out;
        for (std::size_t i = 0; i < count; ++i)
        {
            const auto* p = static_cast<const std::uint8_t*> (payloads[i].data);
            out.emplace_back (p, p + payloads[i].size);
        }
        return out;
    }
}

TEST (MessageLayout, EncodesEachMessageWithItsNumbersInPlace)
{
    // yaw 1.0 = 3F800000, pitch -0.5 = BF000000, roll 0.25 = 3E800000 (radians, unscaled).
    const auto angles = SampleValues::angles (1.0f, -0.5f, 0.25f);
    const auto rotation = SampleValues::rotation (0.5f, -0.25f, 1.0f, 0.0f);

    struct Case
    {
        juce::StringArray addresses;
        const char* parameters;
        int teach;
        SampleValues values;
        std::vector<const char*> datagrams;
    };

    const Case cases[] {
        { { "/a" }, "yaw:r", -1, angles, { "2F 61 00 00  2C 66 00 00  3F 80 00 00" } },
        // One address carrying every term, texts between the numbers; Teach still sends it whole.
        { { "/ypr" }, "yaw:r,s:hi,roll:r", 1, angles,
          { "2F 79 70 72 00 00 00 00  2C 66 73 66 00 00 00 00  3F 80 00 00  68 69 00 00  3E 80 00 00" } },
        // Term i to address i, in order; with Teach only the column's message.
        { { "/a", "/b" }, "pitch:r,roll:r", -1, angles,
          { "2F 61 00 00  2C 66 00 00  BF 00 00 00", "2F 62 00 00  2C 66 00 00  3E 80 00 00" } },
        { { "/a", "/b" }, "pitch:r,roll:r", 1, angles, { "2F 62 00 00  2C 66 00 00  3E 80 00 00" } },
        { { "/a", "/b" }, "pitch:r,roll:r", 2, angles, {} },
        { { "/q" }, "qw,qx,qy,qz", -1, rotation,
          { "2F 71 00 00  2C 66 66 66 66 00 00 00  3F 00 00 00  BE 80 00 00  3F 80 00 00  00 00 00 00" } },
        // The trailing slash goes, as the OSC library drops it; an address it refuses is left out
        // while the others still go.
        { { "/t/", "/b#", "/c" }, "yaw:r,pitch:r,roll:r", -1, angles,
          { "2F 74 00 00  2C 66 00 00  3F 80 00 00", "2F 63 00 00  2C 66 00 00  3E 80 00 00" } },
        // More terms than addresses: the terms without one send nothing.
        { { "/a", "/b" }, "yaw:r,pitch:r,roll:r", -1, angles,
          { "2F 61 00 00  2C 66 00 00  3F 80 00 00", "2F 62 00 00  2C 66 00 00  BF 00 00 00" } },
    };

    for (const auto& c : cases)
    {
        const auto l = layOut (c.addresses, c.parameters);
        std::vector<test::Bytes> expected;
        for (const auto* d : c.datagrams)
            expected.push_back (hex (d));

        EXPECT_EQ (encodeAll (l->layout, c.teach, c.values), expected)
            << c.addresses.joinIntoString (" ") << " " << c.parameters << " teach " << c.teach;
    }
}

TEST (MessageLayout, ASampleLeavesTheLayoutAsItWasForTheNext)
{
    const auto l = layOut ({ "/a", "/b" }, "yaw:r,roll:r");
    const auto before = l->layout.bytes;

    encodeAll (l->layout, -1, SampleValues::angles (1.0f, 2.0f, 3.0f));
    EXPECT_EQ (l->layout.bytes, before);
    EXPECT_EQ (encodeAll (l->layout, -1, SampleValues::angles (0.0f, 0.0f, 0.25f)),
               (std::vector<test::Bytes> { hex ("2F 61 00 00  2C 66 00 00  00 00 00 00"),
                                           hex ("2F 62 00 00  2C 66 00 00  3E 80 00 00") }));
}

TEST (MessageLayout, NothingIsLaidOutWithoutAProfile)
{
    const auto layout = MessageLayout::of (nullptr, {});
    EXPECT_EQ (layout.numMessages, 0u);
    EXPECT_TRUE (layout.messagesFor (-1).isEmpty());
    EXPECT_TRUE (encodeAll (layout, -1, SampleValues::angles (1.0f, 2.0f, 3.0f)).empty());
}
