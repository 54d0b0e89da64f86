// What the bridge sends, decoded by an independent OSC implementation (liblo's oscdump), and
// commands sent by liblo's oscsend, carried out by the receiver.
#include "osc/OSCBridge.h"
#include "osc/OSCCommandReceiver.h"
#include "osc/RemoteCommands.h"
#include "osc/TrackerOSCWiring.h"
#include "support/TempHome.h"
#include "osc/TrackerCommands.h"
#include "link/LinkFixture.h"
#include "support/OscDump.h"
#include "support/Polling.h"
#include "settings/AppSettings.h"
#include "osc/BuiltInProfiles.h"

#include <gtest/gtest.h>


namespace
{
    // Writes each call down as a line of text in the order it came, so one comparison checks which
    // calls were made, with what and in what order. An empty serial leaves its mark as a space:
    // "zero " is a zero without a serial.
    struct Recorder : TrackerCommands
    {
        int zero (const juce::String& serial) override                     { calls.add ("zero " + serial); return 1; }
        void notifyTravelModeChanged (const juce::String& serial) override { calls.add ("notify " + serial); }
        int setTravelMode (const juce::String& serial, TravelMode mode) override
        {
            calls.add ("travel " + serial + " " + juce::String ((int) mode));
            return 1;
        }
        void sendStreamConfiguration (const juce::String&, int, bool, bool) override {}

        juce::StringArray calls;
    };

    // Six decimals, the form in which oscdump's floats appear in the expected lines below.
    juce::String f (float v)    { return juce::String::formatted ("%f", (double) v); }
}

TEST (OSCInterop, OscdumpDecodesWhatTheDefaultProfilesSend)
{
    test::OscDump dump;
    auto set = parseProfiles (defaultProfileText());
    // Every profile's first destination is pointed at oscdump's port. This has to happen before
    // the set goes to the bridge.
    for (auto& p : set.profiles)
        p.destinations[0].port = dump.port;
    // Copied because the set is moved into the bridge below, while the test still needs the names
    // and parameters.
    const auto profiles = set.profiles;

    OSCBridge bridge;
    bridge.loadProfiles (std::move (set));
    bridge.trackerConnected ("100.414");
    const auto tracker = bridge.openOutput ("100.414");

    // The index serves both this copy and the bridge's own list, which have the same order. A name
    // has to match the default text letter for letter, since the callers use the result without
    // checking for -1.
    const auto indexOf = [&] (const char* name)
    {
        for (size_t i = 0; i < profiles.size(); ++i)
            if (profiles[i].name == name)
                return (int) i;
        return -1;
    };

    ASSERT_TRUE (dump.listening) << "oscdump never listened on a free port";
    bridge.selectProfile (indexOf ("Quaternion (composite)"), false);
    bridge.sendQuaternion (tracker, -1, 0.5f, -0.5f, 0.25f, 0.125f);
    // The first message is waited for on its own, with the longer limit, before more are sent. The
    // count taken next is then a firm starting point for the later ones.
    ASSERT_TRUE (test::pollUntil ([&] { return dump.lines().size() > 0; }, 10000));

    const auto before = dump.lines().size();
    const float yaw = 0.5236f, pitch = 0.1745f, roll = -0.2f;

    bridge.selectProfile (indexOf ("Yaw/Pitch/Roll (learnable)"), false);
    bridge.sendEuler (tracker, -1, yaw, pitch, roll);
    bridge.selectProfile (indexOf ("Nuendo (HeadPose, 25Hz)"), false);
    bridge.sendEuler (tracker, -1, yaw, pitch, roll);

    // Four more: the learnable profile sends yaw, pitch and roll as a message each, and the Nuendo
    // profile sends one message with everything in it.
    ASSERT_TRUE (test::pollUntil ([&] { return dump.lines().size() >= before + 4; }, 5000));
    const auto messages = dump.messages();

    // These four values are exact in binary floating point, so the six printed decimals are exact
    // too.
    EXPECT_EQ (messages[0], "/quaternion ffff 0.500000 -0.500000 0.250000 0.125000");

    const auto& learnable = profiles[(size_t) indexOf ("Yaw/Pitch/Roll (learnable)")];
    EXPECT_EQ (messages[before + 0], "/yaw f " + f (eulerValue (learnable.parameters[0], yaw, pitch, roll)));
    EXPECT_EQ (messages[before + 1], "/pitch f " + f (eulerValue (learnable.parameters[1], yaw, pitch, roll)));
    EXPECT_EQ (messages[before + 2], "/roll f " + f (eulerValue (learnable.parameters[2], yaw, pitch, roll)));
    // A fixed number beside the computed ones: the lines above take eulerValue at its word, and
    // this one would notice if its scaling changed.
    EXPECT_EQ (messages[before + 0], "/yaw f 0.583333");

    const auto& nuendo = profiles[(size_t) indexOf ("Nuendo (HeadPose, 25Hz)")];
    // Seven floats: four zeros, then the values of parameters 4 to 6.
    EXPECT_EQ (messages[before + 3], "/head_pose fffffff 0.000000 0.000000 0.000000 0.000000 "
                                     + f (eulerValue (nuendo.parameters[4], yaw, pitch, roll)) + " "
                                     + f (eulerValue (nuendo.parameters[5], yaw, pitch, roll)) + " "
                                     + f (eulerValue (nuendo.parameters[6], yaw, pitch, roll)));
    // Again fixed numbers. They are pitch, yaw and roll in degrees with the sign turned round: a
    // pitch of 0.1745 radians comes out as -9.998114, a roll of -0.2 as 11.459156.
    EXPECT_TRUE (messages[before + 3].endsWith (" -9.998114 -30.000067 11.459156"));
}

TEST (OSCInterop, OscsendCommandsAreCarriedOut)
{
    // Declared before the receiver, whose callback refers to it, so that it is destroyed after it.
    Recorder trackers;
    OSCCommandReceiver receiver ([&] (const OSCPacket::Message& m) { RemoteCommands::handle (m, trackers); });
    // Port 0 lets the system pick a free one, which is why the number is asked for only after
    // connecting.
    ASSERT_TRUE (receiver.connect (0));
    const auto port = juce::String (receiver.getBoundPort());

    // The last command, a lone string for /travel, is received but must lead to no call at all.
    const juce::StringArray commands[] {
        { "oscsend", "localhost", port, "/zero" },
        { "oscsend", "localhost", port, "/zero", "s", "100.414" },
        { "oscsend", "localhost", port, "/travel", "i", "2" },
        { "oscsend", "localhost", port, "/travel", "sf", "100.414", "1.7" },
        { "oscsend", "localhost", port, "/travel", "s", "2" },
    };

    // Each oscsend ends before the next one starts, which keeps the messages in the order of the
    // list.
    for (const auto& command : commands)
    {
        juce::ChildProcess process;
        ASSERT_TRUE (process.start (command));
        ASSERT_TRUE (process.waitForProcessToFinish (5000));
        EXPECT_EQ (process.getExitCode(), 0u);
    }

    // Handling waits for flush(), so all five messages have to be queued first, the one that does
    // nothing included.
    ASSERT_TRUE (test::pollUntil ([&] { return receiver.getNumQueued() >= 5; }, 5000));
    receiver.flush();
    // "travel  2" has two spaces because the serial between them is empty. The float 1.7 arrives
    // as mode 1: the fraction is dropped, not rounded.
    EXPECT_EQ (trackers.calls, juce::StringArray ({ "zero ", "zero 100.414", "travel  2", "notify ",
                                                    "travel 100.414 1", "notify 100.414" }));
}

namespace
{
    using OscsendToTrackers = test::LinkTest;
}

// The same commands, from oscsend through the bridge's listening port and the tracker
// connection to two emulated trackers.
TEST_F (OscsendToTrackers, ZeroAndTravelReachEmulatedTrackers)
{
    test::TempHome home;
    const int port = test::freePort();
    profileFileIn (AppSettings::getFolder()).getParentDirectory().createDirectory();
    // Written before the wiring is built and initialised on this folder. The rx line names the
    // port on which the bridge listens and to which oscsend sends below.
    profileFileIn (AppSettings::getFolder()).replaceWithText ("rx=" + juce::String (port) + "\n");

    Midi::TrackerConnection connection (scanner);
    TrackerOSCWiring link (connection, AppSettings::getFolder());
    auto& controller = link.getOSCControl();
    controller.initialise (0, "Disabled");
    ASSERT_TRUE (controller.getReceiver().isConnected());

    auto& a = addTracker ("100.414");
    auto& b = addTracker ("100.415");
    tick (3);
    ASSERT_EQ (connection.getNumTrackers(), 2);

    const auto state = [] (Emulator::EmulatedHeadTracker& t)
    {
        return t.withTracker ([] (Emulator::HeadTrackerDevice& d)
        {
            return juce::String (d.zeroCount()) + " " + juce::String ((int) d.getSettings().travelMode);
        });
    };

    // Each command, then each tracker's zero count and travel mode as written (4 off, 6 slow, 7 fast).
    struct Case { juce::StringArray arguments; const char* a; const char* b; };
    // The states add up from case to case, as the trackers are never reset. "/z*" is an address
    // pattern that matches /zero, so it takes the counts from 1 and 2 to 2 and 3. A mode may come
    // as an integer, a float or, after a serial, a string; the lone string at the end changes
    // nothing.
    const Case cases[] {
        { { "/zero" },                             "1 4", "1 4" },
        { { "/zero", "s", "100.415" },             "1 4", "2 4" },
        { { "/z*", "i", "1" },                     "2 4", "3 4" },
        { { "/travel", "i", "2" },                 "2 7", "3 7" },
        { { "/travel", "sf", "100.414", "1.7" },   "2 6", "3 7" },
        { { "/travel", "ss", "100.415", "0" },     "2 6", "3 4" },
        { { "/travel", "s", "2" },                 "2 6", "3 4" },
    };

    for (const auto& c : cases)
    {
        juce::StringArray command { "oscsend", "localhost", juce::String (port) };
        command.addArray (c.arguments);
        juce::ChildProcess process;
        ASSERT_TRUE (process.start (command));
        ASSERT_TRUE (process.waitForProcessToFinish (5000));
        // Also shows that the last command did arrive, so its unchanged states mean that it was
        // ignored and not that it was lost.
        ASSERT_TRUE (test::pollUntil ([&] { return controller.getReceiver().getNumQueued() >= 1; }, 5000));
        // The receiver goes first: the command has to be carried out before flushing the ports can
        // bring its effect to the trackers.
        controller.getReceiver().flush();
        ports.flush();

        EXPECT_EQ (state (a), c.a) << c.arguments.joinIntoString (" ");
        EXPECT_EQ (state (b), c.b) << c.arguments.joinIntoString (" ");
    }
}
