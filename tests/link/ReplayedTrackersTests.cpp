#include "LinkFixture.h"

#include "emulator/ReplayedTrackers.h"
#include "midi/Recording.h"
#include "midi/TrackerMessages.h"
#include "support/Polling.h"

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

    // The number sampleLine() put in a sample.
    int numberOf (const juce::MidiMessage& m)
    {
        return juce::roundToInt (TrackerProtocol::decodeS14 (m.getRawData()[6], m.getRawData()[7]) * 100.0f);
    }

    // `count` samples of one tracker, all at the same time: no tracker streams like that. Their
    // numbers tell them apart up to 399.
    Recording::Contents burst (int count)
    {
        auto text = std::string (Recording::header) + "\n";
        for (int i = 0; i < count; ++i)
            text += sampleLine (0, "300.001", i);
        auto read = Recording::parse ("burst.csv", text.data(), text.size());
        return std::move (*read.contents);
    }

    // Replays of one tracker that are found by the scanner and told to stream.
    struct PacedReplay : test::LinkTest
    {
        Midi::TrackerConnection connection { scanner };

        void startStreaming (Emulator::ReplayedTrackers& replay)
        {
            scanner.addListener (&recorder);
            replay.plug();
            tick (4);
            connection.sendStreamConfiguration ("300.001", 2, false, false);
        }

        // The numbers of the samples that a step of this length sent.
        std::vector<int> step (Emulator::ReplayedTrackers& replay, double seconds)
        {
            recorder.messages.clear();
            replay.advance (seconds);
            ports.flush();
            std::vector<int> numbers;
            for (const auto& m : recorder.messages)
                if (Recording::isSample (m.getRawData(), m.getRawDataSize()))
                    numbers.push_back (numberOf (m));
            return numbers;
        }
    };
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
    Midi::TrackerConnection connection (scanner);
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

    connection.sendStreamConfiguration ("300.001", 1, false, false);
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

// A file of samples all at one time (or far faster than any tracker streams) goes out as a
// stream: one sample a step at most, minSpacing apart, a few at once after a pause, and every
// one of them in its order.
TEST_F (PacedReplay, ABurstLeavesAsAStreamAndWholeAfterAPause)
{
    const int count = 300;
    Emulator::ReplayedTrackers replay (ports, burst (count), false);
    startStreaming (replay);

    std::vector<int> sent;
    for (int ms = 0; ms < 1000; ++ms)
    {
        const auto numbers = step (replay, 0.001);
        ASSERT_LE (numbers.size(), 1u) << "at " << ms << " ms";
        sent.insert (sent.end(), numbers.begin(), numbers.end());
    }
    const double perSecond = 1.0 / Emulator::ReplayedTrackers::minSpacing;
    EXPECT_NEAR ((double) sent.size(), perSecond, 1.0);

    // The thread held up for ten seconds: it catches up at the same pace.
    const auto afterPause = step (replay, 10.0);
    EXPECT_GE (afterPause.size(), 1u);
    EXPECT_LE (afterPause.size(), (size_t) Emulator::ReplayedTrackers::maxCatchUp);
    sent.insert (sent.end(), afterPause.begin(), afterPause.end());

    for (int steps = 0; steps < 10 * count && sent.size() < (size_t) count; ++steps)
    {
        const auto numbers = step (replay, 0.001);
        ASSERT_LE (numbers.size(), 1u);
        sent.insert (sent.end(), numbers.begin(), numbers.end());
    }
    EXPECT_LT (replay.advance (0.0), 0.0) << "the replay goes on after its last sample";

    ASSERT_EQ (sent.size(), (size_t) count);
    for (int i = 0; i < count; ++i)
        ASSERT_EQ (sent[(size_t) i], i);
    EXPECT_EQ (replay.droppedMessages(), 0);
    EXPECT_TRUE (replay.takeNotices().isEmpty());
}

// A loop whose passes take longer to send than the loop is long: a pass that came due while an
// earlier one was still being sent is skipped and counted, never sent in a batch, and the
// count is told once.
TEST_F (PacedReplay, ALoopPassThatCameDueMeanwhileIsSkippedAndTold)
{
    Emulator::ReplayedTrackers replay (ports, burst (10), true);
    ASSERT_DOUBLE_EQ (replay.getLoopSeconds(), 0.02);
    startStreaming (replay);

    std::vector<int> sent;
    for (int ms = 0; ms < 500; ++ms)
    {
        const auto numbers = step (replay, 0.001);
        ASSERT_LE (numbers.size(), 1u) << "at " << ms << " ms";
        sent.insert (sent.end(), numbers.begin(), numbers.end());
    }

    // Whole passes, one after the other, at the paced spacing.
    EXPECT_NEAR ((double) sent.size(), 0.5 / Emulator::ReplayedTrackers::minSpacing, 1.0);
    for (size_t i = 0; i < sent.size(); ++i)
        ASSERT_EQ (sent[i], (int) (i % 10)) << i;

    const auto skipped = replay.skippedPasses();
    EXPECT_GT (skipped, 0u);
    EXPECT_EQ (replay.takeNotices(), juce::StringArray ("replay: " + juce::String (skipped)
                                                        + " passes of the loop skipped, as they came due while an earlier pass was still being sent"));
    EXPECT_TRUE (replay.takeNotices().isEmpty());
}

// What the ports drop while the program falls behind is told, by stop() too.
TEST (ReplayedTrackers, MessagesThePortsDropAreCountedAndTold)
{
    Emulator::VirtualMidiPorts ports (Emulator::VirtualMidiPorts::Delivery::threaded);
    const int count = (int) Emulator::VirtualMidiPorts::bufferCapacity + 50;
    Emulator::ReplayedTrackers replay (ports, burst (count), false);
    juce::StringArray told;
    replay.onNotice = [&told] (const juce::String& line) { told.add (line); };
    replay.plug();

    // A program that takes the first sample and then stops taking any.
    struct Stuck : Midi::MidiPortCallback
    {
        std::atomic<bool> inside { false }, release { false };
        void handleIncomingMidiMessage (Midi::MidiInputPort*, const juce::MidiMessage&) override
        {
            inside = true;
            test::pollUntil ([this] { return release.load(); }, 60000);
        }
    } stuck;

    ASSERT_EQ (ports.getAvailableInputs().size(), 1);
    auto input = ports.openInput (ports.getAvailableInputs()[0].identifier, &stuck);
    input->start();
    ports.openOutput (ports.getAvailableOutputs()[0].identifier)->sendMessageNow (TrackerCommand::streamConfiguration (2, false, false));

    replay.advance (0.0);
    ASSERT_TRUE (test::pollUntil ([&] { return stuck.inside.load(); })) << "the first sample was never delivered";
    for (int i = 1; i < count; ++i)
        replay.advance (Emulator::ReplayedTrackers::minSpacing);

    stuck.release = true;
    ports.flush();
    EXPECT_EQ (replay.droppedMessages(), count - 1 - (long) Emulator::VirtualMidiPorts::bufferCapacity);

    replay.stop();
    EXPECT_EQ (told, juce::StringArray ("replay: " + juce::String (replay.droppedMessages())
                                        + " messages dropped by the emulated MIDI ports, as their buffer was full"));
    input.reset();
}
