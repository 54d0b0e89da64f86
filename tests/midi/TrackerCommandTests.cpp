/*
 * Pins the bytes of the SysEx messages that TrackerCommand and FileDump build, from the opening F0
 * to the closing F7. One table pairs builder calls with their messages as hex text, and a loop
 * compares the two byte for byte. A second test compares builder calls with each other, to fix
 * what happens to a stream rate outside 0 to 2.
 */
#include "midi/FileDump.h"
#include "midi/TrackerMessages.h"
#include "support/Bytes.h"

#include <gtest/gtest.h>

using test::hex;

TEST (TrackerCommands, EachBuilderMakesItsExactMessage)
{
    struct Case { juce::MidiMessage message; const char* bytes; };
    // Several rows fix how arguments become bits. The second argument of compassAndCentralPull is
    // inverted: bit 0x08 is set when the pull is off, so (true, false) gives 0x60 + 0x10 + 0x08 =
    // 0x78. centralPullSpeed drops bit 0x20, so 0x25 goes out as 05. The size in a file dump
    // header is split into four 7-bit groups, lowest first: 24560 = 0x70 + 0x3F * 128 + 1 * 16384,
    // hence 70 3F 01 00.
    const Case cases[] {
        { TrackerCommand::zero(),                                "F0 00 21 42 01 00 01 F7" },
        { TrackerCommand::travelMode (TravelMode::Off),          "F0 00 21 42 01 01 04 F7" },
        { TrackerCommand::travelMode (TravelMode::Slow),         "F0 00 21 42 01 01 06 F7" },
        { TrackerCommand::travelMode (TravelMode::Fast),         "F0 00 21 42 01 01 07 F7" },
        { TrackerCommand::readSettings(),                        "F0 00 21 42 02 03 04 06 11 F7" },
        { TrackerCommand::chirality (false),                     "F0 00 21 42 00 04 02 F7" },
        { TrackerCommand::chirality (true),                      "F0 00 21 42 00 04 03 F7" },
        { TrackerCommand::shakeToZero (false),                   "F0 00 21 42 00 04 10 F7" },
        { TrackerCommand::shakeToZero (true),                    "F0 00 21 42 00 04 18 F7" },
        { TrackerCommand::compassAndCentralPull (false, false),  "F0 00 21 42 00 03 68 F7" },
        { TrackerCommand::compassAndCentralPull (false, true),   "F0 00 21 42 00 03 60 F7" },
        { TrackerCommand::compassAndCentralPull (true, false),   "F0 00 21 42 00 03 78 F7" },
        { TrackerCommand::compassAndCentralPull (true, true),    "F0 00 21 42 00 03 70 F7" },
        { TrackerCommand::calibrateCompass(),                    "F0 00 21 42 00 03 44 F7" },
        { TrackerCommand::centralPullSpeed (7),                  "F0 00 21 42 00 06 07 F7" },
        { TrackerCommand::centralPullSpeed (0x25),               "F0 00 21 42 00 06 05 F7" },
        { TrackerCommand::calibrateGyroscopes(),                 "F0 00 21 42 00 02 3C F7" },
        { TrackerCommand::streamConfiguration (0, false, false), "F0 00 21 42 00 00 18 01 01 03 40 F7" },
        { TrackerCommand::streamConfiguration (1, true, false),  "F0 00 21 42 00 00 08 01 05 03 40 F7" },
        { TrackerCommand::streamConfiguration (2, true, true),   "F0 00 21 42 00 00 28 01 25 03 40 F7" },
        { TrackerCommand::streamConfiguration (2, false, true),  "F0 00 21 42 00 00 28 01 21 03 40 F7" },
        { TrackerCommand::restartIntoBootloader(),               "F0 7E 01 07 03 00 42 49 4E 20 42 4F 4F 54 F7" },
        { TrackerCommand::wipeSettings(),                        "F0 7E 01 07 03 00 42 49 4E 20 57 49 50 45 F7" },
        { FileDump::deviceInfoRequest(),                         "F0 7E 01 07 03 00 54 45 58 54 49 4E 46 4F F7" },
        { FileDump::request ("BIN ", "BOOT"),                    "F0 7E 01 07 03 00 42 49 4E 20 42 4F 4F 54 F7" },
        { FileDump::header ("BIN ", 24560, "IMAGE"),             "F0 7E 01 07 01 00 42 49 4E 20 70 3F 01 00 49 4D 41 47 45 F7" },
        { FileDump::handshake (FileDump::ack, 5),                "F0 7E 00 7F 05 F7" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (test::bytesOf (c.message), hex (c.bytes)) << c.bytes;
}

// The expected side comes from the builder itself, as the table above already fixes the bytes of
// rates 0 and 2: -3 must give rate 0's byte 18, and 9 rate 2's byte 28.
TEST (TrackerCommands, StreamConfigurationRateOutOfRangeTakesTheNearest)
{
    EXPECT_EQ (test::bytesOf (TrackerCommand::streamConfiguration (-3, false, false)),
               test::bytesOf (TrackerCommand::streamConfiguration (0, false, false)));
    EXPECT_EQ (test::bytesOf (TrackerCommand::streamConfiguration (9, false, false)),
               test::bytesOf (TrackerCommand::streamConfiguration (2, false, false)));
}
