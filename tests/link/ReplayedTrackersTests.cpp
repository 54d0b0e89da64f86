#include "LinkFixture.h"

#include "emulator/ReplayedTrackers.h"
#include "midi/Recording.h"
#include "midi/TrackerMessages.h"

namespace
{
    using Replay = test::LinkTest;

    // One sample line with the message's yaw telling which it is.
    std::string sampleLine (double timeMs, const char* serial, int number)
    {
        std::uint8_t bytes[13] { 0xf0, 0x00, 0x21, 0x42, 0x40, 0x00 };
        TrackerProtocol::encodeS14 (0.01f * (float) number, bytes + 6);
        bytes[12] = 0xf7;
        return Recording::formatLine (timeMs, serial, bytes, 13).toStdString() + "\n";
    }
}

// The scanner finds the replayed trackers in the order of their serial numbers; each stays
// silent until it is told to stream, then plays its own samples at their recorded offsets and,
// looping, starts over after the whole recording's length and one spacing.
TEST_F (Replay, EachTrackerPlaysItsSamplesFromItsStreamConfigurationAtTheRecordedOffsetsAndLoops)
{
    const auto text = std::string (Recording::header) + "\n" + sampleLine (100, "300.002", 1) + sampleLine (105, "300.001", 2)
                    + sampleLine (120, "300.002", 3) + sampleLine (125, "300.001", 4) + sampleLine (160, "300.002", 5);
    const auto read = Recording::parse ("r.csv", text.data(), text.size());
    ASSERT_TRUE (read.contents.has_value()) << read.error;

    Emulator::ReplayedTrackers replay (ports, *read.contents, true);
    EXPECT_DOUBLE_EQ (replay.getLoopSeconds(), 0.1);     // 60 ms long, the middle spacing 40 ms
    scanner.addListener (&recorder);
    replay.plug();
    tick (4);
    ASSERT_EQ (recorder.events, (std::vector<std::string> { "+300.001", "+300.002" }));

    // Samples seen, by the millisecond they came in.
    std::vector<std::pair<int, juce::String>> samples;
    const auto run = [&] (int fromMs, int toMs)
    {
        for (int ms = fromMs; ms < toMs; ++ms)
        {
            recorder.messages.clear();
            recorder.messageKeys.clear();
            replay.advance (0.001);
            ports.flush();
            for (size_t i = 0; i < recorder.messages.size(); ++i)
                if (Recording::isSample (recorder.messages[i].getRawData(), recorder.messages[i].getRawDataSize()))
                    samples.emplace_back (ms, recorder.messageKeys[i] + " " + juce::String::toHexString (recorder.messages[i].getRawData() + 6, 2, 0));
        }
    };

    run (0, 500);
    EXPECT_TRUE (samples.empty()) << "a sample before any stream configuration";

    scanner.send ("300.001", TrackerCommand::streamConfiguration (1, false, false));
    run (0, 250);

    const std::vector<std::pair<int, juce::String>> expected {
        { 0, "300.001 0029" }, { 20, "300.001 0052" }, { 100, "300.001 0029" }, { 120, "300.001 0052" }, { 200, "300.001 0029" }, { 220, "300.001 0052" },
    };
    ASSERT_EQ (samples.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_NEAR (samples[i].first, expected[i].first, 1) << i;
        EXPECT_EQ (samples[i].second, expected[i].second) << i;
    }
}
