#include "midi/Orientation.h"
#include "osc/MessageLayout.h"
#include "support/Bytes.h"

#include <gtest/gtest.h>

#include <cmath>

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
        {
            auto& term = l->profile.parameters[l->profile.parameterCount++];
            parseParameterTerm (piece, term, l->literals);
            l->profile.usesQuaternion = l->profile.usesQuaternion || term.isQuaternion();
        }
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

// A replay of the other kind, or a sample sent before the tracker took a new stream
// configuration: the profile reads it in its own form.
TEST (MessageLayout, ASampleOfTheOtherFormIsSentInTheProfilesForm)
{
    struct Case
    {
        const char* what;
        const char* parameters;
        SampleValues values;
        const char* datagram;
    };

    const Case cases[] {
        // Half a turn about z: the tracker's yaw -pi, the bridge's pi (40490FDB).
        { "half a turn", "yaw:r,pitch:r,roll:r", SampleValues::rotation (0.0f, 0.0f, 0.0f, 1.0f),
          "2F 61 00 00  2C 66 66 66 00 00 00 00  40 49 0F DB  00 00 00 00  00 00 00 00" },
        // Straight up after a quarter turn to the left: yaw and roll then turn about one axis, and
        // all of it is yaw (the bridge's -pi/2); pitch pi/2.
        { "straight up", "yaw:r,pitch:r,roll:r", SampleValues::rotation (0.5f, 0.5f, 0.5f, 0.5f),
          "2F 61 00 00  2C 66 66 66 00 00 00 00  BF C9 0F DB  3F C9 0F DB  00 00 00 00" },
        // At rest: the identity, here in the order and with the signs of a rotator's profile.
        { "at rest", "qw,-qy,qx,-qz", SampleValues::angles (0.0f, 0.0f, 0.0f),
          "2F 61 00 00  2C 66 66 66 66 00 00 00  3F 80 00 00  80 00 00 00  00 00 00 00  80 00 00 00" },
    };

    for (const auto& c : cases)
    {
        const auto l = layOut ({ "/a" }, c.parameters);
        EXPECT_EQ (encodeAll (l->layout, -1, c.values), (std::vector<test::Bytes> { hex (c.datagram) })) << c.what;
    }
}

// Either way round, the two forms are the same head: the quaternion's matrix is the tracker's
// Rz(yaw) Rx(pitch) Ry(roll), whose yaw the bridge turns the other way.
TEST (MessageLayout, ConvertedSamplesAreTheTrackersOwnRotation)
{
    const struct { float yaw, pitch, roll; } poses[] {       // the tracker's, in degrees
        { 30, 0, 0 }, { 0, 20, 0 }, { 0, 0, 15 }, { -40, 25, -10 }, { 120, -30, 20 }, { -170, 80, 100 },
    };

    for (const auto& pose : poses)
    {
        SCOPED_TRACE (juce::String (pose.yaw) + ", " + juce::String (pose.pitch) + ", " + juce::String (pose.roll));
        const float yaw = juce::degreesToRadians (pose.yaw), pitch = juce::degreesToRadians (pose.pitch),
                    roll = juce::degreesToRadians (pose.roll);
        const auto head = Orientation::fromAngles (yaw, pitch, roll);

        const auto q = SampleValues::angles (-yaw, pitch, roll).converted();
        ASSERT_TRUE (q.quaternion);
        const auto fromQuaternion = Orientation::fromQuaternion (q.v[0], q.v[1], q.v[2], q.v[3]);
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR (fromQuaternion[i], head[i], 1.0e-6f) << "element " << i;
        EXPECT_GE (q.v[0], 0.0f);

        // The tracker's quaternion of the pose: qz(yaw) qx(pitch) qy(roll), multiplied out.
        const double cy = std::cos (yaw / 2.0), sy = std::sin (yaw / 2.0), cp = std::cos (pitch / 2.0), sp = std::sin (pitch / 2.0),
                     cr = std::cos (roll / 2.0), sr = std::sin (roll / 2.0);
        const auto a = SampleValues::rotation ((float) (cy * cp * cr - sy * sp * sr), (float) (cy * sp * cr - sy * cp * sr),
                                               (float) (cy * cp * sr + sy * sp * cr), (float) (sy * cp * cr + cy * sp * sr)).converted();
        ASSERT_FALSE (a.quaternion);
        EXPECT_NEAR (a.v[0], -yaw, 1.0e-5f);
        EXPECT_NEAR (a.v[1], pitch, 1.0e-5f);
        EXPECT_NEAR (a.v[2], roll, 1.0e-5f);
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
