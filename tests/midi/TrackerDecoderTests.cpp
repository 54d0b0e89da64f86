/*
 * Feeds message bodies, without the F0 and F7 around them, to decodeTrackerMessage and checks its
 * two results: the callbacks a listener gets and the state left in the Tracker record. A Recorder
 * turns callbacks into one line of text, so a table can state which ones come and in what order.
 * Other tests read the record directly, first its settings and then the orientation published into
 * it. The last test covers the record alone: its name and its copies.
 */
#include "midi/Tracker.h"
#include "support/Bytes.h"

#include <gtest/gtest.h>

using test::hex;

namespace
{
    // Writes every callback as one line, with the record's state where it matters.
    struct Recorder : Tracker::Listener
    {
        std::string log;

        void anglesReceived (Tracker&, float yaw, float pitch, float roll) override           { add ("angles", { yaw, pitch, roll }); }
        void quaternionReceived (Tracker&, float w, float x, float y, float z) override       { add ("quaternion", { w, x, y, z }); }
        // Logs only the diagonal and one element off it, enough to recognise the identity matrix.
        void matrixReceived (Tracker&, const float* m) override                               { add ("matrix", { m[0], m[4], m[8], m[1] }); }
        void rawDataReceived (Tracker&, const float* xyz, std::uint8_t sensor, std::uint8_t extra) override
        {
            add ("raw " + std::to_string (sensor) + "/" + std::to_string (extra), { xyz[0], xyz[1], xyz[2] });
        }
        // The value is read back from the record, so the expected text also requires the decoder
        // to store a new state before it calls the listener. The travel and mark callbacks below
        // rely on the same order.
        void stateChanged (Tracker& t) override          { log += "state " + std::to_string ((int) t.compassState.load()) + ";"; }
        void gyroCalibrationDone (Tracker&) override     { log += "gyro;"; }
        void travelModeChanged (Tracker& t) override     { log += "travel " + std::to_string ((int) t.travelMode.load()) + ";"; }
        void markCountChanged (Tracker& t) override      { log += "marks " + std::to_string (t.markCount.load()) + ";"; }

        // Four fixed decimals make the text of a value predictable, so whole logs can be compared
        // as strings.
        void add (const std::string& what, std::initializer_list<float> values)
        {
            log += what;
            for (auto v : values)
                log += " " + juce::String (v, 4).toStdString();
            log += ";";
        }
    };

    // The log starts empty on each call, but the tracker is the caller's, so changes to its record
    // carry over from one call to the next.
    std::string decode (Tracker& tracker, const test::Bytes& body)
    {
        Recorder recorder;
        decodeTrackerMessage (&recorder, tracker, body.data(), body.size());
        return recorder.log;
    }
}

TEST (TrackerDecoder, EachMessageKindRaisesItsCallbacks)
{
    struct Case { const char* bytes; const char* events; };
    // Orientation values are two 7-bit bytes, high first, read as 14-bit two's complement with
    // 2048 to the unit: 78 00 is 15360, less 16384 is -1024, so -0.5. Raw values take three bytes
    // with 32768 to the unit: 02 00 00 is 32768, which wraps to -1.0 as a signed 16-bit number.
    // Reports are pairs of property and value, handled in order. Properties 04 and 06 raise no
    // callback, and a report of odd length raises none even for its complete pairs.
    const Case cases[] {
        // orientation as angles: yaw 1.0, pitch -0.5, roll 0.25
        { "00 21 42 40 00  10 00  78 00  04 00", "angles 1.0000 -0.5000 0.2500;" },
        { "00 21 42 40 01  10 00 00 00 00 00 00 00", "quaternion 1.0000 0.0000 0.0000 0.0000;" },
        { "00 21 42 40 02  10 00 00 00 00 00  00 00 10 00 00 00  00 00 00 00 10 00", "matrix 1.0000 1.0000 1.0000 0.0000;" },
        { "00 21 42 41 03 09  01 00 00  02 00 00  00 00 00", "raw 3/9 0.5000 -1.0000 0.0000;" },
        // sensor numbers past 5 reach the listener unchanged
        { "00 21 42 41 07 00  00 00 00  00 00 00  00 00 00", "raw 7/0 0.0000 0.0000 0.0000;" },
        { "00 21 42 42 03 11 11 06", "state 5;travel 1;" },
        { "00 21 42 42 05 09", "marks 1;" },
        { "00 21 42 42 05 00", "" },
        { "00 21 42 42 05 06", "gyro;" },
        { "00 21 42 42 05 07", "state 0;" },
        { "00 21 42 42 05 01 05 02 05 03 05 04 05 05", "state 1;state 2;state 3;state 5;state 4;" },
        { "00 21 42 42 04 03 06 02", "" },
        { "00 21 42 42 09 01 11 07", "travel 2;" },                 // unknown property skipped
        // ignored: wrong lengths, odd or short reports, unknown classes and formats
        { "00 21 42 40 00  10 00  7C 00  02", "" },
        { "00 21 42 40 00  10 00  7C 00  02 00 00", "" },
        { "00 21 42 40 01  10 00 00 00 00 00 00 00 00 00", "" },
        { "00 21 42 40 03  10 00 00 00 00 00 00 00", "" },
        { "00 21 42 41 03 09  01 00 00  02 00 00  03 7F", "" },
        { "00 21 42 42 03 11 11", "" },
        { "00 21 42 42", "" },
        { "00 21 42 43 03 11", "" },
        { "", "" },
    };

    for (const auto& c : cases)
    {
        // A fresh record for each case keeps the counts independent: "marks 1" holds only if no
        // earlier mark was counted.
        Tracker tracker ("t");
        EXPECT_EQ (decode (tracker, hex (c.bytes)), c.events) << c.bytes;
    }
}

TEST (TrackerDecoder, ReportsUpdateTheRecord)
{
    Tracker t ("t");
    decode (t, hex ("00 21 42 42 03 11 11 06"));
    EXPECT_TRUE (t.compassOn);
    EXPECT_TRUE (t.centralPullOn);
    EXPECT_EQ (t.compassState.load(), CompassState::BadData);
    EXPECT_EQ (t.travelMode.load(), TravelMode::Slow);

    // The fields after the bytes are the whole expected record, so each row also shows that a
    // report leaves the settings it does not name alone.
    struct Case { const char* bytes; bool right, shake, compass, pull; int speed; CompassState state; TravelMode travel; };
    // The rows share one tracker and build on each other and on the report above, so their order
    // matters. In property 04, bit 0x01 is the cable side and 0x08 the shake setting, and both are
    // replaced together: 04 18 clears the side that 04 03 set. In property 03, 0x10 turns the
    // compass on, 0x08 turns the pull off and the low bits choose the state: 03 0A gives compass
    // off, pull off, GoodData. The speed of 5 is the record's initial value until 06 0C makes it
    // 12.
    const Case cases[] {
        { "04 03", true,  false, true,  true,  5,  CompassState::BadData,     TravelMode::Slow },
        { "04 18", false, true,  true,  true,  5,  CompassState::BadData,     TravelMode::Slow },
        { "04 1B", true,  true,  true,  true,  5,  CompassState::BadData,     TravelMode::Slow },
        { "04 02", false, false, true,  true,  5,  CompassState::BadData,     TravelMode::Slow },
        { "03 0A", false, false, false, false, 5,  CompassState::GoodData,    TravelMode::Slow },
        { "03 13", false, false, true,  true,  5,  CompassState::Calibrating, TravelMode::Slow },
        { "03 00", false, false, false, true,  5,  CompassState::Off,         TravelMode::Slow },
        { "06 25", false, false, false, true,  5,  CompassState::Off,         TravelMode::Slow },
        { "06 0C", false, false, false, true,  12, CompassState::Off,         TravelMode::Slow },
        { "11 0F", false, false, false, true,  12, CompassState::Off,         TravelMode::Fast },
        { "11 04", false, false, false, true,  12, CompassState::Off,         TravelMode::Off },
        { "05 02", false, false, false, true,  12, CompassState::Succeeded,   TravelMode::Off },
        { "05 03", false, false, false, true,  12, CompassState::Failed,      TravelMode::Off },
        { "05 09", false, false, false, true,  12, CompassState::Failed,      TravelMode::Off },
    };

    for (const auto& c : cases)
    {
        // No listener: the record is still updated.
        const auto body = hex (std::string ("00 21 42 42 ") + c.bytes);
        decodeTrackerMessage (nullptr, t, body.data(), body.size());
        EXPECT_EQ (t.cableOnRight.load(), c.right) << c.bytes;
        EXPECT_EQ (t.shakeToZero.load(), c.shake) << c.bytes;
        EXPECT_EQ (t.compassOn.load(), c.compass) << c.bytes;
        EXPECT_EQ (t.centralPullOn.load(), c.pull) << c.bytes;
        EXPECT_EQ (t.pullSpeed.load(), c.speed) << c.bytes;
        EXPECT_EQ (t.compassState.load(), c.state) << c.bytes;
        EXPECT_EQ (t.travelMode.load(), c.travel) << c.bytes;
    }
    // Only the last row, 05 09, is a mark; the other 05 reports must not count.
    EXPECT_EQ (t.markCount.load(), 1);
}

TEST (TrackerDecoder, OrientationIsPublishedIntoTheRecord)
{
    Tracker t ("t");
    decode (t, hex ("00 21 42 40 01  00 00 00 00 00 00 10 00"));     // quaternion (0, 0, 0, 1): half a turn about z
    // The matrix diagonal for z = 1 is 1 - 2z² = -1 twice, then 1 for the axis itself.
    ASSERT_TRUE (t.orientation.take());
    EXPECT_FLOAT_EQ (t.orientation.current()[0], -1.0f);
    EXPECT_FLOAT_EQ (t.orientation.current()[4], -1.0f);
    EXPECT_FLOAT_EQ (t.orientation.current()[8], 1.0f);

    // The orientation was already taken, and a settings report must not publish another.
    decode (t, hex ("00 21 42 42 03 11"));
    EXPECT_FALSE (t.orientation.take());
}

TEST (TrackerRecord, NameIsTheKeyTruncatedTo127BytesAndCopiesKeepSettings)
{
    Tracker t ("100.414");
    EXPECT_TRUE (t.hasName ("100.414"));
    EXPECT_FALSE (t.hasName ("100.41"));
    EXPECT_EQ (t.getName(), "100.414");

    const juce::String longKey = juce::String::repeatedString ("k", 130);
    Tracker longOne (longKey);
    EXPECT_EQ (longOne.getName().length(), 127);
    // The full 130-character key no longer matches, since only the first 127 bytes were kept.
    EXPECT_FALSE (longOne.hasName (longKey));

    // A multi-byte character is never cut in half.
    Tracker accented (juce::String::repeatedString ("k", 126) + juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")));
    // The last character takes two bytes, 128 in all; its first byte alone would fit, so the whole
    // character is dropped.
    EXPECT_EQ (accented.getName(), juce::String::repeatedString ("k", 126));

    t.travelMode = TravelMode::Fast;
    t.pullSpeed = 9;
    // The changed values differ from a new record's, so a copy that kept only the name would fail
    // here.
    const Tracker copy (t);
    EXPECT_TRUE (copy.hasName ("100.414"));
    EXPECT_EQ (copy.travelMode.load(), TravelMode::Fast);
    EXPECT_EQ (copy.pullSpeed.load(), 9);
}
