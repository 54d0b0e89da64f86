#include "emulator/PluggedDevice.h"
#include "support/TempHome.h"
#include "settings/AppSettings.h"
#include "ui/MainComponent.h"

#include <gtest/gtest.h>

// The main component over synchronous virtual ports, with emulated trackers to plug in. Every
// test has a home folder of its own, so the stored settings are the ones the test writes.
namespace
{
    struct WindowRecorder : WindowListener
    {
        void setQuitOnClose (bool quit) override    { calls.add (quit); }
        juce::Array<bool> calls;
    };

    // A settings panel as the main component sees one: a component with a height.
    struct FakePanel : juce::Component
    {
        explicit FakePanel (int height)             { setSize (MainPanel::panelWidth, height); }
    };
}

class MainComponentTest : public ::testing::Test
{
protected:
    ~MainComponentTest() override
    {
        main.reset();
        trackers.clear();
    }

    void writeSettings (std::initializer_list<std::pair<const char*, int>> values)
    {
        AppSettings settings;
        for (auto& [key, value] : values)
            settings.setInt (key, value);
    }

    void start()                        { main = std::make_unique<MainComponent> (&window, &ports); }

    Emulator::EmulatedHeadTracker& plugTracker (const juce::String& serial)
    {
        Emulator::HeadTrackerInfo info;
        info.serial = serial;
        trackers.push_back (std::make_unique<Emulator::EmulatedHeadTracker> (ports, nextNumber++, info));
        trackers.back()->plug();
        return *trackers.back();
    }

    // Scans until the main view lists `n` trackers (one unidentified device is asked per scan).
    void settle (int n)
    {
        auto& view = main->getMainPanel();
        for (int i = 0; i < 3 * n + 4 && view.getKeys().size() != n; ++i)
        {
            main->getScanner().scan();
            ports.flush();
        }
        ASSERT_EQ (view.getKeys().size(), n);
    }

    // Clicks one of the four section buttons of the main view.
    void clickSection (int index)
    {
        auto& buttons = main->getMainPanel().getButtons();
        const auto centre = buttons.getItem (index)->bounds.getCentre();
        buttons.pointerMoved (centre, {});
        buttons.pointerReleased (centre);
    }

    test::TempHome home;
    juce::ScopedJuceInitialiser_GUI juceInit;
    Emulator::VirtualMidiPorts ports { Emulator::VirtualMidiPorts::Delivery::synchronous };
    WindowRecorder window;
    std::unique_ptr<MainComponent> main;
    std::vector<std::unique_ptr<Emulator::EmulatedHeadTracker>> trackers;
    int nextNumber = 1;
};

TEST_F (MainComponentTest, TilesComeAndGoWithTheTrackersAndTheComponentFollowsTheView)
{
    start();
    const int emptyHeight = main->getHeight();
    EXPECT_EQ (emptyHeight, main->getMainPanel().getHeight());
    EXPECT_EQ (main->getWidth(), MainPanel::panelWidth);

    plugTracker ("100.002");
    plugTracker ("100.001");
    settle (2);
    EXPECT_EQ (main->getMainPanel().getKeys(), juce::StringArray ({ "100.001", "100.002" }));
    EXPECT_GT (main->getHeight(), emptyHeight);
    EXPECT_EQ (main->getHeight(), main->getMainPanel().getHeight());

    trackers.front()->unplug();
    settle (1);
    EXPECT_EQ (main->getMainPanel().getKeys(), juce::StringArray ({ "100.001" }));
    EXPECT_EQ (main->getHeight(), main->getMainPanel().getHeight());
}

TEST_F (MainComponentTest, StoredChoicesTakeEffectAtStart)
{
    writeSettings ({ { AppSettings::quitOnCloseKey, 1 }, { AppSettings::startDisconnectedKey, 1 },
                     { AppSettings::lightModeKey, 1 } });
    start();
    EXPECT_EQ (window.calls, juce::Array<bool> ({ true }));
    EXPECT_EQ (&main->getColourScheme(), &lightScheme);

    // A tracker found while new trackers start disconnected is listed, has its record (its
    // settings were asked for on arrival), and has its ports closed.
    plugTracker ("100.001");
    settle (1);
    const auto* device = main->getScanner().findDevice ("100.001");
    ASSERT_NE (device, nullptr);
    EXPECT_FALSE (device->connected.load());
    EXPECT_NE (main->getTrackerConnection().findTracker ("100.001"), nullptr);
}

TEST_F (MainComponentTest, WithoutStoredChoicesTheWindowHidesOnCloseAndTrackersStayConnected)
{
    start();
    EXPECT_TRUE (window.calls.isEmpty());
    EXPECT_EQ (&main->getColourScheme(), &darkScheme);

    plugTracker ("100.001");
    settle (1);
    EXPECT_TRUE (main->getScanner().findDevice ("100.001")->connected.load());
}

TEST_F (MainComponentTest, ASectionOpensItsPanelBelowTheViewAndClosesItAgain)
{
    start();
    FakePanel bridgePanel (120);
    main->setSectionPanel (MainPanel::oscBridgeSection, &bridgePanel);
    const int viewHeight = main->getMainPanel().getHeight();

    clickSection (0);
    EXPECT_EQ (main->getCurrentPanel(), &bridgePanel);
    EXPECT_TRUE (bridgePanel.isVisible());
    EXPECT_EQ (main->getHeight(), viewHeight + 120);
    EXPECT_EQ (bridgePanel.getY(), viewHeight);
    EXPECT_EQ (main->getMainPanel().getY(), 0);

    // A section without a panel yet opens nothing and closes the open one.
    clickSection (MainPanel::headTrackerSection);
    EXPECT_EQ (main->getCurrentPanel(), nullptr);
    EXPECT_FALSE (bridgePanel.isVisible());
    EXPECT_EQ (main->getHeight(), viewHeight);

    // A second click on the open section closes it.
    clickSection (0);
    EXPECT_EQ (main->getCurrentPanel(), &bridgePanel);
    clickSection (0);
    EXPECT_EQ (main->getCurrentPanel(), nullptr);
    EXPECT_EQ (main->getHeight(), viewHeight);
}

TEST_F (MainComponentTest, SamplesOfAListedTrackerAskTheViewForARepaint)
{
    start();
    auto& tracker = plugTracker ("100.001");
    settle (1);
    main->getMainPanel().timerTick();
    ASSERT_FALSE (main->getMainPanel().isRepaintPending());

    // On arrival the tracker was told to stream; a tenth of a second brings samples.
    tracker.advance (0.1);
    ports.flush();
    EXPECT_GT (tracker.withTracker ([] (Emulator::HeadTrackerDevice& d) { return d.orientationSamplesSent(); }), 0);
    EXPECT_TRUE (main->getMainPanel().isRepaintPending());
}
