#include "emulator/EmulatedSources.h"
#include "midi/Recording.h"
#include "session/TrackerSources.h"

#include <gtest/gtest.h>

namespace
{
    struct Told
    {
        juce::StringArray lines;

        TrackerSources::Events events()
        {
            TrackerSources::Events e;
            e.say = [this] (const juce::String& line) { lines.add ("say: " + line); };
            e.complain = [this] (const juce::String& line) { lines.add ("complain: " + line); };
            e.plugged = [this] (const juce::String& serial, bool replayed) { lines.add ((replayed ? "replayed " : "plugged ") + serial); };
            return e;
        }
    };

    juce::StringArray portNames (Midi::MidiPorts& ports)
    {
        juce::StringArray names;
        for (const auto& port : ports.getAvailableInputs())
            names.add (port.name);
        return names;
    }

    // Two trackers' samples 10 ms apart; the last line unfinished when `cut`.
    juce::String recordingText (bool cut)
    {
        juce::String text = juce::String (Recording::header) + "\n";
        const std::uint8_t bytes[] { 0xf0, 0x00, 0x21, 0x42, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xf7 };
        for (int i = 0; i < 4; ++i)
            text << Recording::formatLine (10.0 * i, i % 2 == 0 ? "300.001" : "300.002", bytes, (int) sizeof (bytes)) << "\n";
        return cut ? text + "50.000,300.0" : text;
    }
}

// What cannot be used comes back as the text the programs print, and nothing is made: a
// recording to replay that is missing or not a recording, or one to make that cannot be.
TEST (TrackerSources, ProblemsAreReturnedAsTheirText)
{
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto notARecording = folder.getFile().getChildFile ("notes.txt");
    ASSERT_TRUE (notARecording.replaceWithText ("hello\n"));
    const auto missing = folder.getFile().getChildFile ("missing.csv").getFullPathName();
    const auto recording = folder.getFile().getChildFile ("in.csv");
    ASSERT_TRUE (recording.replaceWithText (recordingText (false)));

    {
        TrackerSources sources ({ .replayName = missing }, {}, Emulator::EmulatedSources::make);
        EXPECT_TRUE (sources.readReplay().startsWith (missing + ":")) << sources.readReplay();
    }
    {
        TrackerSources sources ({ .replayName = notARecording.getFullPathName() }, {}, Emulator::EmulatedSources::make);
        EXPECT_TRUE (sources.readReplay().startsWith (notARecording.getFullPathName() + ":1: ")) << sources.readReplay();
    }
    {
        const auto nowhere = folder.getFile().getChildFile ("no/such/folder.csv").getFullPathName();
        TrackerSources sources ({ .systemPorts = false, .emulated = { { "100.001", {}, {}, {} } }, .recordName = nowhere }, {},
                                Emulator::EmulatedSources::make);
        EXPECT_EQ (sources.open(), "cannot record to " + nowhere + ": No such file or directory");
    }
    {
        // Recording over the file being replayed would destroy it.
        const auto name = recording.getFullPathName();
        const auto before = recording.loadFileAsString();
        TrackerSources sources ({ .replayName = name, .recordName = name }, {}, Emulator::EmulatedSources::make);
        ASSERT_EQ (sources.readReplay(), "");
        EXPECT_EQ (sources.open(), "cannot record to " + name + ": it is the recording being replayed; record to another file");
        EXPECT_EQ (recording.loadFileAsString(), before);
    }
}

// Emulated trackers plug into their own ports, numbered in the description's order, each told
// as it comes; the versions and pose asked for are theirs. They are gone once stopped.
TEST (TrackerSources, EmulatedTrackersPlugInOnTheirOwnPorts)
{
    Told told;
    TrackerSources sources ({ .emulated = { { "100.007", "0.60 (2022-05-01)", {}, TrackerSources::Pose { 0.5f, 0.0f, 0.0f } },
                                            { "100.003", {}, {}, {} } } },
                            told.events(), Emulator::EmulatedSources::make);
    ASSERT_EQ (sources.readReplay(), "");
    ASSERT_EQ (sources.open(), "");
    EXPECT_EQ (sources.getSerials(), juce::StringArray ({ "100.007", "100.003" }));
    EXPECT_TRUE (portNames (sources.getPorts()).isEmpty());

    sources.start();
    EXPECT_EQ (told.lines, juce::StringArray ({ "plugged 100.007", "plugged 100.003" }));
    EXPECT_EQ (portNames (sources.getPorts()), juce::StringArray ({ "Head Tracker 1", "Head Tracker 2" }));
    EXPECT_FALSE (sources.inBootloader (0));
    EXPECT_FALSE (sources.inBootloader (2));

    sources.stop();
    EXPECT_TRUE (portNames (sources.getPorts()).isEmpty());
}

// A replay brings the recording's trackers, by the serial numbers it holds, plugged in before
// the recording made alongside it starts; an unfinished last line is left out and said.
TEST (TrackerSources, AReplayBringsTheRecordingsTrackersAndIsRecordedAgain)
{
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto in = folder.getFile().getChildFile ("in.csv"), out = folder.getFile().getChildFile ("out.csv");
    ASSERT_TRUE (in.replaceWithText (recordingText (true)));

    Told told;
    TrackerSources sources ({ .replayName = in.getFullPathName(), .recordName = out.getFullPathName() }, told.events(),
                            Emulator::EmulatedSources::make);
    ASSERT_EQ (sources.readReplay(), "");
    ASSERT_EQ (told.lines.size(), 1);
    EXPECT_TRUE (told.lines[0].startsWith ("complain: " + in.getFullPathName() + ":6: ")) << told.lines[0];

    ASSERT_EQ (sources.open(), "");
    EXPECT_EQ (sources.getSerials(), juce::StringArray ({ "300.001", "300.002" }));

    told.lines.clear();
    sources.start();
    juce::StringArray expected { "replayed 300.001", "replayed 300.002" };
    expected.add ("say: recording to " + out.getFullPathName());
    EXPECT_EQ (told.lines, expected);
    EXPECT_EQ (portNames (sources.getPorts()), juce::StringArray ({ "Head Tracker 1", "Head Tracker 2" }));

    sources.stop();
    EXPECT_TRUE (portNames (sources.getPorts()).isEmpty());
    EXPECT_TRUE (told.lines[3].startsWith ("say: recording ended: ")) << told.lines.joinIntoString ("\n");
}
