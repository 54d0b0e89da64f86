// "OSC Bridge Settings" inside the main component, with emulated trackers and a UDP socket in the
// place of the target application: the profile chooser, the rate buttons, Teach and Refresh as a
// user works them, what reaches the socket, the status lines and what is kept for the next start.
#include "MainComponentFixture.h"
#include "PanelTesting.h"

#include "support/UdpListener.h"

#include <gmock/gmock.h>

#include <osc/OSCPacket.h>
#include <osc/ProfileFile.h>

#include <cmath>

namespace
{
    using ConfigPanel::BridgePanel;

    juce::String settingsText()
    {
        return AppSettings().settingsFile->getFile().loadFileAsString();
    }
}

class BridgePanelTest : public MainComponentTest
{
protected:
    BridgePanel& panel()        { return *dynamic_cast<BridgePanel*> (main->getSectionPanel (MainPanel::oscBridgeSection)); }
    juce::String line (int n)   { return panel().getLabel (n)->getText(); }

    // A profile file whose profiles all send to the test's socket.
    void writeProfiles (const juce::String& text)
    {
        profileFileIn (AppSettings::getFolder()).getParentDirectory().createDirectory();
        profileFileIn (AppSettings::getFolder()).replaceWithText (text.replace ("PORT", juce::String (target.port)));
    }

    // As a user picks the item from the chooser's list.
    void choose (const juce::String& name)
    {
        auto& chooser = panel().getChooser();
        for (int i = 0; i < chooser.getNumItems(); ++i)
            if (chooser.getItemText (i) == name)
                return chooser.setSelectedItemIndex (i, juce::sendNotificationSync);

        FAIL() << name << " is not in the chooser";
    }

    void click (int textButton)     { PanelTesting::click (*panel().getTextButton (textButton)); }

    // The messages that reach the socket while the trackers stream for a tenth of a second.
    std::vector<OSCPacket::Message> received()
    {
        target.drain (0);
        emulated.advance (0.1);

        std::vector<OSCPacket::Message> messages;
        for (auto& datagram : target.drain (100))
        {
            OSCPacket::Message m;
            if (OSCPacket::parse (datagram.bytes.data(), datagram.bytes.size(), m) == OSCPacket::Kind::message)
                messages.push_back (m);
        }
        return messages;
    }

    static juce::StringArray addresses (const std::vector<OSCPacket::Message>& messages)
    {
        juce::StringArray all;
        for (auto& m : messages)
            all.addIfNotAlreadyThere (m.address);
        return all;
    }

    Emulator::HeadTrackerDevice::Stream streamOf (Emulator::EmulatedHeadTracker& tracker)
    {
        return tracker.withTracker ([] (Emulator::HeadTrackerDevice& d) { return d.getStream(); });
    }

    test::UdpListener target;
};

TEST_F (BridgePanelTest, AFirstStartStreamsQuaternionsAtTwentyFiveHertzWithNothingSelected)
{
    start();
    auto& tracker = plugTracker ("100.001");
    settle (1);

    ASSERT_EQ (panel().getTitle(), "OSC Bridge Settings");
    EXPECT_EQ (panel().getHeight(), BridgePanel::height);
    EXPECT_TRUE (panel().getToggle (0)->getToggleState()) << "25Hz, not the 50 Hz the bridge starts with";
    EXPECT_FALSE (panel().getToggle (1)->getToggleState());
    EXPECT_EQ (panel().getChooser().getText(), "Disabled");
    EXPECT_EQ (panel().getChooser().getNumItems(), 20);
    EXPECT_EQ (line (BridgePanel::addressLine), "");
    // The default's port, which another program on the machine (a user's Vantorel) may hold.
    EXPECT_THAT (line (BridgePanel::listeningLine), ::testing::AnyOf ("listening: port 9010", "not listening: port 9010 is in use"));
    EXPECT_EQ (line (BridgePanel::teachLine), "unavailable");
    EXPECT_FALSE (panel().getTextButton (BridgePanel::teachButton)->isEnabled());

    const auto stream = streamOf (tracker);
    EXPECT_TRUE (stream.on);
    EXPECT_EQ (stream.rateHz, 25);
    EXPECT_TRUE (stream.quaternion);
    EXPECT_FALSE (stream.rawData);
    EXPECT_TRUE (received().empty()) << "nothing is sent while no profile is chosen";
}

TEST_F (BridgePanelTest, TheChosenProfileReachesItsTargetAndDisabledStopsIt)
{
    writeProfiles ("rx=0\n\nAngles\n/[yaw,pitch,roll]\nyaw,pitch,roll\nlocal PORT\n\n"
                   "Quaternion\n/q\nqw,qx,qy,qz\nlocal PORT\n");
    start();
    auto& tracker = plugTracker ("100.001");
    settle (1);
    main->getMainPanel().timerTick();       // the tracker is shown

    choose ("Angles");
    EXPECT_FALSE (streamOf (tracker).quaternion) << "an angle profile asks for angles";
    EXPECT_EQ (line (BridgePanel::addressLine), "/[yaw,pitch,roll]");
    EXPECT_EQ (line (BridgePanel::sendingLine), "sending: 127.0.0.1 port " + juce::String (target.port));
    EXPECT_EQ (line (BridgePanel::listeningLine), "");
    EXPECT_TRUE (settingsText().contains (R"(name="profile" val="Angles")"));

    const auto angles = received();
    ASSERT_FALSE (angles.empty()) << "no sample reached the target";
    EXPECT_EQ (addresses (angles), juce::StringArray ({ "/yaw", "/pitch", "/roll" }));

    // The last sample carries the head much as the tracker has it now (it moves some 2 degrees
    // between samples), with the yaw turned round.
    float yaw, pitch, roll;
    tracker.withTracker ([&] (Emulator::HeadTrackerDevice& d) { d.headAngles (yaw, pitch, roll); });
    const auto last = angles.end() - 3;
    EXPECT_NEAR (last[0].arguments[0].floatValue, -juce::radiansToDegrees (yaw), 2.0);
    EXPECT_NEAR (last[1].arguments[0].floatValue, juce::radiansToDegrees (pitch), 2.0);
    EXPECT_NEAR (last[2].arguments[0].floatValue, juce::radiansToDegrees (roll), 2.0);

    choose ("Quaternion");
    EXPECT_TRUE (streamOf (tracker).quaternion);
    const auto quaternions = received();
    ASSERT_FALSE (quaternions.empty());
    EXPECT_EQ (addresses (quaternions), juce::StringArray ("/q"));
    EXPECT_EQ (quaternions.back().typeTags, "ffff");

    choose ("Disabled");
    EXPECT_TRUE (received().empty()) << "samples still reach the target after \"Disabled\"";
    EXPECT_EQ (line (BridgePanel::addressLine), "");
    EXPECT_EQ (line (BridgePanel::sendingLine), "");
    EXPECT_TRUE (settingsText().contains (R"(name="profile" val="Disabled")"));
}

TEST_F (BridgePanelTest, TeachSendsOneAddressAtATime)
{
    writeProfiles ("rx=0\n\nThree\n/[a,b,c]\nyaw,pitch,roll\nlocal PORT\n\n"
                   "One message\n/abc\nyaw,pitch,roll\nlocal PORT\n");
    start();
    plugTracker ("100.001");
    settle (1);
    choose ("Three");

    auto& teach = *panel().getTextButton (BridgePanel::teachButton);
    EXPECT_TRUE (teach.isEnabled());
    EXPECT_EQ (line (BridgePanel::teachLine), "off");

    struct Press { const char* shown; juce::StringArray sent; };
    const Press presses[] = {
        { "/a",  { "/a" } },
        { "/b",  { "/b" } },
        { "/c",  { "/c" } },
        { "off", { "/a", "/b", "/c" } },
    };

    for (const auto& press : presses)
    {
        SCOPED_TRACE (press.shown);
        PanelTesting::click (teach);
        EXPECT_EQ (line (BridgePanel::teachLine), press.shown);
        EXPECT_EQ (addresses (received()), press.sent);
    }

    // Teaching stops with a new choice; one message carrying three terms cannot be taught.
    PanelTesting::click (teach);
    choose ("One message");
    EXPECT_EQ (line (BridgePanel::teachLine), "unavailable");
    EXPECT_FALSE (teach.isEnabled());
    EXPECT_EQ (addresses (received()), juce::StringArray ("/abc"));
}

TEST_F (BridgePanelTest, RefreshReadsTheEditedFileAndKeepsTheChoiceByName)
{
    writeProfiles ("rx=0\n\nA\n/a\nyaw\nlocal PORT\n\nB\n/b\nyaw\nlocal PORT\n");
    start();
    plugTracker ("100.001");
    settle (1);
    choose ("B");

    // A profile added in front, B with a new address, and a listening port.
    writeProfiles ("rx=0\n\nNew\n/n\nyaw\nlocal PORT\n\nA\n/a\nyaw\nlocal PORT\n\nB\n/b2\nyaw\nlocal PORT\n");
    EXPECT_EQ (addresses (received()), juce::StringArray ("/b")) << "the file is read only on Refresh";
    click (BridgePanel::refreshButton);

    auto& chooser = panel().getChooser();
    EXPECT_EQ (chooser.getNumItems(), 4);
    EXPECT_EQ (chooser.getItemText (1), "New");
    EXPECT_EQ (chooser.getText(), "B");
    EXPECT_EQ (line (BridgePanel::addressLine), "/b2");
    EXPECT_EQ (addresses (received()), juce::StringArray ("/b2"));

    // B gone: nothing is chosen, and nothing is kept for the next start.
    writeProfiles ("rx=9123\n\nA\n/a\nyaw\nlocal PORT\n");
    click (BridgePanel::refreshButton);
    EXPECT_EQ (chooser.getText(), "Disabled");
    EXPECT_EQ (chooser.getNumItems(), 2);
    EXPECT_EQ (line (BridgePanel::listeningLine), "listening: port 9123");
    EXPECT_TRUE (settingsText().contains (R"(name="profile" val="Disabled")"));
    EXPECT_TRUE (received().empty());
}

TEST_F (BridgePanelTest, RateAndProfileAreKeptForTheNextStart)
{
    writeProfiles ("rx=0\n\nA\n/a\nyaw\nlocal PORT\n\nB\n/b\nyaw\nlocal PORT\n");
    start();
    auto& tracker = plugTracker ("100.001");
    settle (1);

    PanelTesting::click (*panel().getToggle (2));
    EXPECT_EQ (streamOf (tracker).rateHz, 100);
    EXPECT_TRUE (settingsText().contains (R"(name="rate" val="100")"));

    // The active button again stays on.
    PanelTesting::click (*panel().getToggle (2));
    EXPECT_TRUE (panel().getToggle (2)->getToggleState());
    EXPECT_EQ (streamOf (tracker).rateHz, 100);

    choose ("B");
    main.reset();
    emulated.devices.clear();

    start();
    EXPECT_TRUE (panel().getToggle (2)->getToggleState());
    EXPECT_FALSE (panel().getToggle (0)->getToggleState());
    EXPECT_EQ (panel().getChooser().getText(), "B");
    EXPECT_EQ (line (BridgePanel::addressLine), "/b");

    auto& again = plugTracker ("100.001");
    settle (1);
    EXPECT_EQ (streamOf (again).rateHz, 100);
    EXPECT_FALSE (streamOf (again).quaternion);
    EXPECT_EQ (addresses (received()), juce::StringArray ("/b"));
}

TEST_F (BridgePanelTest, TheSendingLineFollowsTheShownTracker)
{
    writeProfiles ("rx=0\n\nA\n/a\nyaw\nlocal PORT\n");
    start();
    choose ("A");
    plugTracker ("100.001");
    plugTracker ("100.002");
    settle (2);

    // Each tracker has a port of its own; the line names the shown one's.
    main->getMainPanel().timerTick();
    EXPECT_EQ (line (BridgePanel::sendingLine), "sending: 127.0.0.1 port " + juce::String (target.port));

    emulated.devices.front()->unplug();
    settle (1);
    EXPECT_EQ (line (BridgePanel::sendingLine), "") << "the shown tracker is gone";

    main->getMainPanel().timerTick();
    EXPECT_EQ (line (BridgePanel::sendingLine), "sending: 127.0.0.1 port " + juce::String (target.port + 1));
}

// While nothing is chosen nothing goes out, and the main view says so where a new user looks.
TEST_F (BridgePanelTest, TheMainViewSaysOscIsOffWhileDisabledIsChosen)
{
    start();
    EXPECT_TRUE (main->getMainPanel().isOscOff());

    choose ("Quaternion (composite)");
    EXPECT_FALSE (main->getMainPanel().isOscOff());

    choose ("Disabled");
    EXPECT_TRUE (main->getMainPanel().isOscOff());
}

namespace
{
    // The number after `prefix` in a figures line, or -1.
    double figureAfter (const juce::String& line, const juce::String& prefix)
    {
        return line.startsWith (prefix) ? line.substring (prefix.length()).getDoubleValue() : -1.0;
    }
}

// The figures the panel shows while on screen, the tracker streaming at each rate in the
// emulator's time and the panel's steps told the same time.
TEST_F (BridgePanelTest, TheFiguresFollowTheRateAndSayWhenSamplesStopOrNothingIsSent)
{
    writeProfiles ("rx=0\n\nAngles\n/ypr\nyaw,pitch,roll\nlocal PORT\n");
    start();
    auto& tracker = plugTracker ("100.001");
    tracker.withTracker ([] (Emulator::HeadTrackerDevice& d) { d.heldPose = Emulator::HeadTrackerDevice::Pose { 0.5f, -0.2f, 0.1f }; });
    settle (1);
    main->getMainPanel().timerTick();
    choose ("Angles");

    const auto figuresLine = [this] (int n) { return line (BridgePanel::firstFiguresLine + n); };
    const auto out = "out 127.0.0.1 port " + juce::String (target.port) + ": ";

    EXPECT_FALSE (session->getOSCControl().getBridge().isCounting()) << "nothing is counted while the panel is not on screen";
    panel().showingChanged (true);
    EXPECT_TRUE (session->getOSCControl().getBridge().isCounting());

    for (auto [toggle, hz] : { std::pair (0, 25.0), std::pair (2, 100.0), std::pair (1, 50.0) })
    {
        SCOPED_TRACE (hz);
        PanelTesting::click (*panel().getToggle (toggle));

        // Over the change of rate, then two seconds at the new one.
        emulated.advance (0.5);
        panel().refreshFigures (0.5);
        target.drain (0);
        emulated.advance (2.0);
        panel().refreshFigures (2.0);
        target.drain (0);

        EXPECT_NEAR (figureAfter (figuresLine (0), "in "), hz, hz * 0.1) << figuresLine (0);
        EXPECT_NEAR (figureAfter (figuresLine (1), out), hz, hz * 0.1) << figuresLine (1);
        EXPECT_TRUE (figuresLine (2).startsWith ("latency p50 ")) << figuresLine (2);
        // In degrees, the yaw turned round.
        const auto sent = juce::StringArray::fromTokens (figuresLine (3), " ", {});
        ASSERT_EQ (sent.size(), 5) << figuresLine (3);
        EXPECT_EQ (sent[1], "/ypr");
        EXPECT_NEAR (sent[2].getDoubleValue(), -28.65, 0.1);
        EXPECT_NEAR (sent[3].getDoubleValue(), -11.46, 0.1);
        EXPECT_NEAR (sent[4].getDoubleValue(), 5.73, 0.1);
    }

    // The tracker sends nothing for a second.
    panel().refreshFigures (1.0);
    EXPECT_EQ (figuresLine (0), "no samples");
    EXPECT_EQ (figuresLine (1), "");

    choose ("Disabled");
    emulated.advance (0.5);
    panel().refreshFigures (0.5);
    EXPECT_EQ (figuresLine (0), "Disabled: nothing is sent");
    EXPECT_EQ (figuresLine (1), "");

    panel().showingChanged (false);
    EXPECT_FALSE (session->getOSCControl().getBridge().isCounting()) << "the statistics stay on once the panel is gone";
}

// A sample of more messages than the panel has lines for: the last line counts the rest.
TEST_F (BridgePanelTest, TheMessagesLeftOutAreCounted)
{
    writeProfiles ("rx=0\n\nNine\n/[a,b,c,d,e,f,g,h,i]\nyaw,pitch,roll,yaw,pitch,roll,yaw,pitch,roll\nlocal PORT\n");
    start();
    plugTracker ("100.001");
    settle (1);
    main->getMainPanel().timerTick();
    choose ("Nine");
    panel().showingChanged (true);

    for (int i = 0; i < 2; ++i)
    {
        emulated.advance (0.5);
        panel().refreshFigures (0.5);
    }

    // In, out, latency, then four lines for the messages: three of them and the count.
    const auto figuresLine = [this] (int n) { return line (BridgePanel::firstFiguresLine + n); };
    EXPECT_TRUE (figuresLine (3).startsWith ("sent /a ")) << figuresLine (3);
    EXPECT_TRUE (figuresLine (5).startsWith ("/c ")) << figuresLine (5);
    EXPECT_EQ (figuresLine (6), "and 6 more");
}
