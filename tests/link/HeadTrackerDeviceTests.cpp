/*
 * Drives an emulated head tracker directly, with no MIDI ports and no real clock. Commands go in
 * through receive() and time passes only through advance(); both append what the tracker sends to
 * the caller's list, so a test that wants just the new messages clears the list first. Most output
 * is read back with the decoders for real trackers, FileDumpReceiver and DeviceInfo for the info
 * text and decodeTrackerMessage for samples, so the tests also show that both sides agree on the
 * format. A tracker streams nothing until it gets a stream configuration.
 */
#include "emulator/HeadTrackerDevice.h"
#include "midi/DeviceInfo.h"
#include "midi/FileDump.h"
#include "midi/TrackerMessages.h"

#include "support/Bytes.h"

#include <gtest/gtest.h>

using Emulator::HeadTrackerDevice;
using Emulator::Messages;

namespace
{
    // Leaves out the F0 and F7 bytes that frame a SysEx message. It belongs with body(), which
    // starts just after the F0.
    std::size_t bodyLength (const juce::MidiMessage& m)     { return (std::size_t) m.getRawDataSize() - 2; }
    const std::uint8_t* body (const juce::MidiMessage& m)   { return m.getRawData() + 1; }

    bool isOrientation (const juce::MidiMessage& m)
    {
        // Raw index 4 is the class byte, after F0 and the three bytes 00 21 42; in body() the same
        // byte has index 3. The length is tested first so that the read stays inside the message.
        return m.isSysEx() && m.getRawDataSize() > 5 && m.getRawData()[4] == 0x40;
    }

    // Decodes the last orientation sample into a fresh record.
    Orientation lastSample (const Messages& out)
    {
        Tracker record ("t");
        for (const auto& m : out)
            if (isOrientation (m))
                decodeTrackerMessage (nullptr, record, body (m), bodyLength (m));
        record.orientation.take();
        return record.orientation.current();
    }

    // Compares matrix elements and not angles, so a sample sent as a quaternion and one sent as
    // angles can be checked alike, with no jump where an angle wraps round.
    void expectNear (const Orientation& a, const Orientation& b, float tolerance)
    {
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR (a.m[i], b.m[i], tolerance) << "element " << i;
    }
}

TEST (HeadTrackerDevice, AnswersTheInfoRequestWithAFileDumpOfItsText)
{
    // Only the serial and the firmware are changed; the other values expected below are the
    // defaults of HeadTrackerInfo.
    Emulator::HeadTrackerInfo info;
    info.serial = "123.456";
    info.firmware = "0.99 (2030-01-01)";
    HeadTrackerDevice device (info);

    Messages out;
    device.receive (FileDump::deviceInfoRequest(), out);
    // A header and a single data packet, which one receiver has to be given in that order.
    ASSERT_EQ (out.size(), 2u);

    FileDumpReceiver receiver;
    ASSERT_TRUE (receiver.handle (body (out[0]), bodyLength (out[0])));
    EXPECT_EQ (receiver.result, FileDumpReceiver::headerReceived);
    // The type is taken as exactly four characters, without relying on a terminator.
    EXPECT_EQ (std::string (receiver.type, 4), "TEXT");
    EXPECT_STREQ (receiver.name, "INFO");
    EXPECT_EQ (receiver.fileLength, info.toText().length());

    ASSERT_TRUE (receiver.handle (body (out[1]), bodyLength (out[1])));
    ASSERT_EQ (receiver.result, FileDumpReceiver::packetReceived);

    DeviceInfo parsed;
    parsed.append (receiver.data, receiver.dataLength);
    ASSERT_TRUE (parsed.isComplete (receiver.fileLength));
    parsed.parse();
    EXPECT_EQ (parsed.valueFor ('='), "headtrk");
    EXPECT_EQ (parsed.valueFor ('/'), "234678");
    EXPECT_EQ (parsed.valueFor ('#'), "123.456");
    EXPECT_EQ (parsed.valueFor ('b'), "1.18 (2023-03-20)");
    EXPECT_EQ (parsed.valueFor ('m'), "0.99 (2030-01-01)");
}

TEST (HeadTrackerDevice, ReportsTheFourSettingsWhenAsked)
{
    HeadTrackerDevice device;
    // Set directly and not by commands, so this test depends on the report alone.
    auto& s = device.getSettings();
    s.compassOn = true;
    s.compassGood = false;
    s.centralPullOn = false;
    s.cableOnRight = true;
    s.pullSpeed = 12;
    s.travelMode = 7;

    Messages out;
    device.receive (TrackerCommand::readSettings(), out);
    ASSERT_EQ (out.size(), 1u);
    // After 00 21 42 and the class byte 42 come four pairs of setting number and value. Pull speed
    // 12 is 06 0C and travel mode 7 is 11 07; the on/off settings are in the pairs 03 and 04.
    EXPECT_EQ (test::bodyOf (out[0]), test::hex ("00 21 42 42 03 19 04 13 06 0C 11 07"));
}

TEST (HeadTrackerDevice, FaultyRepliesAreMissingSlowGarbledOrTruncated)
{
    Messages out;
    HeadTrackerDevice silent;
    silent.faults.noReply = true;
    silent.receive (FileDump::deviceInfoRequest(), out);
    silent.receive (TrackerCommand::readSettings(), out);
    EXPECT_TRUE (out.empty());

    HeadTrackerDevice slow;
    // The reply is due after 0.25 s: nothing may be there at 0.2 s, and it must be there at 0.3 s.
    // The list is still empty from the silent tracker, so the count of 1 is this reply.
    slow.faults.replyDelay = 0.25;
    slow.receive (TrackerCommand::readSettings(), out);
    slow.advance (0.2, out);
    EXPECT_TRUE (out.empty());
    slow.advance (0.1, out);
    EXPECT_EQ (out.size(), 1u);

    for (bool garbled : { true, false })
    {
        HeadTrackerDevice faulty;
        faulty.faults.garbledReply = garbled;
        faulty.faults.truncatedReply = ! garbled;
        out.clear();
        faulty.receive (FileDump::deviceInfoRequest(), out);

        FileDumpReceiver receiver;
        DeviceInfo text;
        // Only the data of accepted packets is collected, as a real reader of the dump would do.
        for (const auto& m : out)
            if (receiver.handle (body (m), bodyLength (m)) && receiver.result == FileDumpReceiver::packetReceived)
                text.append (receiver.data, receiver.dataLength);

        // A garbled packet is refused outright. A truncated reply has a valid packet, and only the
        // length promised in the header shows that text is missing.
        EXPECT_EQ (receiver.result, garbled ? FileDumpReceiver::badPacket : FileDumpReceiver::packetReceived);
        EXPECT_FALSE (text.isComplete (receiver.fileLength));
    }
}

TEST (HeadTrackerDevice, StreamsAtTheConfiguredRateAndFormat)
{
    struct Case { int rateIndex; int hertz; };
    for (const auto c : { Case { 0, 25 }, Case { 1, 50 }, Case { 2, 100 } })
    {
        for (bool quaternion : { false, true })
        {
            HeadTrackerDevice device;
            Messages out;
            device.advance (1.0, out);
            EXPECT_TRUE (out.empty());     // silent until configured

            device.receive (TrackerCommand::streamConfiguration (c.rateIndex, quaternion, false), out);
            // The first sample goes out at time 0, so stopping half an interval short of a second
            // gives exactly the rate. At 25 Hz that is 0.98 s, with samples at 0, 0.04 and so on
            // up to 0.96, and no sample falls on the edge where rounding would decide.
            device.advance (1.0 - 0.5 / c.hertz, out);

            ASSERT_EQ ((int) out.size(), c.hertz) << c.hertz;
            // Five bytes of header, class and format, then two bytes a value: 5 + 4 x 2 = 13 for a
            // quaternion, 5 + 3 x 2 = 11 for angles.
            for (const auto& m : out)
                EXPECT_EQ (bodyLength (m), quaternion ? 13u : 11u);
            EXPECT_EQ (device.orientationSamplesSent(), c.hertz);
        }
    }
}

TEST (HeadTrackerDevice, QuaternionAndAnglesDescribeTheSameHeadAndZeroRecentres)
{
    for (bool quaternion : { false, true })
    {
        HeadTrackerDevice device;
        Messages out;
        // Lets the head turn away from the centre first; otherwise the comparison and the zeroing
        // below would prove nothing.
        device.advance (1.7, out);
        device.receive (TrackerCommand::streamConfiguration (2, quaternion, false), out);
        // No time passes, yet the first sample is sent, so headAngles() describes the very moment
        // of that sample.
        device.advance (0.0, out);

        float yaw, pitch, roll;
        device.headAngles (yaw, pitch, roll);
        EXPECT_GT (std::abs (yaw), 0.1f);
        // The tolerance leaves room for the rounding of each value to two seven-bit bytes.
        expectNear (lastSample (out), Orientation::fromAngles (yaw, pitch, roll), 2e-3f);

        device.receive (TrackerCommand::zero(), out);
        // Configuring the stream again makes a sample due at once, so the zeroed pose can be read
        // before the head moves on.
        device.receive (TrackerCommand::streamConfiguration (2, quaternion, false), out);
        out.clear();
        device.advance (0.0, out);
        expectNear (lastSample (out), Orientation(), 2e-3f);

        // Then the head moves on from there.
        out.clear();
        device.advance (0.5, out);
        device.headAngles (yaw, pitch, roll);
        EXPECT_GT (std::abs (yaw), 0.05f);
    }
}

TEST (HeadTrackerDevice, RawDataCoversAllSixSensorsEverySample)
{
    HeadTrackerDevice device;
    Messages out;
    device.receive (TrackerCommand::streamConfiguration (0, false, true), out);
    device.advance (0.0, out);

    // One orientation sample, then one raw message for each of the six sensors in order, hence the
    // offset of 1 below.
    ASSERT_EQ (out.size(), 7u);
    for (int sensor = 0; sensor < 6; ++sensor)
    {
        const auto& m = out[(size_t) sensor + 1];
        ASSERT_EQ (bodyLength (m), 15u);
        EXPECT_EQ (body (m)[3], 0x41);
        EXPECT_EQ (body (m)[4], sensor);
    }

    // The head is upright at rest: the accelerometers see about 1 g down their z axis.
    Tracker record ("t");
    // Keeps only the z value of each sensor, stored under the sensor's number.
    struct Capture : Tracker::Listener
    {
        float z[6] {};
        void rawDataReceived (Tracker&, const float* xyz, std::uint8_t sensor, std::uint8_t) override   { z[sensor] = xyz[2]; }
    } capture;
    for (const auto& m : out)
        decodeTrackerMessage (&capture, record, body (m), bodyLength (m));
    // Doubling turns the decoded value into g, so 1 g is about 0.5 here and anything above 0.4
    // passes.
    EXPECT_GT (capture.z[0] * 2.0f, 0.8f);
}

TEST (HeadTrackerDevice, CommandsChangeItsSettings)
{
    HeadTrackerDevice device;
    Messages out;
    device.receive (TrackerCommand::chirality (true), out);
    device.receive (TrackerCommand::shakeToZero (true), out);
    // One on and one off, so that swapped arguments would show.
    device.receive (TrackerCommand::compassAndCentralPull (true, false), out);
    device.receive (TrackerCommand::centralPullSpeed (17), out);
    device.receive (TrackerCommand::travelMode (TravelMode::Slow), out);

    const auto& s = device.getSettings();
    EXPECT_TRUE (s.cableOnRight);       // the gesture command left chirality alone
    EXPECT_TRUE (s.shakeToZero);
    EXPECT_TRUE (s.compassOn);
    EXPECT_FALSE (s.centralPullOn);
    EXPECT_EQ (s.pullSpeed, 17);
    // The setting holds the number the tracker reports for slow, 6, not the value of the enum.
    EXPECT_EQ (s.travelMode, 6);
    EXPECT_TRUE (out.empty());          // writes are not answered

    // Garbage of every length is ignored.
    for (int length = 0; length < 20; ++length)
    {
        // Zeros never match the 00 21 42 header. Length 0 is left out, so messages of 1 to 19
        // bytes are sent.
        std::vector<std::uint8_t> junk ((size_t) length, 0x00);
        if (length > 0)
            device.receive (juce::MidiMessage::createSysExMessage (junk.data(), length), out);
    }
    EXPECT_TRUE (out.empty());
}
