/*
 * Checks the text format of a recording and the recorder that writes it. Messages are built as a
 * device would send them, formatted as lines and parsed again, so that the bytes can be compared
 * from end to end, while the expected degrees and quaternions come from arithmetic of their own.
 * Files that are damaged or cut short are judged by the message they produce and by what is still
 * read. The recorder tests queue samples by hand, write them out with writePending() or stop(),
 * and look at the file and at the two lists of lines the recorder reported.
 */
#include "midi/Recording.h"
#include "midi/SampleRecorder.h"
#include "midi/Tracker.h"
#include "support/Bytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace
{
    using test::Bytes;

    // Frames the values as one SysEx message: six bytes up to the format, two for each value, then
    // F7. Three angles make 13 bytes, a quaternion 15 and a matrix 25.
    Bytes message (std::uint8_t format, std::initializer_list<float> values)
    {
        Bytes m { 0xf0, 0x00, 0x21, 0x42, TrackerProtocol::orientationClass, format };
        for (const float v : values)
        {
            // Two 7-bit bytes reach from -4 to just under 4, so angles in radians up to a half
            // turn (3.14) fit without being clamped.
            std::uint8_t two[2];
            TrackerProtocol::encodeS14 (v, two);
            m.insert (m.end(), two, two + 2);
        }
        m.push_back (0xf7);
        return m;
    }

    // The quaternion of Rz(yaw) Rx(pitch) Ry(roll), worked out apart from the program's matrices.
    std::array<double, 4> quaternionOf (double yaw, double pitch, double roll)
    {
        // Each array is w, x, y, z with half the angle: yaw about z, pitch about x, roll about y.
        const double a[4] { std::cos (yaw / 2), 0, 0, std::sin (yaw / 2) };
        const double b[4] { std::cos (pitch / 2), std::sin (pitch / 2), 0, 0 };
        const double c[4] { std::cos (roll / 2), 0, std::sin (roll / 2), 0 };
        const auto times = [] (const double* p, const double* q) {
            return std::array<double, 4> { p[0] * q[0] - p[1] * q[1] - p[2] * q[2] - p[3] * q[3],
                                           p[0] * q[1] + p[1] * q[0] + p[2] * q[3] - p[3] * q[2],
                                           p[0] * q[2] - p[1] * q[3] + p[2] * q[0] + p[3] * q[1],
                                           p[0] * q[3] + p[1] * q[2] - p[2] * q[1] + p[3] * q[0] };
        };
        // Yaw stands leftmost and roll rightmost, so roll acts first. Another order would describe
        // another pose as soon as two of the angles are not zero.
        const auto ab = times (a, b);
        // The product may come out as q or as -q, which are the same rotation. Turning w positive
        // picks one of them, so that the four columns can be compared one by one.
        auto q = times (ab.data(), c);
        if (q[0] < 0)
            for (auto& v : q)
                v = -v;
        return q;
    }

    Recording::ReadResult parse (const std::string& text)
    {
        // The name given here is what each error begins with, followed by the number of the line,
        // counted from 1 for the header.
        return Recording::parse ("rec.csv", text.data(), text.size());
    }

    // Recording::header has no line end of its own, so one is added here; tests that need CR LF
    // start from the bare constant.
    const std::string header = std::string (Recording::header) + "\n";
    const std::string sampleA = "F00021424000061E04590025F7";         // angles
    const std::string sampleQ = "F000214240010F46022300550279F7";     // quaternion

    // The angle and quaternion columns are fixed text that does not agree with the message: the
    // yaw in sampleA is 06 1E, or 798 / 2048 = 0.39 rad, about 22.3 degrees, and not 1.5. Such
    // lines are still read, so a test must not expect the reader to hold the columns against the
    // bytes.
    std::string line (const std::string& time, const std::string& serial, const std::string& hex = sampleA)
    {
        return time + "," + serial + ",1.5,-2,3,1,0,0,0," + hex + "\n";
    }
}

// Every form a tracker sends is written with its angles and quaternion, and read back to the
// same bytes: what a replay sends is what was recorded.
TEST (Recording, EachFormIsWrittenWithItsAnglesAndQuaternionAndReadBackByteForByte)
{
    // Pitch stays within 90 degrees either way, since only there do a quaternion and a matrix lead
    // back to the same three angles.
    const struct { double yaw, pitch, roll; } poses[] {
        { 0, 0, 0 }, { 90, 0, 0 }, { -30, 10, -5 }, { 170, -60, 45 },
    };

    for (const auto& pose : poses)
    {
        const double y = juce::degreesToRadians (pose.yaw), p = juce::degreesToRadians (pose.pitch), r = juce::degreesToRadians (pose.roll);
        const auto q = quaternionOf (y, p, r);
        // Only the input of the matrix form comes from the program's own Orientation; the
        // quaternion expected of it is still the one worked out above.
        const auto matrix = Orientation::fromAngles ((float) y, (float) p, (float) r);

        const std::pair<const char*, Bytes> forms[] {
            { "angles", message (TrackerProtocol::anglesFormat, { (float) y, (float) p, (float) r }) },
            { "quaternion", message (TrackerProtocol::quaternionFormat, { (float) q[0], (float) q[1], (float) q[2], (float) q[3] }) },
            { "matrix", message (TrackerProtocol::matrixFormat, { matrix.m[0], matrix.m[1], matrix.m[2], matrix.m[3], matrix.m[4],
                                                                  matrix.m[5], matrix.m[6], matrix.m[7], matrix.m[8] }) },
        };

        for (const auto& [form, bytes] : forms)
        {
            SCOPED_TRACE (juce::String (form) + " " + juce::String (pose.yaw) + "," + juce::String (pose.pitch) + "," + juce::String (pose.roll));
            ASSERT_TRUE (Recording::isSample (bytes.data(), (int) bytes.size()));

            // The time is written with three decimals, so 1234.5678 becomes 1234.568, and that
            // rounded value is what reading gives back below.
            const auto text = Recording::formatLine (1234.5678, "100.001", bytes.data(), (int) bytes.size());
            // Ten columns: time, serial number, three angles, four quaternion components and the
            // message in hex. A comma inside any of them would shift the rest.
            const auto columns = juce::StringArray::fromTokens (text, ",", {});
            ASSERT_EQ (columns.size(), 10) << text;
            EXPECT_EQ (columns[0], "1234.568");
            EXPECT_EQ (columns[1], "100.001");

            // Within what 14 bits hold: a twentieth of a degree, a thousandth of a component.
            const double degrees[3] { pose.yaw, pose.pitch, pose.roll };
            // One step of the encoding is 1 / 2048 rad, or 0.028 degrees, so rounding alone can
            // move an angle by 0.014. The other two forms reach the angles through several rounded
            // values, which needs more room.
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR (columns[2 + i].getDoubleValue(), degrees[i], 0.05) << text;
            for (int i = 0; i < 4; ++i)
                EXPECT_NEAR (columns[5 + i].getDoubleValue(), q[(size_t) i], 0.002) << text;

            // formatLine() leaves the line end to its caller. Without the one added here this
            // would test an unfinished last line instead.
            const auto read = parse (header + text.toStdString() + "\n");
            ASSERT_TRUE (read.contents.has_value()) << read.error;
            ASSERT_EQ (read.contents->samples.size(), 1u);
            const auto& sample = read.contents->samples[0];
            // The sample's own size says how many of its bytes count: 13, 15 or 25 depending on
            // the form.
            EXPECT_EQ (Bytes (sample.bytes.data(), sample.bytes.data() + sample.size), bytes);
            EXPECT_DOUBLE_EQ (sample.timeMs, 1234.568);
        }
    }
}

// As a spreadsheet may save it again: a byte order mark in front, lines ended with CR LF.
TEST (Recording, ReadsTrackersInTheOrderTheyFirstAppearAndTextSavedBySpreadsheets)
{
    // B-2 comes twice but is listed once, and samples with the same time follow each other without
    // complaint. Only the header and the last line end with CR LF here, so both line ends also
    // have to work within one file.
    const auto read = parse ("\xef\xbb\xbf" + std::string (Recording::header) + "\r\n" + line ("0", "B-2") + line ("0", "a.1", sampleQ)
                             + line ("20.5", "B-2") + "20.5,x_y,0,0,0,1,0,0,0," + sampleA + "\r\n");
    ASSERT_TRUE (read.contents.has_value()) << read.error;
    EXPECT_EQ (read.contents->serials.joinIntoString (" "), "B-2 a.1 x_y");
    EXPECT_EQ (read.error, "");
}

// Whatever a file holds, the answer is one message naming the first wrong line, and nothing is
// taken from the file.
TEST (Recording, TruncatedGarbledAndHostileFilesAreRefusedNamingTheLine)
{
    std::string seventeen = header;
    for (int i = 1; i <= 17; ++i)
        seventeen += line ("1", "T" + std::to_string (100 + i));

    const struct { std::string text; const char* error; } cases[] {
        { "", "rec.csv:1: not a recording: the file is empty" },
        { "yaw,pitch,roll\n1,2,3\n", "rec.csv:1: not a recording: the first line must be \"time_ms,serial," },
        { "\x89PNG\r\n\x1a\n\0\0\0\rIHDR", "rec.csv:1: not a recording" },
        { header, "rec.csv: no samples" },
        // cut short in the middle of its message or of its columns, and ended all the same
        { header + line ("0", "100.001") + "20.1,100.001,1.5,-2,3,1,0,0,0,F0002142400006\n", "rec.csv:3: bad message 'F0002142400006'; give an orientation sample's bytes" },
        { header + line ("0", "100.001") + "20.1,100.001,1.5\n" + line ("30", "100.001"), "rec.csv:3: 3 columns; a sample has 10" },
        // garbled
        { header + line ("0", "100.001", "F00021424000061G04590025F7"), "rec.csv:2: bad message" },
        { header + line ("0", "100.001", "F00021424000061E04D90025F7"), "rec.csv:2: bad message" },          // a byte above 7F inside
        { header + line ("0", "100.001", "F00021424100061E04590025F7"), "rec.csv:2: bad message" },          // not an orientation sample
        { header + line ("0", "100.001", "F07E00004000061E04590025F7"), "rec.csv:2: bad message" },          // another maker's
        { header + line ("0", "100.001", "F00021424000061E04590025"), "rec.csv:2: bad message" },            // no F7
        { header + line ("0", "100.001", sampleA + "F7"), "rec.csv:2: bad message" },
        { header + line ("0", "100.001") + line ("-1", "100.001"), "rec.csv:3: bad time '-1'; give milliseconds from 0 to 86400000" },
        { header + line ("nan", "100.001"), "rec.csv:2: bad time 'nan'" },
        { header + line ("1e300", "100.001"), "rec.csv:2: bad time '1e300'" },
        { header + line ("0x10", "100.001"), "rec.csv:2: bad time '0x10'" },
        { header + line ("50", "100.001") + line ("49.999", "100.002"), "rec.csv:3: the time '49.999' goes back before the line above's" },
        { header + line ("0", "1"), "rec.csv:2: bad serial number '1'; give 2 to 64 letters, digits, '.', '-' or '_'" },
        { header + line ("0", "10 01"), "rec.csv:2: bad serial number '10 01'" },
        { header + line ("0", std::string (65, 'a')), "rec.csv:2: bad serial number 'aaaa" },
        { header + "0,100.001,1.5,abc,3,1,0,0,0," + sampleA + "\n", "rec.csv:2: bad pitch_deg 'abc'; give a number" },
        { header + line ("0", "100.001") + "\n" + line ("1", "100.001"), "rec.csv:3: an empty line" },
        { header + "0,100.001,1,2,3,1,0,0,0," + sampleA + "," + std::string (300, '9') + "\n", "rec.csv:2: a line of " },
        { seventeen, "rec.csv:18: a tracker more than the 16 a recording may hold" },
    };

    for (const auto& c : cases)
    {
        // Texts longer than the header are shown from just behind it, so a failure displays the
        // line at fault and not the header they share; the cut at 80 keeps the long cases
        // readable.
        SCOPED_TRACE (c.text.substr (header.size() < c.text.size() ? header.size() : 0, 80));
        const auto read = parse (c.text);
        // An error and contents exclude each other: good lines before the wrong one are not handed
        // out either.
        EXPECT_FALSE (read.contents.has_value());
        EXPECT_TRUE (read.error.startsWith (c.error)) << read.error;
        // Errors quote text from the file, so that text must not break the message into two lines
        // or swell it: the line with 300 nines still has to give 200 characters or fewer.
        EXPECT_EQ (read.error.indexOfChar ('\n'), -1) << read.error;
        EXPECT_LE (read.error.length(), 200) << read.error;
    }
}

// Where a recording was cut short (a full disk, a killed program) its last line has no line
// end: that line is left out and said to be, and the samples before it are read. A file cut
// short before any whole sample is still no recording.
TEST (Recording, AnUnfinishedLastLineIsLeftOutAndSaidAndTheSamplesBeforeItAreRead)
{
    const auto two = header + line ("0", "100.001") + line ("10", "100.002");
    const char* const leftOut = "rec.csv:4: an unfinished last line left out (the recording was cut short there)";

    // What decides is whether the last line is whole, not whether it has a line end: the last case
    // counts as a third sample and nothing is said of it. With a line end, the first case would be
    // an error, as in the test above.
    const struct { std::string text; size_t samples; const char* said; } cases[] {
        { two + "20.1,100.001,1.5,-2,3,1,0,0,0,F0002142400006", 2, leftOut },      // in its message
        { two + "20.1,100.0", 2, leftOut },                                        // in its columns
        { two + "2", 2, leftOut },                                                 // in its time, which would go back
        { two + "20,100.001,1.5,-2,3,1,0,0,0," + sampleA, 3, "" },                 // whole, only without its line end
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text.substr (two.size()));
        const auto read = parse (c.text);
        ASSERT_TRUE (read.contents.has_value()) << read.error;
        EXPECT_EQ (read.contents->samples.size(), c.samples);
        // The notice has a field of its own, because error stays empty when contents were read.
        EXPECT_EQ (read.leftOut, c.said);
        EXPECT_EQ (read.error, "");
    }

    EXPECT_TRUE (parse (header + "20.1,100.001,1.5,-2,3,1,0,0,0,F0002142400006").error.startsWith ("rec.csv:2: bad message"));
    EXPECT_TRUE (parse ("time_ms,serial,yaw").error.startsWith ("rec.csv:1: not a recording"));
}

//==============================================================================
namespace
{
    // Collects what a recorder reports: ordinary notices in said, failures in complained. Both
    // callbacks hold a pointer to the fixture, so a recorder must be gone before the fixture is;
    // as a local of the test body it is.
    struct SampleRecording : ::testing::Test
    {
        std::unique_ptr<Midi::SampleRecorder> make (const juce::File& target)
        {
            // The file name doubles as the name shown in messages, which is why a recorder on
            // /dev/full calls itself "full".
            return std::make_unique<Midi::SampleRecorder> (target, target.getFileName(),
                                                           [this] (const juce::String& l) { said.add (l); },
                                                           [this] (const juce::String& l) { complained.add (l); });
        }

        juce::TemporaryFile file { ".csv" };
        juce::StringArray said, complained;
    };
}

// The writer is driven by hand here: what the queue holds is what it last took.
TEST_F (SampleRecording, KeepsOnlySamplesWithTheirSerialMadeHarmlessAndCountsWhatAFullQueueDrops)
{
    auto recorder = make (file.getFile());
    ASSERT_EQ (recorder->getError(), "");
    const auto angles = test::hex (sampleA);
    // A message of another class than the orientation samples. It must be passed over without
    // counting as written or as dropped.
    const auto raw = test::hex ("F0 00 21 42 41 00 00 00 00 00 00 00 00 00 00 00 F7");

    // Not started: nothing is taken.
    recorder->sampleArrived ("100.001", angles.data(), (int) angles.size(), 0);
    // Samples that arrive before start() are not kept for later either: they appear in neither
    // count at the end.
    recorder->writePending();
    EXPECT_EQ (recorder->samplesWritten(), 0u);

    // A serial number that would break the line and forge a column.
    recorder->start (false);
    // The comma and the line break each become an underscore, giving 1_2_3, which also meets the
    // rule for serial numbers when the file is read back.
    recorder->sampleArrived ("1,2\n3", angles.data(), (int) angles.size(), 0);
    recorder->sampleArrived ("100.001", raw.data(), (int) raw.size(), 0);

    // Nothing is written out during this loop, so the queue fills. One sample is in it already, so
    // queueCapacity + 11 samples arrive in all and the last 11 find no room.
    for (size_t i = 0; i < Midi::SampleRecorder::queueCapacity + 10; ++i)
        recorder->sampleArrived ("100.002", angles.data(), (int) angles.size(), 0);
    // stop() writes what is still queued before it ends the recording, so no writePending() is
    // needed, and the file is complete for the checks below.
    recorder->stop();

    EXPECT_EQ (recorder->samplesWritten(), Midi::SampleRecorder::queueCapacity);
    EXPECT_EQ (recorder->samplesDropped(), 11u);

    juce::StringArray lines;
    lines.addLines (file.getFile().loadFileAsString());
    lines.removeEmptyStrings();
    // One line more than the samples, for the header. Blank lines are removed first, but one
    // between samples would still fail below, where the reader refuses it.
    EXPECT_EQ (lines.size(), (int) recorder->samplesWritten() + 1);
    EXPECT_EQ (lines[0], Recording::header);
    EXPECT_TRUE (lines[1].contains (",1_2_3,")) << lines[1];

    const auto read = Recording::read (file.getFile(), "rec.csv");
    ASSERT_TRUE (read.contents.has_value()) << read.error;
    EXPECT_EQ (read.contents->serials.joinIntoString (" "), "1_2_3 100.002");

    // The closing notice carries both counts, so a user learns of dropped samples without opening
    // the file.
    EXPECT_TRUE (said.contains ("recording ended: " + juce::String (recorder->samplesWritten()) + " samples in " + file.getFile().getFileName()
                                + ", " + juce::String (recorder->samplesDropped()) + " dropped as the writing fell behind")) << said.joinIntoString ("\n");
}

TEST_F (SampleRecording, AWriteErrorEndsTheRecordingWithItsReasonAndTakesNoMore)
{
    // On Linux /dev/full can be opened, but writing to it fails as on a full disk. So getError()
    // is still empty here and the failure shows only once something is written.
    auto recorder = make (juce::File ("/dev/full"));
    ASSERT_EQ (recorder->getError(), "");
    recorder->start (false);

    const auto angles = test::hex (sampleA);
    recorder->sampleArrived ("100.001", angles.data(), (int) angles.size(), 0);
    // The failed write ends the recording by itself, before stop() is called.
    recorder->writePending();

    EXPECT_FALSE (recorder->isRecording());
    EXPECT_EQ (complained.joinIntoString ("\n"), "recording ended: full: No space left on device; bridging goes on without it");

    // Neither this sample nor the stop() after it may add a line: the notice from start() remains
    // the only one in said.
    recorder->sampleArrived ("100.001", angles.data(), (int) angles.size(), 0);
    recorder->stop();
    EXPECT_EQ (said.joinIntoString ("\n"), "recording to full") << "no closing count after the error";

    // Nothing but its first line was due, and even that never reached the file.
    said.clear();
    // Both lists are emptied so that they hold only what the second recorder reports.
    complained.clear();
    auto unwritten = make (juce::File ("/dev/full"));
    unwritten->start (false);
    unwritten->stop();
    EXPECT_EQ (complained.joinIntoString ("\n"), "recording ended: full: No space left on device; bridging goes on without it");
    EXPECT_EQ (said.joinIntoString ("\n"), "recording to full");

    // A folder that is missing is found out on construction and told through getError(), without
    // start() being called; the folder is not created.
    const auto missing = make (juce::File ("/nonexistent/folder/rec.csv"));
    EXPECT_EQ (missing->getError(), "rec.csv: No such file or directory");
}

// The recording being replayed is never the one written, whatever it is called; a file that is
// replaced is named at the start, as it will be lost.
TEST_F (SampleRecording, RefusesTheFileBeingReplayedAndNamesTheFileItReplaces)
{
    const auto replayed = file.getFile();
    const auto text = header + line ("0", "100.001");
    // Plain "\n" is asked for because JUCE would otherwise write CR LF, and the file could no
    // longer be compared with text character by character.
    ASSERT_TRUE (replayed.replaceWithText (text, false, false, "\n"));

    // The same name, and a second name of the same file.
    const auto secondName = replayed.getSiblingFile ("second-" + replayed.getFileName());
    // A hard link has a path of its own but leads to the same file, so comparing paths would not
    // reveal that both are one.
    std::filesystem::create_hard_link (replayed.getFullPathName().toStdString(), secondName.getFullPathName().toStdString());

    for (const auto& target : { replayed, secondName })
    {
        SCOPED_TRACE (target.getFullPathName());
        // Construction alone has to refuse, before the target is opened for writing, as that would
        // empty the recording being replayed; the comparison with text shows it untouched.
        const Midi::SampleRecorder recorder (target, "rec.csv", {}, {}, replayed);
        EXPECT_EQ (recorder.getError(), "rec.csv: it is the recording being replayed; record to another file");
        EXPECT_EQ (replayed.loadFileAsString().toStdString(), text);
    }
    // The temporary file removes only its own path, so the second name has to be deleted here.
    secondName.deleteFile();

    // Another file: written, and said to be replaced.
    const juce::TemporaryFile other (".csv");
    ASSERT_TRUE (other.getFile().replaceWithText ("earlier"));
    // The replayed file is passed again, to show that it rules out only itself and not other
    // targets.
    auto recorder = std::make_unique<Midi::SampleRecorder> (other.getFile(), "other.csv", [this] (const juce::String& l) { said.add (l); },
                                                            [this] (const juce::String& l) { complained.add (l); }, replayed);
    ASSERT_EQ (recorder->getError(), "");
    recorder->start (false);
    recorder->stop();
    EXPECT_EQ (said[0], "recording to other.csv, replacing the existing file " + other.getFile().getFullPathName());
    // The earlier text is gone, and a recording stopped without a sample still has its header
    // line.
    EXPECT_EQ (other.getFile().loadFileAsString(), juce::String (Recording::header) + "\n");

    // A new file: nothing to replace.
    const auto fresh = other.getFile().getSiblingFile ("fresh-" + other.getFile().getFileName());
    said.clear();
    // The recorder is a temporary and is destroyed at the end of this statement, before the file
    // is deleted. The notice from start() is the first line in said, whatever ending the recording
    // adds after it.
    make (fresh)->start (false);
    EXPECT_EQ (said[0], "recording to " + fresh.getFileName());
    fresh.deleteFile();
}
