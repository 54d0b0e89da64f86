// vantorel-bridge run as its users run it: no display, its own home, runtime folder and session
// bus, emulated trackers, and what it sends read by liblo's oscdump.
#include "e2e/Desktop.h"
#include "osc/OSCTestSupport.h"
#include "midi/Recording.h"
#include "midi/Tracker.h"
#include "osc/ProfileFile.h"
#include "support/OscDump.h"
#include "support/SocketInode.h"
#include "support/ScopedEnvironment.h"

#include <platform/InstanceChannel.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    using namespace std::chrono_literals;

    // Two ports in a row that are free: the second tracker is given the next one.
    int freePortPair()
    {
        for (;;)
        {
            const int port = test::freePort();
            juce::DatagramSocket next;
            if (port < 65535 && next.bindToPort (port + 1, "127.0.0.1"))
                return port;
        }
    }

    juce::String profileBlock (const juce::String& name, const juce::String& address, const juce::String& terms, int port)
    {
        return "\n" + name + "\n" + address + "\n" + terms + "\nlocal " + juce::String (port) + "\n";
    }

    struct BridgeProgram : ::testing::Test
    {
        juce::File folder() const           { return home.getFile().getChildFile (".config/Vantorel"); }
        juce::File profileFile() const      { return folder().getChildFile ("Profiles.txt"); }
        juce::File settingsFile() const     { return folder().getChildFile ("Vantorel.settings"); }

        void writeProfiles (const juce::String& text)
        {
            folder().createDirectory();
            ASSERT_TRUE (profileFile().replaceWithText (text));
        }

        std::unique_ptr<Process> start (std::vector<std::string> args, const std::string& outputName = {},
                                        std::vector<std::string> environment = {}, Process::Options options = {})
        {
            home.getFile().createDirectory();
            args.insert (args.begin(), VANTOREL_BRIDGE);
            options.unset = { "DISPLAY", "WAYLAND_DISPLAY" };
            options.outputName = outputName;
            options.environment = std::move (environment);
            return std::make_unique<Process> (args, home.getFile(), options);
        }

        // Runs the program to its end; its exit status, or -1 when it did not end in time.
        int run (std::vector<std::string> args, juce::String& output, std::vector<std::string> environment = {})
        {
            auto p = start (std::move (args), {}, std::move (environment));
            int status = -1;
            if (! p->waitForExit (10s, &status))
                return -1;
            output = p->output();
            return status;
        }

        static bool says (Process& p, const juce::String& text, std::chrono::milliseconds timeout = 10s)
        {
            return test::eventually ([&] { return p.output().contains (text); }, timeout);
        }

        // Whether the output came to hold `count` lines that start with `start`.
        static bool saysTimes (Process& p, const juce::String& start, int count)
        {
            return test::eventually ([&]
            {
                juce::StringArray lines;
                lines.addLines (p.output());
                int found = 0;
                for (const auto& l : lines)
                    found += l.startsWith (start) ? 1 : 0;
                return found == count;
            });
        }

        // As a service runs: in a session of its own, with no terminal.
        static Process::Options asAService()
        {
            Process::Options options;
            options.ownSession = true;
            return options;
        }

        // What oscdump printed for this address, without the time tags.
        static juce::StringArray messagesTo (const test::OscDump& dump, const juce::String& address)
        {
            juce::StringArray found;
            for (const auto& m : dump.messages())
                if (m.startsWith (address + " "))
                    found.add (m);
            return found;
        }

        juce::TemporaryFile home;
    };
}

TEST_F (BridgeProgram, SimulatedTrackersStreamTheirProfileToOscdumpEachOnItsOwnPort)
{
    const int port = freePortPair();
    writeProfiles ("rx=0\n" + profileBlock ("Test YPR", "/ypr", "yaw,pitch,roll", port));
    test::OscDump first (port), second (port + 1);
    ASSERT_TRUE (first.listening && second.listening) << "oscdump did not get ports " << port << " and " << port + 1;

    auto bridge = start ({ "--simulate", "2", "--profile", "Test YPR" });

    ASSERT_TRUE (says (*bridge, "tracker 100.001 connected, sending: 127.0.0.1 port " + juce::String (port))) << bridge->output();
    ASSERT_TRUE (says (*bridge, "tracker 100.002 connected, sending: 127.0.0.1 port " + juce::String (port + 1))) << bridge->output();

    for (auto* dump : { &first, &second })
    {
        ASSERT_TRUE (test::eventually ([&] { return messagesTo (*dump, "/ypr").size() >= 10; })) << "nothing on port " << dump->port;

        // Three floats per message, and the heads move.
        const auto messages = messagesTo (*dump, "/ypr");
        EXPECT_TRUE (messages[0].startsWith ("/ypr fff ")) << messages[0];
        EXPECT_NE (messages[0], messages[messages.size() - 1]);
    }
}

TEST_F (BridgeProgram, AHeldPoseSendsExactlyTheValuesTheProfileAsksFor)
{
    // The bridge turns the tracker's yaw the other way; the terms then scale and negate.
    const struct { const char* profile; const char* address; std::vector<float> expected; } cases[] {
        { "Degrees", "/ypr", { -30.0f, 10.0f, -5.0f } },
        { "Scaled", "/a", { 30.0f / 180.0f } },
        { "Scaled", "/b", { 10.0f / 360.0f + 0.5f } },
        { "Scaled", "/c", { juce::degreesToRadians (-5.0f) } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.address);
        const int port = test::freePort();
        writeProfiles ("rx=0\n" + profileBlock ("Degrees", "/ypr", "yaw,pitch,roll", port)
                       + profileBlock ("Scaled", "/[a,b,c]", "-yaw:1,pitch:0,roll:r", port));
        test::OscDump dump (port);
    ASSERT_TRUE (dump.listening) << "oscdump did not get port " << port;
        ASSERT_TRUE (dump.listening) << "oscdump did not get port " << port;

        auto bridge = start ({ "--simulate", "1", "--pose", "30,10,-5", "--profile", c.profile });
        ASSERT_TRUE (test::eventually ([&] { return messagesTo (dump, c.address).size() >= 3; })) << bridge->output();

        // The tracker's 14-bit angles: within a twentieth of a degree.
        juce::StringArray values;
        values.addTokens (messagesTo (dump, c.address)[2], " ", {});
        ASSERT_EQ (values.size(), (int) c.expected.size() + 2) << values.joinIntoString (" ");
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_NEAR (values[(int) i + 2].getFloatValue(), c.expected[i], c.profile == juce::String ("Degrees") ? 0.05 : 0.0005);

        bridge->sendSignal (SIGTERM);
        ASSERT_TRUE (bridge->waitForExit (5s));
    }
}

TEST_F (BridgeProgram, SighupReadsTheEditedProfileFileAndKeepsTheProfileByName)
{
    const int port = test::freePort();
    writeProfiles ("rx=0\n" + profileBlock ("Layout", "/ypr", "yaw,pitch,roll", port));
    test::OscDump dump (port);
    ASSERT_TRUE (dump.listening) << "oscdump did not get port " << port;

    auto bridge = start ({ "--simulate", "1", "--profile", "Layout" }, {}, {}, asAService());
    ASSERT_TRUE (test::eventually ([&] { return ! messagesTo (dump, "/ypr").isEmpty(); })) << bridge->output();

    // Another profile before it, and the same name with another layout and an error after it.
    writeProfiles ("rx=0\n" + profileBlock ("Other", "/other", "yaw", port + 7)
                   + profileBlock ("Layout", "/[yaw,pitch,roll]", "yaw,pitch,roll", port)
                   + profileBlock ("Broken", "no slash", "yaw", port));
    bridge->sendSignal (SIGHUP);

    ASSERT_TRUE (test::eventually ([&] { return ! messagesTo (dump, "/pitch").isEmpty(); })) << bridge->output();
    EXPECT_FALSE (messagesTo (dump, "/yaw").isEmpty());
    EXPECT_TRUE (bridge->isRunning());

    const auto errorsFile = folder().getChildFile ("ProfileErrors.txt");
    EXPECT_TRUE (errorsFile.loadFileAsString().startsWith ("line 13 : OSC address must start with '/'.\n")) << errorsFile.loadFileAsString();

    const auto output = bridge->output();
    EXPECT_TRUE (output.contains ("profile loaded: Layout (2 profiles in " + profileFile().getFullPathName() + ")")) << output;
    EXPECT_TRUE (output.contains ("errors file written: " + errorsFile.getFullPathName())) << output;
    EXPECT_TRUE (output.contains ("vantorel-bridge: Profiles.txt line ")) << output;
}

// Where no byte can be written (as on a full disk, and root is held to it as well), the errors
// file is never said to be written: the bridge says that it was not, and why. Its output goes
// through a pipe to a helper started before the limit.
TEST_F (BridgeProgram, AnErrorsFileThatCannotBeWrittenIsToldAsSuch)
{
    writeProfiles ("rx=0\n" + profileBlock ("Broken", "no slash", "yaw", 9));
    const auto errorsFile = folder().getChildFile ("ProfileErrors.txt");
    ASSERT_TRUE (errorsFile.replaceWithText ("line 1 : a problem of an earlier load"));

    Process::Options options;
    options.unset = { "DISPLAY", "WAYLAND_DISPLAY" };
    Process bridge ({ "/bin/bash", "-c", "trap '' XFSZ; exec > >(exec cat) 2>&1; ulimit -f 0; exec \"$0\" \"$@\"", VANTOREL_BRIDGE },
                    home.getFile(), options);

    EXPECT_TRUE (says (bridge, "vantorel-bridge: errors file not written: " + errorsFile.getFullPathName() + ": File too large")) << bridge.output();
    EXPECT_FALSE (bridge.output().contains ("errors file written")) << bridge.output();
    EXPECT_FALSE (errorsFile.exists()) << "the earlier file is deleted, and no empty one takes its place";
}

TEST_F (BridgeProgram, SigintAndSigtermEndItWithinASecondWithStatusZero)
{
    for (const int signal : { SIGTERM, SIGINT })
    {
        SCOPED_TRACE (signal);
        writeProfiles ("rx=" + juce::String (test::freePort()) + "\n" + profileBlock ("P", "/p", "yaw", test::freePort()));
        auto bridge = start ({ "--simulate", "2", "--profile", "P" });
        ASSERT_TRUE (says (*bridge, "tracker 100.002 connected")) << bridge->output();

        bridge->sendSignal (signal);
        int status = -1;
        ASSERT_TRUE (bridge->waitForExit (1s, &status)) << bridge->output();
        EXPECT_EQ (status, 0);
        EXPECT_TRUE (bridge->output().trimEnd().endsWith ("stopped")) << bridge->output();
    }
}

// What an installer asks before it replaces or removes the program: a quit through the instance
// channel of the bridge's lock, taken as a signal to stop is.
TEST_F (BridgeProgram, AQuitAskedThroughTheInstanceChannelEndsItWithStatusZero)
{
    writeProfiles ("rx=0\n");
    auto bridge = start ({ "--simulate", "1" });
    ASSERT_TRUE (says (*bridge, "tracker 100.001 connected")) << bridge->output();

    {
        const test::ScopedEnvironment runtime ("XDG_RUNTIME_DIR", home.getFile().getChildFile ("run").getFullPathName());
        EXPECT_FALSE (InstanceChannel::askToShow ("vantorel-bridge-simulation", 2000)) << "it has no window to show";
        ASSERT_TRUE (InstanceChannel::askToQuit ("vantorel-bridge-simulation", 2000));
    }

    int status = -1;
    ASSERT_TRUE (bridge->waitForExit (10s, &status)) << bridge->output();
    EXPECT_EQ (status, 0);
    EXPECT_TRUE (bridge->output().trimEnd().endsWith ("stopped")) << bridge->output();
}

TEST_F (BridgeProgram, EachBadOptionIsNamedWithItsValidValuesAndTouchesNothing)
{
    const struct { std::vector<std::string> args; const char* message; } cases[] {
        { { "--frobnicate" }, "vantorel-bridge: unknown option '--frobnicate'; the options are --profile, --rate," },
        { { "stray" }, "vantorel-bridge: unexpected argument 'stray'; the options are" },
        { { "--rate", "30" }, "vantorel-bridge: bad rate '30'; the rates are 25, 50 and 100\n" },
        { { "--rate" }, "vantorel-bridge: --rate needs a value (see --help)\n" },
        // an unknown profile: at most three near names, letter case aside, and where to find them all
        { { "--profile", "Nonesuch" }, "vantorel-bridge: unknown profile \"Nonesuch\" (--list-profiles lists them all)\n" },
        { { "--profile=dearvr" }, "vantorel-bridge: unknown profile \"dearvr\"; did you mean \"dearVR\"? (--list-profiles lists them all)\n" },
        { { "--profile", "Quaternoin" }, "vantorel-bridge: unknown profile \"Quaternoin\"; did you mean \"Quaternion (composite)\"? "
                                         "(--list-profiles lists them all)\n" },
        { { "--profile", "spat" }, "vantorel-bridge: unknown profile \"spat\"; did you mean \"SPAT Revolution\" or \"Spatial Audio Designer\" "
                                   "or \"SPARTA\"? (--list-profiles lists them all)\n" },
        { { "--status", "0" }, "vantorel-bridge: bad --status '0'; give a number of seconds above 0\n" },
        { { "--simulate", "0" }, "vantorel-bridge: bad --simulate '0'; give a number of trackers from 1 to 16\n" },
        { { "--simulate", "2", "--pose", "30,10" }, "vantorel-bridge: bad --pose '30,10'; give YAW,PITCH,ROLL in degrees from -180 to 180" },
        { { "--pose", "0,0,0" }, "vantorel-bridge: --pose holds emulated heads only; use it with --simulate N\n" },
        { { "--config", "/nonexistent/folder" }, "vantorel-bridge: no folder '/nonexistent/folder' for --config; give an existing folder\n" },
        // numbers are read whole, within their range
        { { "--simulate", "4294967297" }, "vantorel-bridge: bad --simulate '4294967297'; give a number of trackers from 1 to 16\n" },
        { { "--simulate", "+2" }, "vantorel-bridge: bad --simulate '+2'; give a number of trackers from 1 to 16\n" },
        { { "--simulate", "2x" }, "vantorel-bridge: bad --simulate '2x'; give a number of trackers from 1 to 16\n" },
        { { "--status", "1.2.3" }, "vantorel-bridge: bad --status '1.2.3'; give a number of seconds above 0\n" },
        { { "--status=nan" }, "vantorel-bridge: bad --status 'nan'; give a number of seconds above 0\n" },
        { { "--simulate", "1", "--pose", "1-2,3,4" }, "vantorel-bridge: bad --pose '1-2,3,4'; give YAW,PITCH,ROLL" },
        { { "--simulate", "1", "--pose", "+-+5,0,0" }, "vantorel-bridge: bad --pose '+-+5,0,0'; give YAW,PITCH,ROLL" },
        { { "--simulate", "1", "--pose", "...5,0,0" }, "vantorel-bridge: bad --pose '...5,0,0'; give YAW,PITCH,ROLL" },
        { { "--simulate", "1", "--pose", "0,0,180.5" }, "vantorel-bridge: bad --pose '0,0,180.5'; give YAW,PITCH,ROLL" },
        // flags take no value
        { { "--help=yes" }, "vantorel-bridge: --help takes no value (see --help)\n" },
        { { "--version=2" }, "vantorel-bridge: --version takes no value (see --help)\n" },
        { { "--list-profiles=" }, "vantorel-bridge: --list-profiles takes no value (see --help)\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.front());
        juce::String output;
        EXPECT_EQ (run (c.args, output), 2) << output;
        EXPECT_TRUE (output.startsWith (c.message)) << output;
        EXPECT_EQ (output.indexOfChar ('\n'), output.length() - 1) << "one line: " << output;

        // Not even the default profile file, which a start writes when it is missing.
        EXPECT_FALSE (home.getFile().getChildFile (".config").exists());
    }
}

TEST_F (BridgeProgram, ReadsTheWindowsChoicesAndFallsBackToDefaultsOnAGarbageSettingsFile)
{
    const int port = test::freePort();
    const auto profiles = "rx=0\n" + profileBlock ("Chosen", "/chosen", "yaw", port);
    const auto xml = [] (const char* rate, const char* profile)
    {
        return juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"rate\" val=\"") + rate
             + "\"/>\n  <VALUE name=\"profile\" val=\"" + profile + "\"/>\n</PROPERTIES>\n";
    };

    const struct { juce::String settings; const char* rateLine; const char* profileLine; } cases[] {
        { xml ("100", "Chosen"), ", 100 Hz", "profile loaded: Chosen (" },
        { "\x01\x02 not a settings file <<<", ", 25 Hz", "profile loaded: Disabled (" },
        { xml ("33", "Gone"), ", 25 Hz", "profile loaded: Disabled (" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.settings);
        writeProfiles (profiles);
        ASSERT_TRUE (settingsFile().replaceWithText (c.settings));
        const auto before = settingsFile().loadFileAsString();

        auto bridge = start ({ "--simulate", "1" });
        ASSERT_TRUE (says (*bridge, "tracker 100.001 connected")) << bridge->output();
        EXPECT_TRUE (bridge->output().contains (c.rateLine)) << bridge->output();
        EXPECT_TRUE (bridge->output().contains (c.profileLine)) << bridge->output();

        bridge->sendSignal (SIGTERM);
        ASSERT_TRUE (bridge->waitForExit (5s));
        EXPECT_EQ (settingsFile().loadFileAsString(), before) << "the settings file is the window's";
    }
}

TEST_F (BridgeProgram, ListsTheProfilesOfTheFileOrOfTheDefaultWithoutWritingIt)
{
    juce::String output;
    ASSERT_EQ (run ({ "--list-profiles" }, output), 0) << output;
    EXPECT_TRUE (output.startsWith ("Disabled                      sends nothing\n"
                                    "Quaternion (composite)        127.0.0.1 port 8000\n"
                                    "Yaw/Pitch/Roll (learnable)    127.0.0.1 port 8000\n")) << output;
    EXPECT_TRUE (output.endsWith ("\nSpatial Audio Designer        127.0.0.1 port 7000\n")) << output;
    EXPECT_FALSE (profileFile().exists());

    // Every destination of a profile, the names in a column.
    const auto other = home.getFile().getChildFile ("elsewhere");
    other.createDirectory();
    ASSERT_TRUE (profileFileIn (other).replaceWithText ("\nOne\n/one\nyaw\nlocal 9000\n192.168.1.20 5005\n\nSecond one\n/two\nyaw\nlocal 9001\n"));
    ASSERT_EQ (run ({ "--config", other.getFullPathName().toStdString(), "--list-profiles" }, output), 0) << output;
    EXPECT_EQ (output, "Disabled    sends nothing\n"
                       "One         127.0.0.1 port 9000, 192.168.1.20 port 5005\n"
                       "Second one  127.0.0.1 port 9001\n");
}

// Text from the profile file reaches the terminal escaped, and plain text as it was: a name that
// would set the terminal's title, one that would turn the line around, and an error that
// quotes the term it found.
TEST_F (BridgeProgram, NamesAndErrorsFromTheProfileFileReachTheTerminalEscaped)
{
    const juce::String titled = juce::String ("\x1b]0;owned\x07") + "Named";
    const auto turned = juce::String::fromUTF8 ("Bad\xe2\x80\xae" "eman");
    writeProfiles ("rx=0\n" + profileBlock (titled, "/n", "yaw", 9000) + profileBlock (turned, "/b", juce::String ("yaw,\x1b[2J"), 9001));

    juce::String output;
    ASSERT_EQ (run ({ "--list-profiles" }, output), 0) << output;
    EXPECT_EQ (output, juce::String ("Disabled" + std::string (15, ' ') + "sends nothing\n"
                                     "\\x1b]0;owned\\x07Named  127.0.0.1 port 9000\n"
                                     "Bad\\u202eeman" + std::string (10, ' ') + "127.0.0.1 port 9001\n"));

    EXPECT_EQ (run ({ "--profile", "named" }, output), 2) << output;
    EXPECT_TRUE (output.startsWith ("vantorel-bridge: unknown profile \"named\"; did you mean \"\\x1b]0;owned\\x07Named\"?")) << output;

    auto bridge = start ({ "--simulate", "1", "--profile", titled.toStdString() });
    ASSERT_TRUE (says (*bridge, "profile loaded: \\x1b]0;owned\\x07Named (2 profiles in ")) << bridge->output();
    ASSERT_TRUE (says (*bridge, "vantorel-bridge: Profiles.txt line 9 : Unknown parameter type: \\x1b[2J\n")) << bridge->output();
    EXPECT_FALSE (bridge->output().containsChar ((juce::juce_wchar) 0x1b)) << "a raw escape reached the output";
    EXPECT_FALSE (bridge->output().containsChar ((juce::juce_wchar) 0x202e));
}

TEST_F (BridgeProgram, HelpAnswersToItsShortNameToo)
{
    for (const std::string option : { "--help", "-h" })
    {
        juce::String output;
        EXPECT_EQ (run ({ option }, output), 0) << output;
        EXPECT_TRUE (output.startsWith ("Usage: vantorel-bridge [OPTION]...\n")) << output;
    }
}

TEST_F (BridgeProgram, StatusFiguresFollowTheConfiguredRate)
{
    const int port = test::freePort();
    writeProfiles ("rx=0\n" + profileBlock ("Three", "/[y,p,r]", "yaw,pitch,roll", port));
    test::OscDump dump (port);
    ASSERT_TRUE (dump.listening) << "oscdump did not get port " << port;

    auto bridge = start ({ "--simulate", "1", "--profile", "Three", "--rate", "50", "--status", "1" });

    // The first interval holds the start; the next ones run at the tracker's rate.
    const auto statusLines = [&]
    {
        juce::StringArray lines;
        lines.addLines (bridge->output());
        juce::StringArray status;
        for (const auto& l : lines)
            if (l.startsWith ("status 100.001: "))
                status.add (l);
        return status;
    };
    ASSERT_TRUE (test::eventually ([&] { return statusLines().size() >= 3; })) << bridge->output();

    for (const auto& line : { statusLines()[1], statusLines()[2] })
    {
        SCOPED_TRACE (line);
        // "status 100.001: in 50.0/s, out 127.0.0.1 port N 150.0/s, latency p50 0.041 ms p99 0.090 ms"
        const auto number = [&line] (const juce::String& after) { return line.fromFirstOccurrenceOf (after, false, false).getDoubleValue(); };
        EXPECT_NEAR (number (": in "), 50.0, 5.0);
        EXPECT_NEAR (number ("port " + juce::String (port) + " "), 150.0, 15.0);     // three messages a sample

        const double p50 = number ("latency p50 "), p99 = number (" ms p99 ");
        EXPECT_GT (p50, 0.0);
        EXPECT_GE (p99, p50);
        EXPECT_LT (p99, 1000.0);
    }
}

TEST_F (BridgeProgram, TheSecondBridgeSaysWhoHasTheTrackersAndASimulationRunsBeside)
{
    writeProfiles ("rx=0\n");
    auto first = start ({}, "first.out");
    ASSERT_TRUE (says (*first, "profile loaded: Disabled")) << first->output();

    juce::String output;
    EXPECT_EQ (run ({}, output), 1);
    EXPECT_EQ (output, "vantorel-bridge: the head trackers are in use by vantorel-bridge in this session; quit it first\n");

    // Emulated trackers are nobody else's.
    auto simulation = start ({ "--simulate", "1" }, "simulation.out");
    EXPECT_TRUE (says (*simulation, "tracker 100.001 connected")) << simulation->output();
    EXPECT_TRUE (first->isRunning());
}

TEST_F (BridgeProgram, ARuntimeFolderOfAnotherUserIsNoReasonNotToStart)
{
    // What `su` leaves behind: XDG_RUNTIME_DIR still names the other user's folder.
    const auto theirs = home.getFile().getChildFile ("theirs");
    ASSERT_TRUE (theirs.createDirectory());
    ::chmod (theirs.getFullPathName().toRawUTF8(), 0700);
    if (::chown (theirs.getFullPathName().toRawUTF8(), 12345, 12345) != 0)
        ::chmod (theirs.getFullPathName().toRawUTF8(), 0755);   // not root: a folder open to all fails the same check

    const auto temporary = home.getFile().getChildFile ("tmp");
    ASSERT_TRUE (temporary.createDirectory());
    const std::vector<std::string> environment { "XDG_RUNTIME_DIR=" + theirs.getFullPathName().toStdString(),
                                                 "TMPDIR=" + temporary.getFullPathName().toStdString() };
    writeProfiles ("rx=0\n");

    auto bridge = start ({}, "bridge.out", environment);
    ASSERT_TRUE (says (*bridge, "profile loaded: Disabled")) << bridge->output();

    auto simulation = start ({ "--simulate", "1" }, "simulation.out", environment);
    EXPECT_TRUE (says (*simulation, "tracker 100.001 connected")) << simulation->output();

    // The two took their locks in the private folder, and a second bridge finds the first there.
    juce::String output;
    EXPECT_EQ (run ({}, output, environment), 1);
    EXPECT_EQ (output, "vantorel-bridge: the head trackers are in use by vantorel-bridge in this session; quit it first\n");
    EXPECT_FALSE (theirs.getChildFile ("Vantorel.lock").exists());
}

TEST_F (BridgeProgram, ALockThatCannotBeTakenIsReportedAsItsError)
{
    const auto lock = home.getFile().getChildFile ("run/Vantorel.lock");
    ASSERT_TRUE (home.getFile().createDirectory());
    ASSERT_EQ (::mkdir (lock.getParentDirectory().getFullPathName().toRawUTF8(), 0700), 0);
    ASSERT_TRUE (lock.createDirectory());

    juce::String output;
    EXPECT_EQ (run ({}, output), 1);
    EXPECT_EQ (output, "vantorel-bridge: cannot open " + lock.getFullPathName() + ": Is a directory\n");
}

TEST_F (BridgeProgram, SaysWhichRemoteCommandsArrive)
{
    const int rx = test::freePort();
    writeProfiles ("rx=" + juce::String (rx) + "\n");
    auto bridge = start ({ "--simulate", "1" });
    ASSERT_TRUE (says (*bridge, "listening: port " + juce::String (rx))) << bridge->output();

    // Sent until it shows: the port may not be open yet when the line is read.
    const auto send = [rx] (const std::vector<std::string>& message)
    {
        std::string command = "oscsend localhost " + std::to_string (rx);
        for (const auto& m : message)
            command += " '" + m + "'";
        return shell (command) == 0;
    };
    ASSERT_TRUE (test::eventually ([&] { return send ({ "/zero", "s", "100.001" }) && bridge->output().contains ("remote /zero \"100.001\""); })) << bridge->output();

    // Said as done: the mode the tracker was set to, whatever number asked for it; and no zero
    // for a serial number that no tracker has (the command after it shows it was read).
    ASSERT_TRUE (send ({ "/zero", "s", "999.999" }));
    ASSERT_TRUE (test::eventually ([&] { return send ({ "/travel", "i", "7" }) && bridge->output().contains ("remote /travel off\n"); })) << bridge->output();
    ASSERT_TRUE (test::eventually ([&] { return send ({ "/travel", "i", "2" }) && bridge->output().contains ("remote /travel fast\n"); })) << bridge->output();
    EXPECT_FALSE (bridge->output().contains ("999.999")) << bridge->output();
}

// Another program on the rx= port: said with the reason, never as listening, and taken at the
// reload after it has gone.
TEST_F (BridgeProgram, AnRxPortInUseIsToldAndTakenAtTheNextReload)
{
    // Not inherited by the bridge, which would then hold it itself.
    auto holder = std::make_unique<juce::DatagramSocket> (false);
    ::fcntl (holder->getRawSocketHandle(), F_SETFD, FD_CLOEXEC);
    ASSERT_TRUE (holder->bindToPort (0));
    const auto rx = juce::String (holder->getBoundPort());
    writeProfiles ("rx=" + rx + "\n");

    auto bridge = start ({ "--simulate", "1" });
    ASSERT_TRUE (says (*bridge, "vantorel-bridge: not listening for /zero and /travel: port " + rx + " is in use; free it or choose "
                                "another rx= port in Profiles.txt, then reload (SIGUSR1, or systemctl --user reload vantorel-bridge)\n"))
        << bridge->output();
    EXPECT_FALSE (bridge->output().contains ("listening: port")) << bridge->output();

    holder.reset();
    bridge->sendSignal (SIGUSR1);
    EXPECT_TRUE (says (*bridge, "listening: port " + rx + " for /zero and /travel\n")) << bridge->output();
}

// A reload with the rx= port unchanged keeps the very socket, so that no other program can take
// the port in between; a service reloads on SIGHUP and SIGUSR1 alike.
TEST_F (BridgeProgram, AReloadKeepsTheListeningSocketOfAnUnchangedPort)
{
    const int rx = test::freePort();
    writeProfiles ("rx=" + juce::String (rx) + "\n");
    auto bridge = start ({ "--simulate", "1" }, {}, {}, asAService());
    ASSERT_TRUE (says (*bridge, "listening: port " + juce::String (rx) + " for /zero and /travel\n")) << bridge->output();
    const auto socket = test::udpSocketInode (rx);
    ASSERT_NE (socket, 0u);

    int loads = 1;
    for (const int signal : { SIGHUP, SIGUSR1 })
    {
        SCOPED_TRACE (sigabbrev_np (signal));
        bridge->sendSignal (signal);
        ASSERT_TRUE (saysTimes (*bridge, "profile loaded: ", ++loads)) << bridge->output();
        EXPECT_EQ (test::udpSocketInode (rx), socket) << "the port was let go and bound again";
    }
    EXPECT_TRUE (bridge->isRunning());
}

namespace
{
    // The pseudo-terminal a terminal window holds: closing its master side is closing the window.
    struct PseudoTerminal
    {
        PseudoTerminal()
        {
            master = ::posix_openpt (O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (master >= 0 && ::grantpt (master) == 0 && ::unlockpt (master) == 0)
                device = ::ptsname (master);
        }

        ~PseudoTerminal()   { close(); }

        void close()
        {
            if (master >= 0)
                ::close (master);
            master = -1;
        }

        int master = -1;
        std::string device;
    };
}

// Started in a terminal, the bridge ends with it, as at Ctrl+C: nothing is left running that
// holds the trackers. Started with nohup, whoever started it asked it to stay: it stays, and
// the hang-up reads the profile file again.
TEST_F (BridgeProgram, ClosingTheTerminalItWasStartedFromEndsItUnlessNohupAskedItToStay)
{
    writeProfiles ("rx=0\n");

    for (const bool nohup : { false, true })
    {
        SCOPED_TRACE (nohup ? "nohup" : "in a terminal");
        PseudoTerminal terminal;
        ASSERT_FALSE (terminal.device.empty()) << "no pseudo-terminal";

        Process::Options options;
        options.terminal = terminal.device;
        options.unset = { "DISPLAY", "WAYLAND_DISPLAY" };
        options.outputName = nohup ? "nohup.out" : "terminal.out";
        std::vector<std::string> args { VANTOREL_BRIDGE };
        if (nohup)
            args.insert (args.begin(), "nohup");
        home.getFile().createDirectory();
        Process bridge (args, home.getFile(), options);
        ASSERT_TRUE (says (bridge, "profile loaded: ")) << bridge.output();

        terminal.close();

        if (nohup)
        {
            ASSERT_TRUE (saysTimes (bridge, "profile loaded: ", 2)) << bridge.output();
            EXPECT_TRUE (bridge.isRunning());
            bridge.sendSignal (SIGTERM);
            ASSERT_TRUE (bridge.waitForExit (5s)) << bridge.output();
            continue;
        }

        int status = -1;
        ASSERT_TRUE (bridge.waitForExit (5s, &status)) << "still running with its terminal gone: " << bridge.output();
        EXPECT_EQ (status, 0);
        EXPECT_TRUE (bridge.output().trimEnd().endsWith ("stopped")) << bridge.output();

        // The trackers are free for the next start.
        auto next = start ({}, "next.out");
        EXPECT_TRUE (says (*next, "profile loaded: ")) << next->output();
        next->sendSignal (SIGTERM);
        ASSERT_TRUE (next->waitForExit (5s)) << next->output();
    }
}

TEST_F (BridgeProgram, RemoteCommandsAreToldEscapedBoundedAndAtMostAFewASecond)
{
    const int rx = test::freePort();
    writeProfiles ("rx=" + juce::String (rx) + "\n");
    auto bridge = start ({ "--simulate", "1" });
    ASSERT_TRUE (says (*bridge, "listening: port " + juce::String (rx))) << bridge->output();

    juce::DatagramSocket socket;
    const auto send = [&] (const test::Datagram& d) { return socket.write ("127.0.0.1", rx, d.data(), (int) d.size()) == (int) d.size(); };

    // A serial number that would clear the screen and forge the bridge's own lines, which no
    // tracker has, and an address that is no command: neither was carried out, and neither is
    // told. The zero after them is, once the tracker is there.
    const std::string forged = "\x1b[2J\nstopped\ntracker 100.001 lost\r" + std::string (200, 'x');
    const auto hostile = test::OSCBytes().string ("/zero").string (",s").string (forged).bytes;
    const auto unknown = test::OSCBytes().string ("/\x1b[2Jx").string (",").bytes;
    const auto zero = test::OSCBytes().string ("/zero").string (",").bytes;
    ASSERT_TRUE (test::eventually ([&] { return send (unknown) && send (hostile) && send (zero) && bridge->output().contains ("remote /zero\n"); }))
        << bridge->output();

    for (int i = 0; i < 500; ++i)
        send (zero);

    ASSERT_TRUE (says (*bridge, " more remote commands")) << bridge->output();

    const auto output = bridge->output();
    EXPECT_FALSE (output.containsChar ((juce::juce_wchar) 0x1b)) << "a raw escape reached the output";
    EXPECT_FALSE (output.contains ("\nstopped")) << output;
    EXPECT_FALSE (output.contains ("\ntracker 100.001 lost")) << output;
    EXPECT_FALSE (output.contains (juce::String (std::string (65, 'x')))) << "unbounded: " << output;
    EXPECT_FALSE (output.contains ("2Jx")) << "an unknown address was told: " << output;
    EXPECT_FALSE (output.contains ("remote /zero \"")) << "a zero of no tracker was told: " << output;

    juce::StringArray lines;
    lines.addLines (output);
    int remote = 0;
    for (const auto& l : lines)
        remote += l.startsWith ("remote ") ? 1 : 0;
    EXPECT_LT (remote, 100) << output;
}

//==============================================================================
namespace
{
    // oscdump's time tag of a line ("eecd099a.a560b6f9 /ypr fff ..."), in milliseconds.
    double receivedMs (const juce::String& line)
    {
        const auto tag = line.upToFirstOccurrenceOf (" ", false, false);
        return (double) tag.upToFirstOccurrenceOf (".", false, false).getHexValue64() * 1000.0
             + (double) tag.fromFirstOccurrenceOf (".", false, false).getHexValue64() * 1000.0 / 4294967296.0;
    }

    // How late each datagram came, in milliseconds, against the recorded times, taking the
    // least late as on time: a datagram can be held up (by the machine, or by oscdump waiting
    // for its turn), never sent early. Sorted.
    std::vector<double> lateness (const std::vector<double>& recorded, const std::vector<double>& received)
    {
        std::vector<double> offsets;
        for (size_t i = 0; i < juce::jmin (recorded.size(), received.size()); ++i)
            offsets.push_back (received[i] - recorded[i]);
        std::sort (offsets.begin(), offsets.end());
        const double onTime = offsets.empty() ? 0.0 : offsets.front();
        for (auto& o : offsets)
            o -= onTime;
        return offsets;
    }

    // A recording's lines of one serial number, split into their columns.
    std::vector<juce::StringArray> recordedLines (const juce::File& file, const juce::String& serial)
    {
        juce::StringArray lines;
        lines.addLines (file.loadFileAsString());
        std::vector<juce::StringArray> found;
        for (const auto& l : lines)
            if (const auto columns = juce::StringArray::fromTokens (l, ",", {}); columns[1] == serial)
                found.push_back (columns);
        return found;
    }
}

// The recording holds every sample that was bridged, and its replay makes the same datagrams
// with the recorded spacing: oscdump's time tags against the recorded times.
TEST_F (BridgeProgram, ARecordingOfTwoTrackersReplaysAsTheSameDatagramsWithTheRecordedSpacing)
{
    const int port = freePortPair();
    writeProfiles ("rx=0\n" + profileBlock ("YPR", "/ypr", "yaw,pitch,roll", port));
    const auto recording = home.getFile().getChildFile ("head.csv");
    const juce::String serials[] { "100.001", "100.002" };

    juce::StringArray sent[2];
    {
        test::OscDump first (port), second (port + 1);
        ASSERT_TRUE (first.listening && second.listening) << "oscdump did not get ports " << port << " and " << port + 1;

        auto bridge = start ({ "--simulate", "2", "--profile", "YPR", "--rate", "100", "--record", recording.getFullPathName().toStdString() });
        ASSERT_TRUE (test::eventually ([&] { return messagesTo (first, "/ypr").size() >= 150 && messagesTo (second, "/ypr").size() >= 150; }))
            << bridge->output();

        bridge->sendSignal (SIGTERM);
        ASSERT_TRUE (bridge->waitForExit (5s)) << bridge->output();
        EXPECT_TRUE (bridge->output().contains ("recording to " + recording.getFullPathName() + "\n")) << bridge->output();
        EXPECT_TRUE (bridge->output().contains ("recording ended: ")) << bridge->output();
        EXPECT_TRUE (recording.loadFileAsString().startsWith (juce::String (Recording::header) + "\n"));

        // oscdump may still be writing down the last datagrams: every sample recorded was sent.
        const test::OscDump* dumps[] { &first, &second };
        for (int t = 0; t < 2; ++t)
        {
            const auto recorded = recordedLines (recording, serials[t]).size();
            EXPECT_TRUE (test::eventually ([&] { return (size_t) messagesTo (*dumps[t], "/ypr").size() >= recorded; }))
                << recorded << " samples recorded, " << messagesTo (*dumps[t], "/ypr").size() << " datagrams";
            sent[t] = messagesTo (*dumps[t], "/ypr");
            EXPECT_EQ ((size_t) sent[t].size(), recorded) << "a sample bridged but not recorded";
        }
    }

    test::OscDump first (port), second (port + 1);
    ASSERT_TRUE (first.listening && second.listening) << "oscdump did not get ports " << port << " and " << port + 1;

    auto replay = start ({ "--replay", recording.getFullPathName().toStdString(), "--profile", "YPR" });
    int status = -1;
    ASSERT_TRUE (replay->waitForExit (60s, &status)) << replay->output();
    EXPECT_EQ (status, 0);
    EXPECT_TRUE (replay->output().contains ("replayed head tracker 100.001 plugged in\n")) << replay->output();
    EXPECT_TRUE (replay->output().contains ("replayed head tracker 100.002 plugged in\n")) << replay->output();
    EXPECT_TRUE (replay->output().contains ("replay finished\n")) << replay->output();

    const test::OscDump* dumps[] { &first, &second };
    for (int t = 0; t < 2; ++t)
    {
        SCOPED_TRACE (serials[t]);
        EXPECT_TRUE (test::eventually ([&] { return messagesTo (*dumps[t], "/ypr").size() >= sent[t].size(); }));
        const auto replayedMessages = messagesTo (*dumps[t], "/ypr");
        EXPECT_EQ (replayedMessages.size(), sent[t].size());
        for (int i = 0; i < juce::jmin (replayedMessages.size(), sent[t].size()); ++i)
            if (replayedMessages[i] != sent[t][i])
            {
                ADD_FAILURE() << "datagram " << i << " of " << sent[t].size() << ": " << replayedMessages[i] << " instead of " << sent[t][i];
                break;
            }

        std::vector<double> recorded, replayed;
        for (const auto& columns : recordedLines (recording, serials[t]))
            recorded.push_back (columns[0].getDoubleValue());
        for (const auto& line : dumps[t]->lines())
            replayed.push_back (receivedMs (line));

        // 100 samples a second. On the whole, the replay keeps the recorded rate to a small
        // fraction of a millisecond a sample; and a good share of the datagrams come within a
        // millisecond or two of their time, which a replay at the wrong rate or on a coarse clock
        // misses, while a busy machine only holds some up.
        ASSERT_GT (recorded.size(), 100u);
        const double recordedSpan = recorded.back() - recorded.front(), replayedSpan = replayed.back() - replayed.front();
        EXPECT_NEAR (replayedSpan / (double) (replayed.size() - 1), recordedSpan / (double) (recorded.size() - 1), 0.5);

        const auto late = lateness (recorded, replayed);
        EXPECT_LT (late[late.size() / 4], 2.0) << "a quarter of the datagrams late by " << late[late.size() / 4] << " ms or more, half by "
                                               << late[late.size() / 2] << " ms";
    }
}

// The bytes are replayed, not the columns: another profile makes its own layout of them, here
// the recorded angles in degrees (the bridge's yaw turning the other way), again and again
// with --loop. The recording was cut short in its last line, which is left out and said.
TEST_F (BridgeProgram, AReplayWithAnotherProfileSendsItsLayoutOfTheRecordedSamplesAndLoops)
{
    const struct { double yaw, pitch, roll; } poses[] { { 30, 10, -5 }, { -90, 45, 20 }, { 170, -60, 0 } };
    juce::String text = juce::String (Recording::header) + "\n";
    for (size_t i = 0; i < std::size (poses); ++i)
    {
        std::uint8_t bytes[13] { 0xf0, 0x00, 0x21, 0x42, 0x40, 0x00 };
        const double angles[] { poses[i].yaw, poses[i].pitch, poses[i].roll };
        for (int a = 0; a < 3; ++a)
            TrackerProtocol::encodeS14 ((float) juce::degreesToRadians (angles[a]), bytes + 6 + 2 * a);
        bytes[12] = 0xf7;
        // The second tracker's sample comes first; the first is still found first.
        text << Recording::formatLine (20.0 * (double) i, "200.002", bytes, 13) << "\n"
             << Recording::formatLine (20.0 * (double) i + 1.0, "200.001", bytes, 13) << "\n";
    }
    text << "60.000,200.002,30.000,10.0";
    const auto recording = home.getFile().getChildFile ("poses.csv");
    home.getFile().createDirectory();
    ASSERT_TRUE (recording.replaceWithText (text));

    const int port = freePortPair();
    writeProfiles ("rx=0\n" + profileBlock ("Quaternions", "/q", "qw,qx,qy,qz", port) + profileBlock ("Degrees", "/ypr", "yaw,pitch,roll", port));
    test::OscDump first (port), second (port + 1);
    ASSERT_TRUE (first.listening && second.listening) << "oscdump did not get ports " << port << " and " << port + 1;

    auto replay = start ({ "--replay", recording.getFullPathName().toStdString(), "--loop", "--profile", "Degrees" });
    ASSERT_TRUE (says (*replay, "tracker 200.001 connected, sending: 127.0.0.1 port " + juce::String (port) + "\n")) << replay->output();
    EXPECT_TRUE (replay->output().contains ("vantorel-bridge: " + recording.getFullPathName()
                                            + ":8: an unfinished last line left out (the recording was cut short there)\n")) << replay->output();
    ASSERT_TRUE (says (*replay, "tracker 200.002 connected, sending: 127.0.0.1 port " + juce::String (port + 1) + "\n")) << replay->output();

    for (const auto* dump : { &first, &second })
    {
        ASSERT_TRUE (test::eventually ([&] { return messagesTo (*dump, "/ypr").size() >= 9; })) << replay->output();
        EXPECT_TRUE (messagesTo (*dump, "/q").isEmpty());

        const auto messages = messagesTo (*dump, "/ypr");
        for (int i = 0; i < 9; ++i)
        {
            SCOPED_TRACE (messages[i]);
            const auto& pose = poses[i % 3];
            const auto values = juce::StringArray::fromTokens (messages[i], " ", {});
            ASSERT_EQ (values.size(), 5);
            EXPECT_EQ (values[1], "fff");
            EXPECT_NEAR (values[2].getDoubleValue(), -pose.yaw, 0.05);
            EXPECT_NEAR (values[3].getDoubleValue(), pose.pitch, 0.05);
            EXPECT_NEAR (values[4].getDoubleValue(), pose.roll, 0.05);
        }
    }
    EXPECT_TRUE (replay->isRunning());
}

TEST_F (BridgeProgram, ARecordingThatIsWrongIsRefusedNamingItsLineAndTouchesNothing)
{
    // FILE stands for the recording's path.
    const auto file = home.getFile().getChildFile ("r.csv");
    const juce::String sample = "0,100.001,1,2,3,1,0,0,0,F00021424000061E04590025F7\n";
    const auto header = juce::String (Recording::header) + "\n";

    const struct { juce::String text; std::vector<std::string> args; const char* message; } cases[] {
        { "<?xml version=\"1.0\"?>\n", { "--replay", "FILE" }, "vantorel-bridge: FILE:1: not a recording: the first line must be \"time_ms,serial," },
        { header + sample + "20,100.001,1,2,3,1,0,0,0,F000214240\n", { "--replay", "FILE" }, "vantorel-bridge: FILE:3: bad message 'F000214240'" },
        { header + sample + "20,100.001,1,2,3,1,0,0,0,F00021424000061E04590025F7F7\n", { "--replay", "FILE", "--loop" }, "vantorel-bridge: FILE:3: bad message" },
        { header + "10,100.001,1,2,3,1,0,0,0,F00021424000061E04590025F7\n" + sample, { "--replay=FILE" }, "vantorel-bridge: FILE:3: the time '0' goes back" },
        { {}, { "--replay", "FILE" }, "vantorel-bridge: FILE: no such file\n" },
        { {}, { "--loop" }, "vantorel-bridge: --loop repeats a replay; use it with --replay FILE\n" },
        { header + sample, { "--replay", "FILE", "--simulate", "1" }, "vantorel-bridge: --replay and --simulate both bring emulated trackers; give one of them\n" },
        { {}, { "--record=" }, "vantorel-bridge: --record needs a file name\n" },
        // LINK is a link to FILE
        { header + sample, { "--replay", "FILE", "--record", "FILE" }, "vantorel-bridge: cannot record to FILE: it is the recording being replayed; record to another file\n" },
        { header + sample, { "--replay", "FILE", "--record", "LINK" }, "vantorel-bridge: cannot record to LINK: it is the recording being replayed; record to another file\n" },
    };

    const auto link = home.getFile().getChildFile ("link.csv");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.front() + " " + c.args.back());
        home.getFile().createDirectory();
        file.deleteFile();
        link.deleteFile();
        ASSERT_TRUE (file.createSymbolicLink (link, true));
        if (c.text.isNotEmpty())
        {
            ASSERT_TRUE (file.replaceWithText (c.text));
        }
        const auto before = file.loadFileAsString();

        std::vector<std::string> args;
        for (const auto& a : c.args)
            args.push_back (juce::String (a).replace ("FILE", file.getFullPathName()).replace ("LINK", link.getFullPathName()).toStdString());

        juce::String output;
        EXPECT_EQ (run (args, output), 2) << output;
        EXPECT_TRUE (output.startsWith (juce::String (c.message).replace ("bridge: FILE", "bridge: " + file.getFullPathName())
                                                                .replace ("to FILE:", "to " + file.getFullPathName() + ":")
                                                                .replace ("to LINK:", "to " + link.getFullPathName() + ":")))
            << output;
        EXPECT_EQ (output.indexOfChar ('\n'), output.length() - 1) << "one line: " << output;
        EXPECT_FALSE (home.getFile().getChildFile (".config").exists());
        EXPECT_EQ (file.loadFileAsString(), before);
    }
}

TEST_F (BridgeProgram, ARecordingThatCannotBeWrittenEndsWithItsReasonWhileTheBridgingGoesOn)
{
    const int port = test::freePort();
    writeProfiles ("rx=0\n" + profileBlock ("P", "/p", "yaw", port));

    // A file that cannot be made stops the start.
    juce::String output;
    EXPECT_EQ (run ({ "--simulate", "1", "--record", "/nonexistent/r.csv" }, output), 2);
    EXPECT_EQ (output, "vantorel-bridge: cannot record to /nonexistent/r.csv: No such file or directory\n");

    test::OscDump dump (port);
    ASSERT_TRUE (dump.listening) << "oscdump did not get port " << port;

    // A pipe whose reader goes away once the recording has started: its writes fail, and no
    // signal ends the bridge.
    const auto fifo = home.getFile().getChildFile ("reader-went.csv");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const int reader = ::open (fifo.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE (reader, 0);

    const struct { juce::String target, error; } cases[] {
        { "/dev/full", "No space left on device" },
        { fifo.getFullPathName(), "Broken pipe" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.target);
        auto bridge = start ({ "--simulate", "1", "--profile", "P", "--record", c.target.toStdString() });
        ASSERT_TRUE (says (*bridge, "recording to " + c.target + "\n")) << bridge->output();
        if (c.target == fifo.getFullPathName())
            ::close (reader);

        ASSERT_TRUE (says (*bridge, "vantorel-bridge: recording ended: " + c.target + ": " + c.error + "; bridging goes on without it\n"))
            << bridge->output();

        const int before = messagesTo (dump, "/p").size();
        EXPECT_TRUE (test::eventually ([&] { return messagesTo (dump, "/p").size() >= before + 20; })) << bridge->output();
        EXPECT_TRUE (bridge->isRunning());
        EXPECT_FALSE (bridge->output().contains ("recording ended: 0 samples")) << bridge->output();

        bridge->sendSignal (SIGTERM);
        int status = -1;
        ASSERT_TRUE (bridge->waitForExit (5s, &status));
        EXPECT_EQ (status, 0);
    }
}

// A disk that fills up leaves a recording of whole lines (here a file size limit, which the
// system applies as a full disk), which replays with no line left out. The bridge's output goes
// through a pipe to a helper started before the limit.
TEST_F (BridgeProgram, ARecordingEndedByAFullDiskKeepsOnlyWholeLines)
{
    const auto recording = home.getFile().getChildFile ("cut.csv");
    home.getFile().createDirectory();

    Process::Options options;
    options.unset = { "DISPLAY", "WAYLAND_DISPLAY" };
    Process bridge ({ "/bin/bash", "-c", "trap '' XFSZ; exec > >(exec cat) 2>&1; ulimit -f 8; exec \"$0\" \"$@\"", VANTOREL_BRIDGE,
                      "--simulate", "2", "--rate", "100", "--record", recording.getFullPathName().toStdString() },
                    home.getFile(), options);
    ASSERT_TRUE (says (bridge, "vantorel-bridge: recording ended: " + recording.getFullPathName() + ": File too large; bridging goes on without it\n"))
        << bridge.output();
    EXPECT_TRUE (bridge.isRunning());

    const auto text = recording.loadFileAsString();
    EXPECT_TRUE (text.endsWithChar ('\n')) << "ends in: " << text.getLastCharacters (40);
    const auto read = Recording::read (recording, "cut.csv");
    ASSERT_TRUE (read.contents.has_value()) << read.error;
    EXPECT_EQ (read.leftOut, "");
    EXPECT_GT (read.contents->samples.size(), 10u);
}

// A file of samples all at one time, far faster than any tracker streams: every one of them
// goes out, paced rather than lost on the way, and looped, the passes that came due while one
// was being sent are skipped and told, and a signal still stops it at once.
TEST_F (BridgeProgram, ABurstOfSamplesIsReplayedWholeAsAPacedStream)
{
    const int port = test::freePort();
    writeProfiles ("rx=0\n" + profileBlock ("P", "/p", "yaw", port));
    test::OscDump dump (port);
    ASSERT_TRUE (dump.listening) << "oscdump did not get port " << port;

    const auto makeBurst = [this] (const char* name, int count)
    {
        juce::String text = juce::String (Recording::header) + "\n";
        for (int i = 0; i < count; ++i)
            text << "0,100.001,1,2,3,1,0,0,0,F00021424000061E04590025F7\n";
        const auto file = home.getFile().getChildFile (name);
        EXPECT_TRUE (file.replaceWithText (text));
        return file.getFullPathName().toStdString();
    };

    // More than the emulated ports hold at once.
    const int count = 1500;
    auto replay = start ({ "--replay", makeBurst ("burst.csv", count), "--profile", "P" });
    int status = -1;
    ASSERT_TRUE (replay->waitForExit (60s, &status)) << replay->output();
    EXPECT_EQ (status, 0);
    EXPECT_TRUE (replay->output().contains ("replay finished\n")) << replay->output();
    EXPECT_FALSE (replay->output().contains ("dropped")) << replay->output();
    EXPECT_TRUE (test::eventually ([&] { return messagesTo (dump, "/p").size() >= count; }));
    EXPECT_EQ (messagesTo (dump, "/p").size(), count);

    auto loop = start ({ "--replay", makeBurst ("short-burst.csv", 100), "--profile", "P", "--loop" });
    ASSERT_TRUE (says (*loop, " passes of the loop skipped, as they came due while an earlier pass was still being sent\n")) << loop->output();
    loop->sendSignal (SIGTERM);
    ASSERT_TRUE (loop->waitForExit (5s, &status)) << loop->output();
    EXPECT_EQ (status, 0);
}
