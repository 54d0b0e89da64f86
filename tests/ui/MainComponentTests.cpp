#include "MainComponentFixture.h"

#include "support/WireTap.h"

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

    emulated.devices.front()->unplug();
    settle (1);
    EXPECT_EQ (main->getMainPanel().getKeys(), juce::StringArray ({ "100.001" }));
    EXPECT_EQ (main->getHeight(), main->getMainPanel().getHeight());
}

TEST_F (MainComponentTest, StoredChoicesTakeEffectAtStart)
{
    writeSettings ({ { AppSettings::quitOnCloseKey, 1 }, { AppSettings::startDisconnectedKey, 1 },
                     { AppSettings::lightModeKey, 1 } });
    start();
    EXPECT_EQ (closeAction(), PreferenceRules::CloseAction::quit);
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
    EXPECT_EQ (closeAction(), PreferenceRules::CloseAction::hideToTray);
    window.trayShown = false;
    EXPECT_EQ (closeAction(), PreferenceRules::CloseAction::minimise) << "a hidden window would have no way back";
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

    // A section without a panel opens nothing and closes the open one.
    main->setSectionPanel (MainPanel::headTrackerSection, nullptr);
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

TEST_F (MainComponentTest, AViewOffScreenRepaintsNothingWhileSamplesArriveAndCatchesUpWhenShown)
{
    start();
    auto& tracker = plugTracker ("100.001");
    settle (1);
    auto& view = main->getMainPanel();
    view.timerTick();
    view.setOnScreen (false);
    const int repaints = view.getRepaintCount();

    for (int frame = 0; frame < 10; ++frame)
    {
        tracker.advance (0.02);
        ports.flush();
        view.timerTick();       // as if the timer still ran
    }

    EXPECT_GT (tracker.withTracker ([] (Emulator::HeadTrackerDevice& d) { return d.orientationSamplesSent(); }), 0);
    EXPECT_EQ (view.getRepaintCount(), repaints);
    EXPECT_FALSE (view.isTicking());
    EXPECT_FALSE (view.isRestartPosted());

    // Shown again, it draws the latest state at once and follows the samples as before.
    view.setOnScreen (true);
    EXPECT_EQ (view.getRepaintCount(), repaints + 1);
    tracker.advance (0.02);
    ports.flush();
    EXPECT_TRUE (view.isTicking());
    view.timerTick();
    EXPECT_EQ (view.getRepaintCount(), repaints + 2);
}

// The main view's connect button: the connection closes the tracker's ports, and once it has
// opened them again the bridge sends the tracker its stream configuration.
TEST_F (MainComponentTest, TheConnectButtonClosesATrackerAndReopensItWithItsStreamConfiguration)
{
    test::WireTap tap { ports };
    start (&tap);
    plugTracker ("100.001");
    settle (1);

    auto& buttons = main->getMainPanel().getButtons();
    const auto connect = buttons.getItem (MainPanel::firstConnectItem)->bounds.getCentre();
    const auto click = [&] { buttons.pointerMoved (connect, {}); buttons.pointerReleased (connect); };
    const auto* device = main->getScanner().findDevice ("100.001");
    tap.take();

    click();
    EXPECT_FALSE (device->connected.load());
    EXPECT_EQ (tap.take(), "");

    click();
    EXPECT_TRUE (device->connected.load());
    EXPECT_EQ (tap.take(), "F0 00 21 42 00 00 18 01 05 03 40 F7");

    main.reset();       // before the tap it sends through
    session.reset();
}
