// The OSC bridge panel in the demonstration program, worked with the mouse on the test's own X
// display, with liblo's oscdump as the target application and oscsend as the remote control:
// choosing a profile starts its stream and "Disabled" stops it, Teach sends one address at a
// time, Refresh takes up an edited profile file, the choices survive a restart, and "/zero"
// reaches the tracker.
#include "DemoProgramTest.h"

#include <ui/panels/BridgePanel.h>

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;
using ConfigPanel::BridgePanel;

namespace
{
    // The main view's OSC section button, in the view's own coordinates.
    const juce::Point<int> bridgeButton { 32, 50 };

    // In the bridge panel, which opens above the view: the chooser, the 100 Hz button, Teach and
    // Refresh.
    const juce::Point<int> chooser { 120, 174 }, rate100Button { 40, 116 }, teachButton { 60, 283 }, refreshButton { 66, 315 };

    int freePort()
    {
        juce::DatagramSocket probe;
        probe.bindToPort (0, "127.0.0.1");
        return probe.getBoundPort();
    }

    // The chooser's items in the profile file below.
    enum Item { disabledItem = 0, anglesItem = 1, quaternionItem = 2, numItems = 3 };
}

class BridgeWindowTest : public DemoProgramTest
{
protected:
    void SetUp() override
    {
        DemoProgramTest::SetUp();
        writeProfiles ("Angles", "/[yaw,pitch,roll]");
        dump = std::make_unique<Process> (std::vector<std::string> { "oscdump", "-L", std::to_string (dumpPort) }, home);
    }

    void TearDown() override
    {
        dump.reset();
        DemoProgramTest::TearDown();
    }

    // Two profiles sending to oscdump (the first tracker on its port, the second on the next),
    // and the listening port.
    void writeProfiles (const juce::String& firstName, const juce::String& firstAddress)
    {
        const auto file = home.getChildFile (".config/VantorelDemo/Profiles.txt");
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("rx=" + juce::String (rxPort) + "\n\n"
                              + firstName + "\n" + firstAddress + "\nyaw,pitch,roll\nlocal " + juce::String (dumpPort) + "\n\n"
                              "Quaternion (composite)\n/quaternion\nqw,qx,qy,qz\nlocal " + juce::String (dumpPort) + "\n");
    }

    // A profile stored as chosen, as a previous run would have left it.
    void storeProfile (const juce::String& name)
    {
        home.getChildFile (".config/VantorelDemo/Vantorel.settings")
            .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"profile\" val=\"" + name + "\"/>\n</PROPERTIES>\n");
    }

    juce::String settings() const
    {
        return home.getChildFile (".config/VantorelDemo/Vantorel.settings").loadFileAsString();
    }

    void openPanel (Desktop::WindowId window)
    {
        click (window, bridgeButton);
        ASSERT_TRUE (heightBecomes (window, twoTrackerHeight + BridgePanel::height)) << "the bridge panel never opened";
    }

    // Opens the chooser's list with a click and clicks one of its items, until the demonstration
    // says that profile is in use: a click that a loaded X server loses is made again, as a user
    // would make it.
    bool choose (Desktop::WindowId window, int item, const std::string& profile)
    {
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            const auto before = desktop.viewableTopLevelWindows();
            if (shell (clickCommand (desktop.screenBounds (window).getPosition() + chooser, 1)) != 0)
                return false;

            if (const auto list = desktop.waitForNewWindow (before); list != 0)
            {
                // Not a wait for anything: a menu ignores clicks for a moment after it opens,
                // however fast or slow the machine, so the click must come at least that much later.
                std::this_thread::sleep_for (400ms);

                // The items fill the list from its top, inside a border of 2 pixels.
                const auto bounds = desktop.screenBounds (list);
                const int itemHeight = (bounds.getHeight() - 4) / numItems;
                if (shell (clickCommand ({ bounds.getCentreX(), bounds.getY() + 2 + itemHeight * item + itemHeight / 2 }, 1)) == 0
                    && test::eventually ([&] { return demoSaid ("OSC profile: " + profile); }, 5s))
                    return true;
            }

            shell ("xdotool key Escape");     // whatever is still open goes before the next try
        }

        return false;
    }

    // The addresses oscdump printed, in order.
    juce::StringArray dumped() const
    {
        juce::StringArray lines, addresses;
        lines.addLines (dump->output());
        for (const auto& line : lines)
            for (const auto& token : juce::StringArray::fromTokens (line, " ", {}))
                if (token.startsWith ("/"))
                {
                    addresses.add (token);
                    break;
                }
        return addresses;
    }

    // Whether the last `count` messages oscdump printed all carry one of these addresses, and
    // every one of them comes up.
    bool latestAre (const juce::StringArray& expected, int count = 12) const
    {
        const auto all = dumped();
        if (all.size() < count)
            return false;

        juce::StringArray seen;
        for (int i = all.size() - count; i < all.size(); ++i)
        {
            if (! expected.contains (all[i]))
                return false;
            seen.addIfNotAlreadyThere (all[i]);
        }
        return seen.size() == expected.size();
    }

    bool demoSaid (const juce::String& line) const     { return demo->output().contains (line + "\n"); }

    const int dumpPort = freePort();
    const int rxPort = freePort();
    std::unique_ptr<Process> dump;
};

TEST_F (BridgeWindowTest, AProfileChosenWithTheMouseStreamsAndDisabledStops)
{
    // A first start chooses a profile by itself, and says where the stream goes.
    const auto window = startDemo();
    ASSERT_NE (window, 0u) << "the window with two trackers never showed";
    EXPECT_TRUE (test::eventually ([&] { return latestAre ({ "/quaternion" }); })) << "oscdump never showed the stream:\n" << dump->output();
    EXPECT_TRUE (demoSaid ("head tracker 100.001: OSC sending: 127.0.0.1 port " + std::to_string (dumpPort))) << demo->output();

    openPanel (window);
    ASSERT_TRUE (choose (window, anglesItem, "Angles")) << demo->output();
    EXPECT_TRUE (test::eventually ([&] { return latestAre ({ "/yaw", "/pitch", "/roll" }); }))
        << "oscdump never showed the chosen profile:\n" << dumped().joinIntoString (" ").getLastCharacters (400);
    EXPECT_TRUE (demoSaid ("head tracker 100.001: streams angles at 25 Hz")) << demo->output();
    EXPECT_TRUE (settings().contains (R"(name="profile" val="Angles")"));

    ASSERT_TRUE (choose (window, disabledItem, "Disabled")) << demo->output();
    EXPECT_TRUE (settings().contains (R"(name="profile" val="Disabled")"));

    // A marker through oscdump shows where its output stands; nothing of the profile follows it.
    ASSERT_TRUE (test::eventually ([&] {
        shell ("oscsend 127.0.0.1 " + std::to_string (dumpPort) + " /marker");
        return dumped().contains ("/marker");
    }));
    const int marker = dumped().indexOf ("/marker");
    EXPECT_FALSE (test::eventually ([&] {
        const auto all = dumped();
        for (int i = marker; i < all.size(); ++i)
            if (all[i] != "/marker")
                return true;
        return false;
    }, 1s)) << "samples still arrive after \"Disabled\":\n" << dumped().joinIntoString (" ").getLastCharacters (400);
}

TEST_F (BridgeWindowTest, TeachSendsOneAddressAtATime)
{
    storeProfile ("Angles");
    const auto window = startDemo();
    ASSERT_NE (window, 0u) << "the window with two trackers never showed";
    ASSERT_TRUE (test::eventually ([&] { return latestAre ({ "/yaw", "/pitch", "/roll" }); })) << dump->output();

    openPanel (window);
    for (const juce::StringArray& expected : { juce::StringArray ("/yaw"), juce::StringArray ("/pitch"), juce::StringArray ("/roll"),
                                              juce::StringArray ({ "/yaw", "/pitch", "/roll" }) })
    {
        SCOPED_TRACE (expected.joinIntoString (" "));
        click (window, teachButton);
        EXPECT_TRUE (test::eventually ([&] { return latestAre (expected); }))
            << dumped().joinIntoString (" ").getLastCharacters (400);
    }
}

TEST_F (BridgeWindowTest, RefreshTakesUpTheEditedProfileFile)
{
    storeProfile ("Angles");
    const auto window = startDemo();
    ASSERT_NE (window, 0u) << "the window with two trackers never showed";
    ASSERT_TRUE (test::eventually ([&] { return latestAre ({ "/yaw", "/pitch", "/roll" }); })) << dump->output();

    // The same profile, now with addresses of its own.
    writeProfiles ("Angles", "/head/[y,p,r]");
    openPanel (window);
    click (window, refreshButton);
    EXPECT_TRUE (test::eventually ([&] { return latestAre ({ "/head/y", "/head/p", "/head/r" }); }))
        << "the edited layout never arrived:\n" << dumped().joinIntoString (" ").getLastCharacters (400);
}

TEST_F (BridgeWindowTest, RateAndProfileAreRestoredAtTheNextStart)
{
    auto window = startDemo();
    ASSERT_NE (window, 0u) << "the window with two trackers never showed";
    openPanel (window);
    click (window, rate100Button);
    ASSERT_TRUE (choose (window, anglesItem, "Angles")) << demo->output();
    ASSERT_TRUE (test::eventually ([&] { return demoSaid ("head tracker 100.002: streams angles at 100 Hz"); })) << demo->output();

    // The trackers hear of the choice a moment before it is stored: wait for the file.
    ASSERT_TRUE (test::eventually ([&] { return settings().contains (R"(name="rate" val="100")")
                                       && settings().contains (R"(name="profile" val="Angles")"); })) << settings();

    // Killed at once, started again.
    demo.reset();
    window = startDemo();
    ASSERT_NE (window, 0u) << "the restarted window never showed";
    EXPECT_TRUE (test::eventually ([&] { return demoSaid ("head tracker 100.001: streams angles at 100 Hz"); })) << demo->output();
    EXPECT_TRUE (demoSaid ("OSC profile: Angles")) << demo->output();
    EXPECT_TRUE (test::eventually ([&] { return latestAre ({ "/yaw", "/pitch", "/roll" }); }));
}

TEST_F (BridgeWindowTest, AZeroSentWithOscsendZeroesTheTracker)
{
    const auto window = startDemo();
    ASSERT_NE (window, 0u) << "the window with two trackers never showed";
    ASSERT_TRUE (test::eventually ([&] { return demoSaid ("OSC commands: listening: port " + std::to_string (rxPort)); })) << demo->output();

    ASSERT_EQ (shell ("oscsend 127.0.0.1 " + std::to_string (rxPort) + " /zero s 100.001"), 0);
    EXPECT_TRUE (test::eventually ([&] { return demoSaid ("head tracker 100.001: zeroed"); })) << demo->output();

    ASSERT_EQ (shell ("oscsend 127.0.0.1 " + std::to_string (rxPort) + " /travel i 2"), 0);
    EXPECT_TRUE (test::eventually ([&] { return demoSaid ("head tracker 100.002: travel mode fast"); })) << demo->output();
    EXPECT_FALSE (demoSaid ("head tracker 100.002: zeroed")) << "the zero was for the other tracker";
}
