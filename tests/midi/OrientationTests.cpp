/*
 * Pins down how a tracker's 7-bit bytes become numbers, how angles and quaternions become 3x3
 * matrices and back, and how a writer passes matrices to a reader. The encoding tests compare
 * exactly, since each expected value is a whole number over a power of two, which a float holds
 * without rounding; the random rotations need a tolerance. The small quaternion type gives a
 * second route to a rotation, so fromAngles and fromQuaternion are checked against each other.
 */
#include "midi/Tracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
    constexpr float pi = 3.14159265358979f;

    void expectMatrixNear (const Orientation& a, const Orientation& b, float tolerance)
    {
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR (a[i], b[i], tolerance) << "element " << i;
    }

    // A row times itself must give 1, two different rows 0. The index r * 3 + k relies on the
    // matrix being stored row by row.
    void expectOrthonormal (const Orientation& o)
    {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
            {
                float dot = 0;
                for (int k = 0; k < 3; ++k)
                    dot += o[r * 3 + k] * o[c * 3 + k];
                EXPECT_NEAR (dot, r == c ? 1.0f : 0.0f, 2e-6f) << "rows " << r << ", " << c;
            }
    }

    struct Quaternion { float w, x, y, z; };

    // In a * b the turn b acts first and a second, as in a product of matrices on column vectors,
    // so swapping the operands gives another rotation.
    Quaternion operator* (Quaternion a, Quaternion b)
    {
        return { a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z,
                 a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                 a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                 a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w };
    }

    Quaternion aboutAxis (int axis, float angle)
    {
        // A unit quaternion holds half the angle: 90 degrees about z gives w = z = 0.7071.
        Quaternion q { std::cos (angle / 2), 0, 0, 0 };
        (axis == 0 ? q.x : axis == 1 ? q.y : q.z) = std::sin (angle / 2);
        return q;
    }
}

TEST (NumberEncodings, S14DecodesSignedFourteenBitsScaledBy2PowMinus11)
{
    struct Case { std::uint8_t hi, lo; float expected; };
    // The high byte counts 128 a step and bit 13 is the sign: 10 00 is 2048, or 1.0, while 40 00
    // is 8192 - 16384 = -8192, or -4.0.
    const Case cases[] { { 0x7f, 0x7f, -1.0f / 2048 }, { 0x40, 0x00, -4.0f }, { 0x3f, 0x7f, 8191.0f / 2048 },
                         { 0x00, 0x00, 0.0f }, { 0x00, 0x01, 1.0f / 2048 }, { 0x10, 0x00, 1.0f } };

    for (const auto& c : cases)
        EXPECT_EQ (TrackerProtocol::decodeS14 (c.hi, c.lo), c.expected) << int (c.hi) << " " << int (c.lo);
}

TEST (NumberEncodings, S16DecodesSignedSixteenBitsScaledBy2PowMinus15)
{
    struct Case { std::uint8_t a, b, c; float expected; };
    // The bytes carry 2 + 7 + 7 bits: 01 00 00 is 1 << 14 = 16384, or 0.5, and 02 00 00 is 32768 -
    // 65536, or -1.0.
    const Case cases[] { { 0x03, 0x7f, 0x7f, -1.0f / 32768 }, { 0x02, 0x00, 0x00, -1.0f },
                         { 0x01, 0x7f, 0x7f, 32767.0f / 32768 }, { 0x00, 0x00, 0x00, 0.0f }, { 0x01, 0x00, 0x00, 0.5f } };

    for (const auto& c : cases)
        EXPECT_EQ (TrackerProtocol::decodeS16 (c.a, c.b, c.c), c.expected);
}

TEST (NumberEncodings, DeviceSideEncodingRoundTripsAndClamps)
{
    struct Case { float in, s14, s16; };
    // Values go to the nearest step: 0.1234 * 2048 = 252.7 becomes 253. In 16 bits 1.0 would need
    // step 32768, so it stops at 32767.
    const Case cases[] { { 0.0f, 0.0f, 0.0f }, { 0.5f, 0.5f, 0.5f }, { -1.0f, -1.0f, -1.0f },
                         { 1.0f, 1.0f, 32767.0f / 32768 }, { 5.0f, 8191.0f / 2048, 32767.0f / 32768 },
                         { -5.0f, -4.0f, -1.0f }, { 0.1234f, 253.0f / 2048, 4044.0f / 32768 } };

    for (const auto& c : cases)
    {
        std::uint8_t b[3];
        TrackerProtocol::encodeS14 (c.in, b);
        // The OR shows a top bit set in either byte; a MIDI data byte must have it clear.
        EXPECT_LT (b[0] | b[1], 0x80);
        EXPECT_EQ (TrackerProtocol::decodeS14 (b[0], b[1]), c.s14) << c.in;

        TrackerProtocol::encodeS16 (c.in, b);
        EXPECT_LT (b[0] | b[1] | b[2], 0x80);
        EXPECT_EQ (TrackerProtocol::decodeS16 (b[0], b[1], b[2]), c.s16) << c.in;
    }
}

TEST (OrientationMatrix, KnownRotations)
{
    const Orientation identity;
    expectMatrixNear (Orientation::fromAngles (0, 0, 0), identity, 0);
    expectMatrixNear (Orientation::fromQuaternion (1, 0, 0, 0), identity, 0);

    Orientation yaw90;
    // The first column is where x goes, here (0, 1, 0): a positive yaw turns x towards y.
    float expected[9] { 0, -1, 0, 1, 0, 0, 0, 0, 1 };
    std::copy (expected, expected + 9, yaw90.m);
    expectMatrixNear (Orientation::fromAngles (pi / 2, 0, 0), yaw90, 1e-6f);

    // Pitch turns about x, roll about y, both right-handed.
    const auto pitch = Orientation::fromAngles (0, pi / 2, 0);
    EXPECT_NEAR (pitch[5], -1.0f, 1e-6f);
    EXPECT_NEAR (pitch[7], 1.0f, 1e-6f);
    const auto roll = Orientation::fromAngles (0, 0, pi / 2);
    EXPECT_NEAR (roll[2], 1.0f, 1e-6f);
    EXPECT_NEAR (roll[6], -1.0f, 1e-6f);
}

TEST (OrientationMatrix, AnglesAndQuaternionsGiveTheSameOrthonormalMatrix)
{
    std::mt19937 random (7);
    std::uniform_real_distribution<float> angle (-pi, pi);

    for (int i = 0; i < 200; ++i)
    {
        const float yaw = angle (random), pitch = angle (random), roll = angle (random);
        const auto fromAngles = Orientation::fromAngles (yaw, pitch, roll);
        // Roll acts first, then pitch, then yaw. The order has to stay that of fromAngles, or the
        // two matrices differ.
        const auto q = aboutAxis (2, yaw) * aboutAxis (0, pitch) * aboutAxis (1, roll);
        const auto fromQuaternion = Orientation::fromQuaternion (q.w, q.x, q.y, q.z);

        expectOrthonormal (fromAngles);
        expectOrthonormal (fromQuaternion);
        expectMatrixNear (fromAngles, fromQuaternion, 2e-6f);
    }
}

// What a recording writes beside a sample, and what a profile of the other form reads.
TEST (OrientationMatrix, GivesBackItsAnglesAndItsQuaternion)
{
    std::mt19937 random (11);
    // Beyond a quarter turn of pitch another triple of angles gives the same matrix, so the angles
    // put in could not be expected back.
    std::uniform_real_distribution<float> angle (-pi, pi), halfAngle (-pi / 2 + 0.01f, pi / 2 - 0.01f);

    for (int i = 0; i < 200; ++i)
    {
        const float yaw = angle (random), pitch = halfAngle (random), roll = angle (random);
        const auto m = Orientation::fromAngles (yaw, pitch, roll);

        const auto a = m.toAngles();
        EXPECT_NEAR (a.yaw, yaw, 2e-5);
        EXPECT_NEAR (a.pitch, pitch, 2e-5);
        EXPECT_NEAR (a.roll, roll, 2e-5);

        const auto q = m.toQuaternion();
        // q and -q are the same rotation; w >= 0 settles which one is returned.
        EXPECT_GE (q.w, 0.0);
        expectMatrixNear (Orientation::fromQuaternion ((float) q.w, (float) q.x, (float) q.y, (float) q.z), m, 2e-6f);
    }

    // Straight up or down, yaw and roll turn about the same axis: the whole turn comes back as yaw.
    for (const float up : { pi / 2, -pi / 2 })
    {
        // qz(0.6) qx(up), multiplied out.
        const float c = std::cos (0.3f), s = std::sin (0.3f), cx = std::cos (up / 2), sx = std::sin (up / 2);
        const auto a = Orientation::fromQuaternion (c * cx, c * sx, s * sx, s * cx).toAngles();
        SCOPED_TRACE (up);
        // Near a quarter turn the sine hardly moves: an error of 1e-7 in it can mean 4.5e-4 rad,
        // hence the wider tolerance.
        EXPECT_NEAR (a.pitch, up, 2e-3);
        EXPECT_NEAR (a.yaw, 0.6, 2e-3);
        EXPECT_NEAR (a.roll, 0.0, 2e-3);
    }
}

TEST (OrientationHandOver, ReaderTakesOnlyNewSamplesAndKeepsItsOwnUntilTheNext)
{
    OrientationBuffer buffer;
    EXPECT_FALSE (buffer.isFresh());
    EXPECT_FALSE (buffer.take());
    expectMatrixNear (buffer.current(), Orientation(), 0);

    const auto a = Orientation::fromAngles (0.1f, 0, 0);
    const auto b = Orientation::fromAngles (0.2f, 0, 0);
    const auto c = Orientation::fromAngles (0.3f, 0, 0);

    buffer.publish (a);
    EXPECT_TRUE (buffer.isFresh());
    // take() answers whether a new sample was waiting, makes it current and uses up its freshness.
    EXPECT_TRUE (buffer.take());
    EXPECT_FALSE (buffer.isFresh());
    expectMatrixNear (buffer.current(), a, 0);
    EXPECT_FALSE (buffer.take());

    // The writer publishing twice while the reader holds a sample leaves that sample alone.
    buffer.publish (b);
    buffer.publish (c);
    expectMatrixNear (buffer.current(), a, 0);
    EXPECT_TRUE (buffer.take());
    // b is never seen: the reader gets the latest sample, not a queue of them.
    expectMatrixNear (buffer.current(), c, 0);
}
