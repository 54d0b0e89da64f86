/*
 * Checks the way from profile text to a finished ProfileSet, and what a load does on disk.
 * parseProfiles works on text alone and gives profiles, settings and errors, with lines counted
 * from 0. loadProfileFile adds the files: it writes the default where the profile file is missing
 * or blank, falls back to the built-in profiles if that fails, and writes or deletes the errors
 * file to match the result. Tests of the disk side use temporary folders, and the order of loads
 * within a test matters, as each one finds the files the last one left. Error sentences are
 * compared word for word.
 */
#include "osc/ProfileFile.h"
#include "support/TempHome.h"
#include "settings/AppSettings.h"
#include "osc/BuiltInProfiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    // The default file, line by line, as a user would read it.
    const char* const defaultLines[] {
        "# This file may be edited to customise Vantorel. If your attempts to do so",
        "# go really wrong, just delete it and it will regenerate.",
        "# ",
        "# Send a feature or bug request to support@vantorel.example.org if you can't do what",
        "# you expect to, or if you have a new app you'd like Vantorel users to have",
        "# in their default profile list.",
        "# ",
        "",
        "# -----------------------------------------------------------------------------",
        "# rx=[port number] goes here to tell Vantorel which port to open for",
        "# incoming data, where it can listen for /zero messages to reset the alignment",
        "# remotely. You can delete or comment out this line if you don't intend to use",
        "# that feature.",
        "# ",
        "rx=9010",
        "",
        "# -----------------------------------------------------------------------------",
        "# raw=[ip and port] will send raw sensor data via OSC to a nominated port.",
        "# The namespace is /raw/near/acc, /raw/near/gyro, /raw/mid/acc, /raw/mid/mag,",
        "# /raw/far/acc, and /raw/far/gyro with the serial number and then x,y,z floats.",
        "# Units are g (accelerometer), degrees/sec (gyroscope), and gauss (magnetometer).",
        "# Data is exactly as it comes from the sensors: there's no attempt to rotate it",
        "# to a common frame or apply calibration.",
        "# ",
        "#raw=local 9900",
        "",
        "# -----------------------------------------------------------------------------",
        "# force [serial number] [IP and port] declarations, if you need them, go here.",
        "# ",
        "# In a multi-head tracker setup, each new head tracker will be given the next",
        "# available port above the one that's in use. If the default port in a profile",
        "# is already taken, [port+1] will be used, then [port+2], etc.",
        "# ",
        "# But, for fixed or fairly complicated installations, you might choose instead",
        "# to bind a head tracker to a specific port forever. So, affiliations placed",
        "# here will completely override the port settings in the profile.",
        "# ",
        "# For example, you could uncomment the following:",
        "# force 100.414 local 8001",
        "# ",
        "",
        "# -----------------------------------------------------------------------------",
        "# Profiles go here",
        "# See vantorel-profiles(5) (man 5 vantorel-profiles) for more info.",
        "# ",
        "", "Quaternion (composite)", "/quaternion", "qw,qx,qy,qz", "local 8000",
        "", "Yaw/Pitch/Roll (learnable)", "/[yaw,pitch,roll]", "yaw:0,pitch:0,roll:0", "local 8000",
        "", "a1Rotate", "/[yaw,pitch,roll]", "-yaw,pitch,roll", "local 9001",
        "", "Ambi Head HD", "/[yaw,pitch,roll]", "-yaw:0,pitch:0,-roll:0", "local 4040",
        "", "APL Virtuoso", "/Virtuoso/quat", "qw,qy,-qx,qz", "local 8000",
        "", "Audio Brewers", "/[yaw,pitch,roll]", "yaw:0,pitch:0,roll:0", "local 8585",
        "", "DaVinci Resolve", "/ypr", "yaw,pitch,roll", "local 8000",
        "", "dearVR", "/ypr", "yaw,pitch,roll", "local 7001",
        "", "Dolby Atmos Renderer", "/ypr", "yaw,pitch,roll", "local 8000",
        "", "EAR Production Suite (EBU)", "/ypr", "-yaw,-pitch,roll", "local 8000",
        "", "Genelec Aural ID", "/[euler_x,euler_y,euler_z]", "-pitch__,yaw,-roll", "local 5005",
        "", "IEM Scene Rotator quaternion", "/SceneRotator/[qw,qx,qy,qz]", "qw,-qy,qx,-qz", "local 9000",
        "", "# Set its rotation sequence to Yaw->Pitch->Roll; the quaternion one needs none.",
            "IEM Scene Rotator YPR", "/SceneRotator/[yaw,pitch,roll]", "yaw,pitch,-roll", "local 9000",
        "", "Mach1 (M1-Monitor)", "/orientation", "yaw,pitch,roll", "local 9898",
        "", "Mach1 (M1-VideoPlayer)", "/orientation", "-yaw,pitch,roll:0", "local 9902",
        "", "Nuendo (HeadPose, 25Hz)", "/head_pose", "0,0,0,0,-pitch,-yaw,-roll", "local 7000",
        "", "SPARTA", "/ypr", "-yaw,-pitch,roll", "local 9000",
        "", "SPAT Revolution", "/room/1/ypr", "yaw,pitch,roll", "local 8000",
        "", "Spatial Audio Designer", "/yaw", "yaw:0", "local 7000",
    };

    // Ends every line with CR LF, the last included, so the parser sees one more, empty line at
    // the end. Texts without a final line end are spelled out in the tests.
    juce::String joinWithCrLf (std::initializer_list<const char*> lines)
    {
        juce::String text;
        for (auto* line : lines)
            text << line << "\r\n";
        return text;
    }

    // What a load gave, in a few words: the profiles, the listening port and the errors.
    juce::String summary (const ProfileSet& set)
    {
        return juce::String ((int) set.profiles.size()) + " profiles, rx " + juce::String (set.rxPort)
             + (set.errors.isEmpty() ? juce::String() : "; " + set.errors.joinIntoString (" | "));
    }

    // The load as a child process may write no byte at all (as on a full disk, and root is held
    // to it as well): its summary.
    juce::String summaryOfLoadWithoutSpace (const juce::File& file, const juce::File& errors)
    {
        // The child has its own copy of the memory, so its summary has to travel through a pipe.
        // The file size limit set below holds for regular files and leaves pipes alone.
        int out[2];
        if (::pipe (out) != 0)
            return "no pipe";

        // The limit is set in a child because it lowers the hard limit too, which an ordinary
        // process cannot raise again; set here, it would stop the tests that follow from writing
        // files.
        const pid_t child = ::fork();
        if (child == 0)
        {
            ::close (out[0]);
            ::signal (SIGXFSZ, SIG_IGN);
            // With SIGXFSZ ignored above, a write beyond the limit fails with "File too large" and
            // does not end the process.
            const rlimit none { 0, 0 };
            ::setrlimit (RLIMIT_FSIZE, &none);

            const auto text = summary (loadProfileFile (file, errors));
            // A failed write needs no handling, as the parent then compares an incomplete text.
            // The child leaves through _exit, so that exit handlers and unflushed output inherited
            // from the test program do not run a second time.
            [[maybe_unused]] const auto written = ::write (out[1], text.toRawUTF8(), text.getNumBytesAsUTF8());
            ::_exit (0);
        }

        ::close (out[1]);
        // This process has closed its own write end above. While that stayed open, read would wait
        // for more and never return 0, even with the child gone.
        std::string text;
        char chunk[4096];
        for (ssize_t n; (n = ::read (out[0], chunk, sizeof chunk)) > 0;)
            text.append (chunk, (size_t) n);
        ::close (out[0]);

        // Waited for only after the pipe is drained, since a child with more text than the pipe
        // holds would block in its write and never exit.
        int status = 0;
        ::waitpid (child, &status, 0);
        // A crash or a non-zero exit gives a text that matches none of the expected summaries, so
        // it cannot pass for a load.
        return WIFEXITED (status) && WEXITSTATUS (status) == 0 ? juce::String (text) : "the child failed";
    }
}

TEST (ProfileFile, MissingFileIsWrittenByteForByteAndYieldsTheDefaults)
{
    // Has to come before the folder is asked for: the paths checked below lie inside this
    // temporary home, which keeps the test away from the user's own profile file.
    test::TempHome home;
    const auto file = profileFileIn (AppSettings::getFolder());
    const auto errors = profileErrorsFileIn (AppSettings::getFolder());
    EXPECT_EQ (file.getParentDirectory().getFileName(), "Vantorel");
    EXPECT_EQ (file.getParentDirectory().getParentDirectory(), home.folder.getFile().getChildFile (".config"));
    EXPECT_EQ (errors.getParentDirectory(), file.getParentDirectory());

    // Stands for an errors file left by an earlier load, so that its removal by this clean load
    // can be seen.
    errors.create();
    const auto set = loadProfileFile (file, errors);

    // The expected bytes are put together from the table above and not from defaultProfileText(),
    // so a change to the default text has to be made in both places.
    std::string expected;
    for (auto* line : defaultLines)
        expected += std::string (line) + "\r\n";

    juce::MemoryBlock written;
    ASSERT_TRUE (file.loadFileAsData (written));
    EXPECT_EQ (written.toString().toStdString(), expected);
    // Two neighbouring literals without a comma between them would silently become one entry; the
    // count shows it.
    EXPECT_EQ (std::size (defaultLines), 141u);

    EXPECT_FALSE (errors.exists());
    EXPECT_EQ (set.rxPort, 9010);
    // The raw= line and the force example are commented out in the default file, so neither leaves
    // a setting.
    EXPECT_EQ (set.rawPort, 0);
    EXPECT_TRUE (set.forceSerials.isEmpty());
    ASSERT_EQ (set.profiles.size(), 19u);
    EXPECT_EQ (set.profiles.front().name, "Quaternion (composite)");
    // Positions count from 0 in the order of the file; other tests also pick profiles by position,
    // so a profile added in the middle shifts them.
    EXPECT_EQ (set.profiles[7].name, "dearVR");
    EXPECT_EQ (set.profiles.back().name, "Spatial Audio Designer");

    // A folder in the file's place cannot be replaced by the default, which is used all the same.
    ASSERT_TRUE (file.deleteFile() && file.createDirectory());
    const auto instead = loadProfileFile (file, errors);
    EXPECT_EQ (instead.profiles.size(), 19u);
    EXPECT_EQ (instead.errors, juce::StringArray ("line 0 : The profile file cannot be written, so the built-in profiles are used: Is a directory"));
    EXPECT_TRUE (file.isDirectory());
}

// A default file that cannot be written whole leaves nothing behind: the load runs on the
// built-in profiles and says why. A file left empty (or holding only blanks or zero bytes) by an
// earlier failure counts as missing, so the next load writes the default in its place.
TEST (ProfileFile, TheDefaultIsWrittenWholeOrNotAtAll)
{
    // TemporaryFile only picks an unused name; the folder is made at that path below.
    juce::TemporaryFile scratch;
    const auto folder = scratch.getFile();
    ASSERT_TRUE (folder.createDirectory());
    const auto file = profileFileIn (folder);
    const auto errors = profileErrorsFileIn (folder);
    const juce::String defaults ("19 profiles, rx 9010");

    // No byte can be written, so the errors file cannot be made either and the message is seen
    // only in the returned set.
    EXPECT_EQ (summaryOfLoadWithoutSpace (file, errors),
               defaults + "; line 0 : The profile file cannot be written, so the built-in profiles are used: File too large");
    // Counts whatever is in the folder, so a partly written file would show up under any name.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0) << "nothing may be left behind";

    // The zero bytes need the size constructor, as a literal would end at the first of them.
    // appendData is given the size for the same reason.
    const std::string blanks[] { "", " \r\n\t\r\n", std::string (4, '\0') };
    for (const auto& blank : blanks)
    {
        ASSERT_TRUE (file.deleteFile() && file.create() && file.appendData (blank.data(), blank.size()));
        EXPECT_EQ (summary (loadProfileFile (file, errors)), defaults) << file.getSize() << " bytes";
        EXPECT_TRUE (file.loadFileAsString() == defaultProfileText()) << "the default is not written in its place";
        // Reads the file back without the fallback of a load, which shows that the written default
        // gives the same set by itself.
        EXPECT_EQ (summary (readProfileFile (file)), defaults);
    }

    // A comment is the user's own: a file of nothing else stays, and has no profile.
    ASSERT_TRUE (file.replaceWithText ("# no profiles\n", false, false, "\n"));
    // Without an rx= line the port is 0. A load that had fallen back to the defaults would show 19
    // profiles and port 9010.
    EXPECT_EQ (summary (loadProfileFile (file, errors)), "0 profiles, rx 0");
    EXPECT_EQ (file.loadFileAsString(), "# no profiles\n");

    // Where the folder cannot be made, the defaults run too.
    const auto notAFolder = folder.getChildFile ("file");
    // A plain file where the folder should be makes creating it fail for root as well, which
    // taking away permissions would not.
    ASSERT_TRUE (notAFolder.replaceWithText ("x"));
    EXPECT_EQ (summary (loadProfileFile (profileFileIn (notAFolder), profileErrorsFileIn (notAFolder))),
               defaults + "; line 0 : The profile file cannot be written, so the built-in profiles are used: the folder "
                   + notAFolder.getFullPathName() + " cannot be made: Not a directory");
}

TEST (ProfileFile, ProfilesCarryTheirAddressesTermsAndDestinations)
{
    const auto set = parseProfiles (defaultProfileText());

    // The twelfth block of the default file, with the terms "qw,-qy,qx,-qz".
    const auto& iem = set.profiles[11];
    EXPECT_EQ (iem.addressText, "/SceneRotator/[qw,qx,qy,qz]");
    // Each alternative between the brackets is joined to the text before them, giving one address
    // per term, in order.
    EXPECT_EQ (iem.addresses, juce::StringArray ({ "/SceneRotator/qw", "/SceneRotator/qx", "/SceneRotator/qy", "/SceneRotator/qz" }));
    EXPECT_TRUE (iem.usesQuaternion);
    EXPECT_EQ (iem.parameterCount, 4);
    EXPECT_EQ (iem.parameters[1].kind, ParameterKind::Qy);
    EXPECT_TRUE (iem.parameters[1].negate);
    ASSERT_EQ (iem.destinationCount, 1);
    EXPECT_EQ (iem.destinations[0], (HostAndPort { juce::IPAddress::local(), 9000 }));

    const auto& nuendo = set.profiles[15];
    EXPECT_FALSE (nuendo.usesQuaternion);
    EXPECT_EQ (nuendo.addresses, juce::StringArray ({ "/head_pose" }));
    // Several addresses need as many terms, but a single address takes any number up to the limit:
    // here seven terms, four of them zeros, belong to one message.
    EXPECT_EQ (nuendo.parameterCount, 7);

    EXPECT_EQ (set.profiles[1].addresses, juce::StringArray ({ "/yaw", "/pitch", "/roll" }));
}

TEST (ProfileFile, DisabledNameCascadesIntoFourErrorsAndNoProfile)
{
    const auto set = parseProfiles (joinWithCrLf ({ "Disabled", "/ypr", "yaw,pitch,roll", "local 8000", "" }));
    EXPECT_TRUE (set.profiles.empty());
    EXPECT_EQ (set.errors, juce::StringArray ({
        "line 0 : Don't name a profile 'Disabled'. No good will come of it.",
        "line 2 : OSC address must start with '/'.",
        "line 3 : OSC address must start with '/'.",
        "line 4 : A profile must have at least four lines, followed by an empty line." }));
}

TEST (ProfileFile, LineErrorsAreReportedWhereTheyHappen)
{
    // Rows that leave out rxPort expect 0, the value without any accepted rx= line.
    struct Case { std::initializer_list<const char*> lines; std::initializer_list<const char*> errors; int profiles; int rxPort = 0; };
    const Case cases[] {
        // too short, in the middle and before the final line end
        { { "Short", "/a", "", "Last", "/b" },                           { "line 2 : A profile must have at least four lines, followed by an empty line.",
                                                                           "line 5 : A profile must have at least four lines, followed by an empty line." }, 0 },
        // empty piece and an unknown term: reported, the profile stays
        { { "P", "/ypr", "yaw,,Bogus", "local 1" },                      { "line 2 : Unknown parameter type: ",
                                                                           "line 2 : Unknown parameter type: Bogus" }, 1 },
        // count mismatch with several addresses, accepted with one
        { { "P", "/[yaw,pitch,roll]", "yaw,pitch", "local 1" },          { "line 2 : Parameter count does not match number of OSC messages.",
                                                                           "line 3 : Parameter count does not match number of OSC messages.",
                                                                           "line 4 : A profile must have at least four lines, followed by an empty line." }, 0 },
        { { "P", "/ypr", "yaw,pitch,roll,0", "local 1" },                { }, 1 },
        // brackets without a closing one or with nothing inside give no address at all
        { { "P", "/x[a,b", "yaw", "local 1" },                           { "line 2 : Parameter count does not match number of OSC messages.",
                                                                           "line 3 : Parameter count does not match number of OSC messages.",
                                                                           "line 4 : A profile must have at least four lines, followed by an empty line." }, 0 },
        { { "P", "/x[]", "yaw", "local 1" },                             { "line 2 : Parameter count does not match number of OSC messages.",
                                                                           "line 3 : Parameter count does not match number of OSC messages.",
                                                                           "line 4 : A profile must have at least four lines, followed by an empty line." }, 0 },
        // addresses that no OSC peer could take are refused at load
        { { "P", "/a b", "yaw", "local 1", "", "Q", "/[x,#y]", "yaw,yaw", "local 2", "" },
                                                                         { "line 1 : OSC address may only hold printable ASCII characters, and no blank or '#'.",
                                                                           "line 2 : OSC address must start with '/'.",
                                                                           "line 3 : OSC address must start with '/'.",
                                                                           "line 4 : A profile must have at least four lines, followed by an empty line.",
                                                                           "line 6 : OSC address may only hold printable ASCII characters, and no blank or '#'.",
                                                                           "line 7 : OSC address must start with '/'.",
                                                                           "line 8 : OSC address must start with '/'.",
                                                                           "line 9 : A profile must have at least four lines, followed by an empty line." }, 0 },
        // a listening port out of range, or no number at all, leaves the port as it was; 0 listens on none
        { { "rx=9000", "rx=99999999999", "rx=65536", "rx=-1" },         { "line 1 : Port must be a number from 1 to 65535, or 0 to listen on none, not '99999999999'.",
                                                                           "line 2 : Port must be a number from 1 to 65535, or 0 to listen on none, not '65536'.",
                                                                           "line 3 : Port must be a number from 1 to 65535, or 0 to listen on none, not '-1'." }, 0, 9000 },
        { { "rx=", "rx=port", "rx=65535" },                              { "line 0 : Port must be a number from 1 to 65535, or 0 to listen on none, not ''.",
                                                                           "line 1 : Port must be a number from 1 to 65535, or 0 to listen on none, not 'port'." }, 0, 65535 },
        { { "rx=1", "rx= 0" },                                           { }, 0, 0 },
        // the whole text is the number: no exponent, nothing after it, no other base, no sign
        { { "rx=9000", "rx=4.7e4", "rx=47911abc", "rx=0x10", "rx=+5", "rx=-0", "rx=1 2" },
                                                                         { "line 1 : Port must be a number from 1 to 65535, or 0 to listen on none, not '4.7e4'.",
                                                                           "line 2 : Port must be a number from 1 to 65535, or 0 to listen on none, not '47911abc'.",
                                                                           "line 3 : Port must be a number from 1 to 65535, or 0 to listen on none, not '0x10'.",
                                                                           "line 4 : Port must be a number from 1 to 65535, or 0 to listen on none, not '+5'.",
                                                                           "line 5 : Port must be a number from 1 to 65535, or 0 to listen on none, not '-0'.",
                                                                           "line 6 : Port must be a number from 1 to 65535, or 0 to listen on none, not '1 2'." }, 0, 9000 },
        { { "rx=\t047911" },                                              { }, 0, 47911 },
    };

    for (const auto& c : cases)
    {
        // The final line end adds an empty line, so a short last block is reported at the number
        // of lines given: 5 in the first row.
        const auto set = parseProfiles (joinWithCrLf (c.lines));
        EXPECT_EQ (set.errors, juce::StringArray (c.errors)) << set.errors.joinIntoString (" | ");
        EXPECT_EQ ((int) set.profiles.size(), c.profiles) << *c.lines.begin();
        // A refused port keeps the last accepted one, and a later accepted one replaces it: "rx=1"
        // followed by "rx= 0" ends at 0. Blanks before the number and leading zeros are taken, as
        // "\t047911" shows.
        EXPECT_EQ (set.rxPort, c.rxPort) << *c.lines.begin();
    }

    // Without a final line end, a short last block is reported at the number of lines, and a
    // complete one is still kept.
    EXPECT_EQ (parseProfiles ("P\n/a").errors, juce::StringArray ({ "line 2 : A profile must have at least four lines, followed by an empty line." }));
    // A carriage return alone ends a line as well, so this is a full block of four lines.
    EXPECT_EQ (parseProfiles ("P\r/a\ryaw\rlocal 1").profiles.size(), 1u);
}

TEST (ProfileFile, SettingLinesAndCommentsStandApartFromBlocks)
{
    // Block P is interrupted by a comment, rx= and raw= lines, and all three kinds of line end.
    // Lines that stand apart from the block do not end it, but they still count: the two bad force
    // lines are 12 and 13.
    const auto set = parseProfiles ("rx=1\n"
                                    "P\n"
                                    "# a comment between block lines\n"
                                    "/[a,b]\n"
                                    "rx=  7000\r"
                                    "qw,S:Hi There\r\n"
                                    "raw=LOCAL 9900\n"
                                    "local 9000\n"
                                    "::1 9001\n"
                                    "192.168.1.20 9002\n"
                                    "local 9003\n"
                                    "force   100.414 local 8001\n"
                                    "force 7.7  local 8002\n"
                                    "force nospace\n"
                                    "#Name\n"
                                    "\n\n"
                                    "Z\n/z\n" + juce::String::repeatedString ("yaw,", 10) + "qz\nlocal 1");

    // Two spaces after the serial leave the host empty and the port unreadable: the binding is
    // reported and left out, as is one without a port.
    EXPECT_EQ (set.errors, juce::StringArray ({ "line 12 : Port must be a number from 1 to 65535, not 'local 8002'.",
                                                "line 13 : Port must be a number from 1 to 65535, not 'nospace'." }));
    // The later rx= line wins over the first, although it stands inside a block and has blanks
    // before its number.
    EXPECT_EQ (set.rxPort, 7000);
    // "LOCAL" shows that the host word is matched in any letter case.
    EXPECT_EQ (set.rawAddress, juce::IPAddress::local());
    EXPECT_EQ (set.rawPort, 9900);
    // The blanks after "force" are skipped, however many there are. Serials and targets are two
    // parallel lists: the entry at one index in both makes up one binding, so a binding left out
    // must be missing from both.
    EXPECT_EQ (set.forceSerials, juce::StringArray ({ "100.414" }));
    EXPECT_EQ (set.forceTargets, juce::StringArray ({ "local 8001" }));
    // The literals belong to the whole set and not to one profile; a text term holds an index into
    // this list.
    EXPECT_EQ (set.stringLiterals, juce::StringArray ({ "hi there" }));

    ASSERT_EQ (set.profiles.size(), 2u);
    const auto& p = set.profiles[0];
    EXPECT_EQ (p.name, "P");
    EXPECT_EQ (p.parameterCount, 2);
    EXPECT_EQ (p.parameters[1].kind, ParameterKind::Text);
    // Block P names four destinations. The first three are kept in order, and "local 9003" is
    // dropped without an error.
    ASSERT_EQ (p.destinationCount, 3);
    EXPECT_EQ (p.destinations[1], (HostAndPort { juce::IPAddress ("::1"), 9001 }));
    EXPECT_EQ (p.destinations[2], (HostAndPort { juce::IPAddress ("192.168.1.20"), 9002 }));

    // Nine terms kept; the quaternion in the eleventh still marks the profile.
    const auto& z = set.profiles[1];
    EXPECT_EQ (z.parameterCount, 9);
    EXPECT_TRUE (z.usesQuaternion);
}

TEST (ProfileFile, ErrorsFileHoldsTheEntriesJoinedByLineFeeds)
{
    juce::TemporaryFile folder;
    folder.getFile().createDirectory();
    const auto file = folder.getFile().getChildFile ("Profiles.txt");
    const auto errors = folder.getFile().getChildFile ("ProfileErrors.txt");

    file.replaceWithText ("Disabled\r\n/a\r\n");
    loadProfileFile (file, errors);

    juce::MemoryBlock bytes;
    ASSERT_TRUE (errors.loadFileAsData (bytes));
    EXPECT_EQ (bytes.toString(), "line 0 : Don't name a profile 'Disabled'. No good will come of it.\n"
                                 "line 2 : A profile must have at least four lines, followed by an empty line.");

    // A block without errors, since "0" is a valid term. Its load has to delete the file written
    // above, or old errors would seem to belong to the new text.
    file.replaceWithText ("P\n/a\n0\nlocal 1\n");
    loadProfileFile (file, errors);
    EXPECT_FALSE (errors.exists());
}

// Each load says what became of the errors file, and why where it could not be written or
// deleted (with failures that stop root as well: a folder in its place, a file of the system's).
TEST (ProfileFile, EachLoadSaysWhatBecameOfTheErrorsFile)
{
    juce::TemporaryFile scratch;
    const auto folder = scratch.getFile();
    ASSERT_TRUE (folder.createDirectory());
    const auto file = profileFileIn (folder);
    const auto errors = profileErrorsFileIn (folder);
    const auto aFolder = folder.getChildFile ("Folder");
    ASSERT_TRUE (aFolder.createDirectory());
    const juce::File systems ("/proc/version");

    // Writes the profile text, loads it with the given errors file and puts the outcome in words.
    // The errors file is left as the load leaves it, so each call starts from the state after the
    // one before.
    const auto outcome = [&] (const char* text, const juce::File& errorsFile)
    {
        // Indexed by the numeric value of the action, so the names have to follow the order of its
        // enumerators.
        static const char* const names[] { "none", "written", "deleted", "not written", "not deleted" };
        file.replaceWithText (text);
        const auto result = loadProfileFile (file, errorsFile).errorsFile;
        return names[(int) result.action] + (result.reason.isEmpty() ? juce::String() : ": " + result.reason);
    };

    const auto bad = "Disabled\n/a\n", good = "P\n/a\n0\nlocal 1\n";
    // On the same path: nothing to delete, a first write, a write over the existing file, and then
    // its deletion by a clean load.
    EXPECT_EQ (outcome (good, errors), "none");
    EXPECT_EQ (outcome (bad, errors), "written");
    EXPECT_EQ (outcome (bad, errors), "written");
    EXPECT_EQ (outcome (good, errors), "deleted");
    EXPECT_FALSE (errors.exists());
    EXPECT_EQ (outcome (bad, aFolder), "not written: Is a directory");
    // A folder in that place is not taken for an earlier errors file, so a clean load has nothing
    // to delete and reports no failure.
    EXPECT_EQ (outcome (good, aFolder), "none");
    EXPECT_EQ (outcome (good, systems), "not deleted: Operation not permitted");
    // Both failures are named here: the new errors could not be written, and the file still there
    // would be mistaken for them.
    EXPECT_EQ (outcome (bad, systems), "not written: No such file or directory (an earlier one is left, which could not be deleted: Operation not permitted)");
}

TEST (ProfileFile, LongLinesAreBoundedAndLoadInLinearTime)
{
    // Lines of two hundred thousand commas or underscores: meant to finish at once, not in hours.
    const int n = 200000;
    // As many commas make one more empty piece than that, each of which would be an unknown term
    // with its own error if the line were not refused whole.
    const auto many = juce::String::repeatedString (",", n);
    const auto set = parseProfiles ("P\n/a\n" + many + "\nlocal 1\n\nQ\n/[" + many + "]\nyaw\nlocal 1\n\nR\n/r\nyaw"
                                    + juce::String::repeatedString ("_", n) + "\nlocal 1\n");
    ASSERT_EQ (set.profiles.size(), 1u);
    // R is the profile that remains. Its count is kept as written and not reduced to the remainder
    // of four, so working out a value has to cope with large counts.
    EXPECT_EQ (set.profiles[0].parameters[0].quarterTurns, n);

    // P's parameter line and Q's address line are refused whole, and the next lines take
    // their roles, as after any refused line.
    EXPECT_EQ (set.errors, juce::StringArray ({
        "line 2 : A parameter line may have at most 64 terms.",
        "line 3 : Unknown parameter type: local 1",
        "line 4 : A profile must have at least four lines, followed by an empty line.",
        "line 6 : OSC address may have at most 64 alternatives between '[' and ']'.",
        "line 7 : OSC address must start with '/'.",
        "line 8 : OSC address must start with '/'.",
        "line 9 : A profile must have at least four lines, followed by an empty line." }));

    // At the limits both are taken: 64 addresses with 64 terms, of which nine are sent.
    const auto pieces = [] (const char* piece, int count)
    {
        // pieces ("a", 3) gives "a0,a1,a2": the limit is on the pieces, so 64 of them have only 63
        // commas.
        juce::StringArray all;
        for (int i = 0; i < count; ++i)
            all.add (piece + juce::String (i));
        return all.joinIntoString (",");
    };
    // Both lines need the same number of pieces, or the block would be refused for its count
    // before the limits mattered.
    const auto atLimit = parseProfiles ("P\n/[" + pieces ("a", 64) + "]\n" + pieces ("s:", 64) + "\nlocal 1\n");
    EXPECT_TRUE (atLimit.errors.isEmpty()) << atLimit.errors.joinIntoString (" | ");
    ASSERT_EQ (atLimit.profiles.size(), 1u);
    EXPECT_EQ (atLimit.profiles[0].addresses.size(), 64);
    EXPECT_EQ (atLimit.profiles[0].parameterCount, 9);
    // The literals of the 55 terms that are not sent are stored too, so the size of this list says
    // nothing about how many terms a profile sends.
    EXPECT_EQ (atLimit.stringLiterals.size(), 64);
}
