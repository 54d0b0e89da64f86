/*
 * Checks how the windowless bridge's arguments become settings, in three stages that the program
 * can run one after another: HeadlessOptions::parse turns the arguments into options or a one-line
 * problem, checkProfile holds the profile asked for against the names on offer, and
 * describeSources says which trackers the options bring. The tests share no state. Each stage's
 * result is flattened to one string, so a table row or a single expectation states the whole
 * outcome, and a failure prints everything that differs.
 */
#include "headless/HeadlessOptions.h"
#include "session/CommandLine.h"

#include <gtest/gtest.h>

namespace
{
    // The options in one line, so that a table row states all of them at once.
    juce::String summary (const HeadlessOptions& o)
    {
        // The pose is kept in radians though it is given in degrees. Rounding hides the float
        // error of the way there and back, so 30 reads as 30 again; it would also hide a fraction,
        // as 30.4 reads as 30 too.
        const auto degrees = [] (float radians) { return juce::String (juce::roundToInt (juce::radiansToDegrees (radians))); };
        // The dash stands for an option that was not given, which keeps it apart from an empty
        // value: "--profile=" gives "profile=" where no --profile gives "profile=-". The two file
        // names have no such mark and are simply blank when unset.
        return "profile=" + o.profile.value_or ("-") + " rate=" + (o.rateChoice ? juce::String (*o.rateChoice) : "-")
             + " list=" + juce::String ((int) o.listProfiles) + " help=" + juce::String ((int) o.help)
             + " version=" + juce::String ((int) o.version) + " status=" + juce::String (o.statusSeconds)
             + " simulate=" + juce::String (o.simulate)
             + " pose=" + (o.pose ? degrees (o.pose->yaw) + "," + degrees (o.pose->pitch) + "," + degrees (o.pose->roll) : "-")
             + " record=" + o.recordName + " replay=" + o.replayName + " loop=" + juce::String ((int) o.loop);
    }

    // Both outcomes of a parse come back as text, so one table can hold good and bad arguments.
    // The "error: " prefix keeps them apart, since a summary starts with "profile=".
    juce::String parsed (const juce::StringArray& args)
    {
        // The arguments go in without the program's name: the first element is already an option.
        const auto result = HeadlessOptions::parse (args);
        if (const auto* problem = std::get_if<juce::String> (&result))
            return "error: " + *problem;
        return summary (std::get<HeadlessOptions> (result));
    }

    // Rows build their expected line by replacing parts of this one, so whatever a row does not
    // replace is checked to be at its default. A replacement whose text is not found changes
    // nothing, so a label or order altered in summary() has to be altered here and in the rows as
    // well.
    const juce::String none = "profile=- rate=- list=0 help=0 version=0 status=0 simulate=0 pose=- record= replay= loop=0";
    const juce::String optionList = "the options are --profile, --rate, --list-profiles, --config, --status, --simulate, --pose, "
                                    "--record, --replay, --loop, --help and --version";
}

// Arguments to options, or to the one line that says what is wrong: values in either form,
// numbers taken only whole and in range, and options that make sense only together.
TEST (HeadlessOptions, ArgumentsGiveOptionsOrTheProblem)
{
    // Rates are held as a position in 25, 50, 100: "25" gives 0 and "100" gives 2. The limits are
    // tried from both sides, with 86400 taken and 86400.5 refused, 16 trackers taken and 17
    // refused. 4294967297 is 2^32 + 1, which cut to 32 bits would pass as 1 tracker. Blanks are
    // allowed around the numbers of a pose but not before a --status value. An empty value is a
    // value: it is taken for --profile, refused for --record, and is still too much for --loop.
    const struct { juce::StringArray args; juce::String expected; } cases[] {
        { {}, none },
        { { "--profile", "Ambi Head HD", "--rate", "100" }, none.replace ("profile=-", "profile=Ambi Head HD").replace ("rate=-", "rate=2") },
        { { "--profile=Disabled", "--rate=25" }, none.replace ("profile=-", "profile=Disabled").replace ("rate=-", "rate=0") },
        { { "--profile=" }, none.replace ("profile=-", "profile=") },
        { { "-h", "--version", "--list-profiles" }, none.replace ("list=0 help=0 version=0", "list=1 help=1 version=1") },
        { { "--status", "0.25" }, none.replace ("status=0", "status=0.25") },
        { { "--status=86400" }, none.replace ("status=0", "status=86400") },
        { { "--simulate", "16", "--pose", " 30, -10 ,0" }, none.replace ("simulate=0 pose=-", "simulate=16 pose=30,-10,0") },
        { { "--simulate=1", "--pose=-180,180,0" }, none.replace ("simulate=0 pose=-", "simulate=1 pose=-180,180,0") },
        { { "--replay", "in.csv", "--loop", "--record=out.csv" }, none.replace ("record= replay= loop=0", "record=out.csv replay=in.csv loop=1") },

        { { "--rate" }, "error: --rate needs a value (see --help)" },
        { { "--help=yes" }, "error: --help takes no value (see --help)" },
        { { "--loop=" }, "error: --loop takes no value (see --help)" },
        { { "--frobnicate" }, "error: unknown option '--frobnicate'; " + optionList },
        { { "--frobnicate=1" }, "error: unknown option '--frobnicate'; " + optionList },
        { { "-x" }, "error: unknown option '-x'; " + optionList },
        { { "stray" }, "error: unexpected argument 'stray'; " + optionList },
        // The first problem on the line is the one said.
        { { "--rate", "30", "--frobnicate" }, "error: bad rate '30'; the rates are 25, 50 and 100" },
        { { "--rate", "50Hz" }, "error: bad rate '50Hz'; the rates are 25, 50 and 100" },
        { { "--status", "0" }, "error: bad --status '0'; give a number of seconds above 0" },
        { { "--status", "86400.5" }, "error: bad --status '86400.5'; give a number of seconds above 0" },
        { { "--status=nan" }, "error: bad --status 'nan'; give a number of seconds above 0" },
        { { "--status", " 1" }, "error: bad --status ' 1'; give a number of seconds above 0" },
        { { "--status", "1.2.3" }, "error: bad --status '1.2.3'; give a number of seconds above 0" },
        { { "--simulate", "0" }, "error: bad --simulate '0'; give a number of trackers from 1 to 16" },
        { { "--simulate", "17" }, "error: bad --simulate '17'; give a number of trackers from 1 to 16" },
        { { "--simulate", "+2" }, "error: bad --simulate '+2'; give a number of trackers from 1 to 16" },
        { { "--simulate", "2.0" }, "error: bad --simulate '2.0'; give a number of trackers from 1 to 16" },
        { { "--simulate", "4294967297" }, "error: bad --simulate '4294967297'; give a number of trackers from 1 to 16" },
        { { "--simulate", "1", "--pose", "30,10" }, "error: bad --pose '30,10'; give YAW,PITCH,ROLL in degrees from -180 to 180, such as 30,-10,0" },
        { { "--simulate", "1", "--pose", "0,0,180.5" }, "error: bad --pose '0,0,180.5'; give YAW,PITCH,ROLL in degrees from -180 to 180, such as 30,-10,0" },
        { { "--simulate", "1", "--pose", "0,nan,0" }, "error: bad --pose '0,nan,0'; give YAW,PITCH,ROLL in degrees from -180 to 180, such as 30,-10,0" },
        { { "--record=" }, "error: --record needs a file name" },
        { { "--replay", "" }, "error: --replay needs a file name" },
        { { "--pose", "0,0,0" }, "error: --pose holds emulated heads only; use it with --simulate N" },
        { { "--replay", "in.csv", "--simulate", "2" }, "error: --replay and --simulate both bring emulated trackers; give one of them" },
        { { "--loop" }, "error: --loop repeats a replay; use it with --replay FILE" },
        { { "--config", "" }, "error: no folder '' for --config; give an existing folder" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" | "));
        EXPECT_EQ (parsed (c.args), c.expected);
    }
}

// --config names a folder from the working folder, which must be there.
TEST (HeadlessOptions, ConfigFolderMustExist)
{
    // TemporaryFile only picks an unused name, so the folder has to be made before --config can
    // find it.
    const juce::TemporaryFile temporary;
    const auto folder = temporary.getFile();
    ASSERT_TRUE (folder.createDirectory());

    const auto result = HeadlessOptions::parse ({ "--config", folder.getFullPathName() });
    // Stops the test here on a problem, as std::get on the next line would throw if the result
    // held the text instead.
    ASSERT_TRUE (std::holds_alternative<HeadlessOptions> (result));
    EXPECT_EQ (std::get<HeadlessOptions> (result).folder, folder);

    // The parent was made just now and is empty, so this child cannot exist, and only the last
    // part of the path is at fault.
    const auto missing = folder.getChildFile ("missing").getFullPathName();
    EXPECT_EQ (parsed ({ "--config", missing }), "error: no folder '" + missing + "' for --config; give an existing folder");
    EXPECT_TRUE (folder.deleteRecursively());
}

// A profile that is not in the file is refused, with up to three of the nearest names: slips of
// case or letters, the name's first words, or a part of it.
TEST (HeadlessOptions, UnknownProfileSuggestsTheNearestNames)
{
    // "Disabled" is not among these names, yet the rows below expect it to be accepted and even
    // suggested, so checkProfile has to know it by itself.
    const juce::StringArray names { "Quaternion (composite)", "dearVR", "SPAT Revolution", "Spatial Audio Designer", "SPARTA", "a1Rotate" };
    // Sets the profile directly instead of through parse(), so that only the check is tried. An
    // empty answer means that the profile can be used.
    const auto problem = [&names] (const juce::String& profile)
    {
        HeadlessOptions options;
        options.profile = profile;
        return options.checkProfile (names);
    };

    const juce::String listThem = " (--list-profiles lists them all)";
    // Only the exact spelling passes: "dearvr" is refused although it differs in case alone.
    // "spat" brings the full three suggestions, in the order of the list, and "zzzzzzzz" is near
    // nothing, so the question is left out. The last row expects control characters spelt out as
    // text, the escape character as the four characters \x1b, so that a name echoed to a terminal
    // cannot act on it.
    const struct { juce::String profile, expected; } cases[] {
        { "dearVR", "" },
        { "Disabled", "" },
        { "dearvr", "unknown profile \"dearvr\"; did you mean \"dearVR\"?" + listThem },
        { "Quaternoin", "unknown profile \"Quaternoin\"; did you mean \"Quaternion (composite)\"?" + listThem },
        { "spat", "unknown profile \"spat\"; did you mean \"SPAT Revolution\" or \"Spatial Audio Designer\" or \"SPARTA\"?" + listThem },
        { "disabeld", "unknown profile \"disabeld\"; did you mean \"Disabled\"?" + listThem },
        { "Revolution", "unknown profile \"Revolution\"; did you mean \"SPAT Revolution\"?" + listThem },
        { "zzzzzzzz", "unknown profile \"zzzzzzzz\"" + listThem },
        { "\x1b]0;x\x07", "unknown profile \"\\x1b]0;x\\x07\"" + listThem },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.profile);
        EXPECT_EQ (problem (c.profile), c.expected);
    }

    // With no profile asked for there is nothing to refuse.
    EXPECT_EQ (HeadlessOptions().checkProfile (names), "");
}

// What the options ask for becomes the trackers' sources: the system's ports, or numbered
// emulated trackers holding the pose, or a replay; a recording with any of them.
TEST (HeadlessOptions, DescribeTheTrackerSources)
{
    const auto describe = [] (const juce::StringArray& args)
    {
        // Takes only arguments that parse: std::get throws if the result is a problem.
        const auto options = std::get<HeadlessOptions> (HeadlessOptions::parse (args));
        const auto d = options.describeSources();
        juce::StringArray emulated;
        for (const auto& t : d.emulated)
            emulated.add (t.serial + (t.heldPose ? " held" : ""));
        return juce::String (d.systemPorts ? "system" : "own") + " [" + emulated.joinIntoString (" ") + "] replay=" + d.replayName
             + (d.loop ? " loop" : "") + " record=" + d.recordName;
    };

    EXPECT_EQ (describe ({}), "system [] replay= record=");
    // Recording alone leaves the trackers coming from the system's ports.
    EXPECT_EQ (describe ({ "--record", "r.csv" }), "system [] replay= record=r.csv");
    EXPECT_EQ (describe ({ "--simulate", "3", "--pose", "1,2,3" }), "own [100.001 held 100.002 held 100.003 held] replay= record=");
    // The emulated list stays empty for a replay, because its trackers are known only from the
    // recording, which the description merely names.
    EXPECT_EQ (describe ({ "--replay", "in.csv", "--loop", "--record", "out.csv" }), "own [] replay=in.csv loop record=out.csv");
}
