/*
 * Runs OSCControl with a recorder in place of real trackers and a profile file in a temporary
 * home, and checks the commands it gives, its status lines and the datagrams it sends. A test
 * writes the file first, then initialise reads it, selects a profile by name and opens the
 * listening port. Later edits take effect in two steps: refreshProfiles reads the file again, and
 * restartListening applies a changed rx= port. Recorded commands pile up until they are taken, so
 * each comparison covers what happened since the one before.
 */
#include "osc/OSCControl.h"
#include "OSCTestSupport.h"
#include "support/OscDump.h"
#include "support/Polling.h"
#include "support/SocketInode.h"
#include "support/TempHome.h"
#include "settings/AppSettings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/socket.h>

using Line = OSCControl::StatusLine;

namespace
{
    // Gives each test its own controller, recorder and home. The controller is built but not
    // initialised, so a test can still write the profile file before it is first read.
    struct ControllerFixture : ::testing::Test
    {
        void SetUp() override
        {
            profileFileIn (AppSettings::getFolder()).getParentDirectory().createDirectory();
        }

        void writeProfiles (const juce::String& text)   { profileFileIn (AppSettings::getFolder()).replaceWithText (text); }

        // Turns a name into a profile index. The chooser starts with "Disabled", so its positions
        // are one higher: in "Disabled", "A" the name A is at 1 and gives 0, while "Disabled"
        // gives -1, the index for no selection. An unknown name gives -2.
        int indexOf (const juce::String& name) const    { return controller.getChooserNames().indexOf (name) - 1; }

        // The order of these members matters. They are built from top to bottom, so the home
        // exists before the settings folder is asked for, and destroyed in reverse, so the
        // recorder outlives the controller that calls it.
        test::TempHome home;
        test::RecordingTrackers trackers;
        OSCControl controller { trackers, AppSettings::getFolder() };
    };

    struct StatusCounter : OSCControl::Listener
    {
        void bridgeStatusChanged() override     { ++changes; }
        int changes = 0;
    };
}

TEST_F (ControllerFixture, EachEventSendsTheStreamConfigurationToItsTrackers)
{
    controller.initialise (0, {});             // first start: 25 Hz, "Disabled", default profiles
    EXPECT_EQ (controller.getSelectedIndex(), -1);
    // "Disabled" plus 19 default profiles. Adding or removing a default changes this number.
    EXPECT_EQ (controller.getChooserNames().size(), 20);
    EXPECT_TRUE (trackers.take().isEmpty());

    controller.trackerConnected ("A", false);
    controller.trackerConnected ("B", true);    // held disconnected: nothing yet
    EXPECT_EQ (trackers.take(), juce::StringArray ({ "stream A rate 0 quaternion" }));

    controller.selectProfile (indexOf ("Yaw/Pitch/Roll (learnable)"), false);
    // A profile that reads angles switches the trackers from quaternions to angles. B gets the
    // command too, although its connection sent none: being held back applies to the connection
    // alone.
    EXPECT_EQ (trackers.take(), juce::StringArray ({ "stream A rate 0 euler", "stream B rate 0 euler" }));

    controller.setRateChoice (2);
    controller.setRateChoice (2);               // pressing the active rate again still sends
    EXPECT_EQ (trackers.take(), juce::StringArray ({ "stream A rate 2 euler", "stream B rate 2 euler",
                                                     "stream A rate 2 euler", "stream B rate 2 euler" }));

    controller.setRawViewRequested (true);
    controller.setRawViewRequested (true);      // no change, nothing sent
    EXPECT_EQ (trackers.take(), juce::StringArray ({ "stream A rate 2 euler raw", "stream B rate 2 euler raw" }));

    controller.configureTracker ("B");
    EXPECT_EQ (trackers.take(), juce::StringArray ({ "stream B rate 2 euler raw" }));

    // Without a profile the form goes back to quaternion, while the rate and the raw view stay as
    // they were.
    controller.selectProfile (-1, false);
    EXPECT_EQ (trackers.take(), juce::StringArray ({ "stream A rate 2 quaternion raw", "stream B rate 2 quaternion raw" }));

    // A raw= line turns raw streaming on by itself.
    controller.setRawViewRequested (false);
    // Discards the commands caused by switching the raw view off, so that the next comparison sees
    // the refresh alone.
    trackers.take();
    writeProfiles ("raw=local 9900\n\nQ\n/q\nqw,qx\nlocal 8000\n");
    controller.refreshProfiles (true);
    // The new profile is not selected, so the form stays quaternion, and "raw" can only come from
    // the raw= line since the view was switched off above.
    EXPECT_EQ (trackers.take(), juce::StringArray ({ "stream A rate 2 quaternion raw", "stream B rate 2 quaternion raw" }));
    EXPECT_TRUE (controller.isRawStreaming());
}

TEST_F (ControllerFixture, StatusLinesFollowTheSelectionTheShownTrackerAndTeach)
{
    StatusCounter counter;
    controller.addListener (&counter);
    controller.initialise (1, "Yaw/Pitch/Roll (learnable)");
    EXPECT_GT (counter.changes, 0);

    EXPECT_EQ (controller.getSelectedIndex(), 1);
    EXPECT_EQ (controller.getStatus (Line::address), "/[yaw,pitch,roll]");
    // The default's port, which another program on the machine (a user's Vantorel) may hold.
    EXPECT_THAT (controller.getStatus (Line::listening), ::testing::AnyOf ("listening: port 9010", "not listening: port 9010 is in use"));
    EXPECT_EQ (controller.getStatus (Line::teach), "off");
    EXPECT_TRUE (controller.isTeachAvailable());

    controller.trackerConnected ("A", false);
    controller.trackerConnected ("B", false);
    // The sending line speaks of the shown tracker, and none has been chosen yet, so it is empty
    // although two trackers are sending.
    EXPECT_EQ (controller.getStatus (Line::sending), "");
    controller.setShownTracker ("B");
    // B connected second, so it was moved up one port from the one A holds.
    EXPECT_EQ (controller.getStatus (Line::sending), "sending: 127.0.0.1 port 8001");

    juce::StringArray taught;
    // Three presses step through the three addresses and the fourth switches teaching off again,
    // with column -1.
    for (int press = 0; press < 4; ++press)
    {
        controller.advanceTeach();
        taught.add (controller.getStatus (Line::teach) + " " + juce::String (controller.getTeachColumn()));
    }
    EXPECT_EQ (taught, juce::StringArray ({ "/yaw 0", "/pitch 1", "/roll 2", "off -1" }));

    // Starts teaching again, so that the profile change below has an active column to reset. On a
    // profile where teaching is unavailable, a press changes nothing.
    controller.advanceTeach();
    controller.selectProfile (indexOf ("Nuendo (HeadPose, 25Hz)"), false);
    EXPECT_EQ (controller.getTeachColumn(), -1);
    EXPECT_EQ (controller.getStatus (Line::teach), "unavailable");
    EXPECT_FALSE (controller.isTeachAvailable());
    controller.advanceTeach();
    EXPECT_EQ (controller.getTeachColumn(), -1);

    controller.selectProfile (indexOf ("Spatial Audio Designer"), false);
    controller.advanceTeach();
    // This profile has a single column to teach, so the second press already switches it off.
    EXPECT_EQ (controller.getStatus (Line::teach), "/yaw");
    controller.advanceTeach();
    EXPECT_EQ (controller.getStatus (Line::teach), "off");

    controller.selectProfile (indexOf ("IEM Scene Rotator quaternion"), false);
    controller.advanceTeach();
    EXPECT_EQ (controller.getStatus (Line::teach), "/qw");

    controller.trackerDisconnected ("B");
    EXPECT_EQ (controller.getStatus (Line::sending), "");

    controller.selectProfile (-1, false);
    EXPECT_EQ (controller.getStatus (Line::address), "");
    EXPECT_EQ (controller.getStatus (Line::teach), "unavailable");
}

TEST_F (ControllerFixture, RefreshKeepsTheSelectedProfileByName)
{
    writeProfiles ("A\n/a\nyaw\nlocal 1\n\nB\n/b\nyaw\nlocal 2\n\nB\n/b2\nyaw\nlocal 3\n");
    controller.initialise (1, "B");
    // Two profiles are called B, at 1 and 2; the first one is taken.
    EXPECT_EQ (controller.getSelectedIndex(), 1);

    writeProfiles ("New\n/n\nyaw\nlocal 1\n\nA\n/a\nyaw\nlocal 1\n\nB\n/b\nyaw\nlocal 2\n");
    controller.refreshProfiles (true);
    // The new file puts "New" in front, so B is now at 2. Keeping the old index 1 would have
    // selected A.
    EXPECT_EQ (controller.getSelectedIndex(), 2);
    EXPECT_EQ (controller.getSelectedName(), "B");
    EXPECT_EQ (controller.getStatus (Line::address), "/b");

    writeProfiles ("A\n/a\nyaw\nlocal 1\n");
    controller.refreshProfiles (true);
    // When the name is gone, the selection falls back to "Disabled" and not to some other profile.
    EXPECT_EQ (controller.getSelectedIndex(), -1);
    EXPECT_EQ (controller.getChooserNames(), juce::StringArray ({ "Disabled", "A" }));
}

TEST_F (ControllerFixture, SamplesReachTheBridgeOnlyWhileAProfileIsSelected)
{
    test::UdpListener listener;
    writeProfiles ("raw=local " + juce::String (listener.port) + "\n\nYPR\n/ypr\nyaw:r,pitch:r,roll:r\nlocal "
                   + juce::String (listener.port) + "\n");
    controller.initialise (0, "Disabled");
    // Opening gives the handle that samples are sent through, while connecting is what gives the
    // tracker its destinations. Angles need both.
    const auto a = controller.trackerOpened ("A");
    controller.trackerConnected ("A", false);

    const float xyz[] { 0.5f, 0.0f, 0.0f };
    controller.anglesReceived (a, 0.5f, 0.25f, -0.125f, 0);    // "Disabled": dropped
    controller.rawSensorData (a, xyz, 0);                        // raw data goes out all the same
    auto raw = listener.receive();
    ASSERT_TRUE (raw.has_value());
    EXPECT_EQ (test::parse (raw->bytes)->address, "/raw/near/acc");
    // The raw datagram was the only one, so the angles received before it were dropped and not
    // kept for later.
    EXPECT_FALSE (listener.receive (100).has_value());

    controller.selectProfile (0, false);
    controller.anglesReceived (a, 0.5f, 0.25f, -0.125f, 0);
    auto r = listener.receive();
    ASSERT_TRUE (r.has_value());
    const auto m = test::parse (r->bytes);
    ASSERT_TRUE (m.has_value());
    // The controller flips the sign before the bridge gets the sample; the bridge itself passes a
    // yaw on unchanged. Pitch and roll keep their signs.
    EXPECT_EQ (m->arguments[0].floatValue, -0.5f);          // the yaw turns the other way
    EXPECT_EQ (m->arguments[1].floatValue, 0.25f);
    EXPECT_EQ (m->arguments[2].floatValue, -0.125f);
}

// Another program on the rx= port, whether or not it lets others share the port: the status says
// why nothing listens, never "listening", and a Refresh once the port is free takes it.
TEST_F (ControllerFixture, APortHeldByAnotherProgramIsReportedAndTakenAtTheNextRestart)
{
    // Both rounds use the same controller, so the end of each round must leave it listening on
    // nothing before initialise runs again.
    for (const bool holderShares : { true, false })
    {
        SCOPED_TRACE (holderShares ? "holder allows sharing" : "holder alone");

        auto holder = std::make_unique<juce::DatagramSocket> (false);    // reusable, as JUCE makes them
        if (! holderShares)
        {
            // Has to be cleared before the bind. On Linux, two UDP sockets can share a port if
            // both have this option set, so the first round has a holder that would permit it and
            // the second one that refuses.
            const int off = 0;
            ::setsockopt (holder->getRawSocketHandle(), SOL_SOCKET, SO_REUSEADDR, &off, sizeof (off));
        }
        // Port 0 lets the system choose a free port, which is read back on the next line. This
        // avoids clashes with whatever else runs on the machine.
        ASSERT_TRUE (holder->bindToPort (0));
        const int port = holder->getBoundPort();

        writeProfiles ("rx=" + juce::String (port) + "\n");
        controller.initialise (0, "Disabled");
        EXPECT_EQ (controller.getStatus (Line::listening), "not listening: port " + juce::String (port) + " is in use");
        EXPECT_FALSE (controller.isListening());
        EXPECT_EQ (controller.getReceiver().getBoundPort(), -1);

        // Closes the other program's socket. The controller does not notice this by itself; the
        // calls below make it try again.
        holder.reset();
        controller.refreshProfiles (true);
        controller.restartListening();
        EXPECT_EQ (controller.getStatus (Line::listening), "listening: port " + juce::String (port));
        EXPECT_TRUE (controller.isListening());

        // Now ours alone: a program that would share the port is refused it.
        juce::DatagramSocket latecomer (false);
        EXPECT_FALSE (latecomer.bindToPort (port));

        // Listening on none again, for the next round.
        writeProfiles ("rx=0\n");
        controller.refreshProfiles (true);
        controller.restartListening();
    }
}

// A reload keeps the socket of a port that stays, so that nobody can take the port in between.
// A changed port is bound before the old one is let go: where it cannot be, the old one goes on
// listening and the status says why; once it can, the old port is free again.
TEST_F (ControllerFixture, AReloadKeepsTheSocketOfAnUnchangedPortAndLetsTheOldOneGoOnlyForANewOne)
{
    // Goes through the same two steps as a user's reload: the file is read again first, and only
    // then is the port it names compared with the one in use.
    const auto reload = [this] (int rx)
    {
        writeProfiles ("rx=" + juce::String (rx) + "\n");
        controller.refreshProfiles (true);
        controller.restartListening();
    };

    const int first = test::freePort();
    writeProfiles ("rx=" + juce::String (first) + "\n");
    controller.initialise (0, "Disabled");
    ASSERT_EQ (controller.getStatus (Line::listening), "listening: port " + juce::String (first));
    // The inode identifies the socket itself. A port that was let go and bound again would have
    // the same number and the same status text but another inode. Zero means that no socket holds
    // the port.
    const auto socket = test::udpSocketInode (first);
    ASSERT_NE (socket, 0u);

    reload (first);
    EXPECT_EQ (test::udpSocketInode (first), socket) << "the port was let go and bound again";
    EXPECT_EQ (controller.getStatus (Line::listening), "listening: port " + juce::String (first));

    auto holder = std::make_unique<juce::DatagramSocket> (false);
    ASSERT_TRUE (holder->bindToPort (0));
    const int second = holder->getBoundPort();
    reload (second);
    // The status names both ports: the one still in use, and in brackets the wanted one with the
    // reason it was not taken.
    EXPECT_EQ (controller.getStatus (Line::listening),
               "listening: port " + juce::String (first) + " (port " + juce::String (second) + " is in use)");
    EXPECT_TRUE (controller.isListening());
    EXPECT_EQ (test::udpSocketInode (first), socket);

    // Still carried out where they came in before.
    const auto zero = test::OSCBytes().string ("/zero").string (",").bytes;
    juce::DatagramSocket out;
    out.write ("127.0.0.1", first, zero.data(), (int) zero.size());
    // The datagram arrives on its own time, so wait until it is queued. A flush before that would
    // find nothing to carry out.
    ASSERT_TRUE (test::pollUntil ([&] { return controller.getReceiver().getNumQueued() >= 1; }));
    controller.getReceiver().flush();
    EXPECT_EQ (trackers.take(), juce::StringArray ({ "zero " }));

    holder.reset();
    // The same text as in the failed attempt, so a reload tries a refused port again even though
    // the file has not changed.
    reload (second);
    EXPECT_EQ (controller.getStatus (Line::listening), "listening: port " + juce::String (second));
    EXPECT_EQ (test::udpSocketInode (first), 0u) << "the old port is still held";
}
