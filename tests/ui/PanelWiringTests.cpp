// The settings panels inside the main component: which section opens which, what they hear of
// the focus and the appearance, the app settings carried out, and the update page handed to the
// desktop's opener.
#include "MainComponentFixture.h"
#include "PanelTesting.h"

namespace
{
    using ConfigPanel::AppPanel;
    using ConfigPanel::InfoPanel;
    using ConfigPanel::TrackerPanel;
    using ConfigPanel::TroubleshootingPanel;
}

class MainComponentPanels : public MainComponentTest
{
protected:
    AppPanel& appPanel()    { return *dynamic_cast<AppPanel*> (main->getSectionPanel (MainPanel::appSection)); }
    InfoPanel& infoPanel()  { return *dynamic_cast<InfoPanel*> (main->getSectionPanel (MainPanel::versionInfoSection)); }
    TrackerPanel* trackerPanel()  { return dynamic_cast<TrackerPanel*> (main->getSectionPanel (MainPanel::headTrackerSection)); }
    TroubleshootingPanel* troubleshootingPanel()  { return dynamic_cast<TroubleshootingPanel*> (main->getSectionPanel (MainPanel::troubleshootingSection)); }

    // The main view moves the focus to the first connected tracker on its next tick.
    void focusFirstTracker()        { main->getMainPanel().timerTick(); }

    // Clicks "Upgrade" and lets the emulated units restart until the panel says how it ended.
    void runUpgrade()
    {
        auto& upgrade = main->getUpgradePanel();
        PanelTesting::click (*upgrade.findButton ("upgrade"));
        for (int i = 0; i < 40 && upgrade.findButton ("close") == nullptr; ++i)
        {
            emulated.advance (0.01);
            emulated.step (main->getScanner());
        }
    }
};

TEST_F (MainComponentPanels, EachSectionWithAPanelOpensItAndTheSameButtonClosesIt)
{
    start();
    ASSERT_NE (dynamic_cast<AppPanel*> (main->getSectionPanel (MainPanel::appSection)), nullptr);
    ASSERT_NE (dynamic_cast<InfoPanel*> (main->getSectionPanel (MainPanel::versionInfoSection)), nullptr);
    ASSERT_NE (trackerPanel(), nullptr);
    ASSERT_NE (troubleshootingPanel(), nullptr);
    const int viewHeight = main->getMainPanel().getHeight();

    struct Step { int button; juce::Component* panel; int height; };
    const Step steps[] = {
        { MainPanel::appSection,          &appPanel(),  AppPanel::height },
        { MainPanel::versionInfoSection,  &infoPanel(), InfoPanel::height },     // switches
        { MainPanel::versionInfoSection,  nullptr,      0 },                     // closes
        { MainPanel::versionInfoSection,  &infoPanel(), InfoPanel::height },
        { MainPanel::headTrackerSection,  trackerPanel(), TrackerPanel::height },
        { MainPanel::troubleshootingSection, troubleshootingPanel(), TroubleshootingPanel::height },
        { MainPanel::troubleshootingSection, nullptr,   0 },
        { MainPanel::appSection,          &appPanel(),  AppPanel::height },
        { MainPanel::appSection,          nullptr,      0 },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE ("button " + std::to_string (step.button) + " -> " + std::to_string (step.height));
        clickSection (step.button);
        EXPECT_EQ (main->getCurrentPanel(), step.panel);
        EXPECT_EQ (main->getHeight(), viewHeight + step.height);
        EXPECT_EQ (main->getMainPanel().getY(), 0);
        for (auto* panel : main->getPanels())
            EXPECT_EQ (panel->isVisible(), panel == step.panel) << panel->getTitle();
        if (step.panel != nullptr)
        {
            EXPECT_EQ (step.panel->getY(), viewHeight) << "below the view, which is not on a display's lower half";
        }
    }
}

TEST_F (MainComponentPanels, EveryPanelHearsTheFocusAndTheAppearance)
{
    start();
    plugTracker ("100.001");
    settle (1);
    focusFirstTracker();
    EXPECT_TRUE (infoPanel().getInfo().deviceKnown);
    EXPECT_EQ (infoPanel().getInfo().serialText, "100.001");

    emulated.devices.front()->unplug();
    settle (0);
    focusFirstTracker();
    EXPECT_FALSE (infoPanel().getInfo().deviceKnown) << "no tracker is focused any more";

    // Dark mode off: the light scheme reaches every panel on the main component's next tick.
    clickSection (MainPanel::appSection);
    PanelTesting::click (*appPanel().getToggle (AppPanel::darkModeToggle));
    EXPECT_EQ (&main->getColourScheme(), &lightScheme);
    main->updateTick();
    for (auto* panel : main->getPanels())
    {
        EXPECT_EQ (&panel->getColourScheme(), &lightScheme) << panel->getTitle();
        EXPECT_TRUE (panel->isRepaintPending());
    }
}

TEST_F (MainComponentPanels, AppChoicesAreCarriedOutAndKeptForTheNextStart)
{
    start();
    plugTracker ("100.001");
    settle (1);
    clickSection (MainPanel::appSection);
    auto click = [this] (int toggle) { PanelTesting::click (*appPanel().getToggle (toggle)); };

    click (AppPanel::quitToggle);
    click (AppPanel::startDisconnectedToggle);
    click (AppPanel::fromAboveToggle);
    click (AppPanel::darkModeToggle);
    click (AppPanel::ignoreUpdatesToggle);

    EXPECT_EQ (closeAction(), PreferenceRules::CloseAction::quit);
    EXPECT_TRUE (main->getMainPanel().isPlanView());
    EXPECT_EQ (&main->getColourScheme(), &lightScheme);

    // Holding new trackers disconnected leaves the one already there connected.
    EXPECT_TRUE (main->getScanner().findDevice ("100.001")->connected.load());
    plugTracker ("100.002");
    settle (2);
    EXPECT_FALSE (main->getScanner().findDevice ("100.002")->connected.load());

    // A new start takes every choice up again.
    start();
    EXPECT_EQ (closeAction(), PreferenceRules::CloseAction::quit);
    EXPECT_TRUE (main->getMainPanel().isPlanView());
    EXPECT_EQ (&main->getColourScheme(), &lightScheme);
    for (int toggle : { AppPanel::quitToggle, AppPanel::startDisconnectedToggle, AppPanel::fromAboveToggle, AppPanel::ignoreUpdatesToggle })
        EXPECT_TRUE (appPanel().getToggle (toggle)->getToggleState()) << toggle;
    EXPECT_FALSE (appPanel().getToggle (AppPanel::darkModeToggle)->getToggleState());
}

TEST_F (MainComponentPanels, TheMinimiseChoiceNamesWhereTheCloseButtonSendsTheWindowNow)
{
    start();
    window.trayShown = false;
    clickSection (MainPanel::appSection);
    EXPECT_EQ (appPanel().getToggle (AppPanel::minimiseToggle)->getButtonText(), "Minimize to taskbar");

    clickSection (MainPanel::appSection);
    window.trayShown = true;
    clickSection (MainPanel::appSection);
    EXPECT_EQ (appPanel().getToggle (AppPanel::minimiseToggle)->getButtonText(), "Minimize to system tray");
}

// The update query carries what the tracker says about itself. A tracker whose texts hold shell
// syntax reaches the opener inside one address, the texts encoded inside its query value (that the
// system's opener runs none of it is the opener's own test).
TEST_F (MainComponentPanels, TheUpdatePageReachesTheOpenerAsOneEncodedAddress)
{
    Emulator::HeadTrackerInfo info;
    info.serial = "9\"$(touch pwned1)";
    info.hardware = "`touch pwned2`&v=win;x#y%z";
    plugTracker (info);
    start();
    settle (1);
    focusFirstTracker();

    clickSection (MainPanel::versionInfoSection);
    EXPECT_EQ (infoPanel().getInfo().serialText, info.serial) << "shown as sent";
    PanelTesting::click (*infoPanel().getTextButton (0));

    EXPECT_EQ (desktop.opened, juce::StringArray ("https://vantorel.example.org/headtracker/"
                                                  "?v=linux_1.30_%60touch%20pwned2%60%26v%3Dwin%3Bx%23y%25z_0.72_9%22%24(touch%20pwned1)"));
}

// An upgrade offer takes the window over: the section buttons go while the user decides and while
// the upgrade runs, and come back with the main view once the panel is closed.
TEST_F (MainComponentPanels, AnUpgradeOfferTakesOverTheWindowUntilItIsClosed)
{
    start();
    const int viewHeight = main->getMainPanel().getHeight();
    clickSection (MainPanel::appSection);

    Emulator::HeadTrackerInfo info;
    info.firmware = "0.50 (2020-11-30)";
    emulated.addUnit ("100.414", info);
    settle (1);
    main->updateTick();

    auto& upgrade = main->getUpgradePanel();
    EXPECT_EQ (main->getCurrentPanel(), &upgrade);
    EXPECT_TRUE (upgrade.isVisible());
    EXPECT_FALSE (appPanel().isVisible());
    EXPECT_TRUE (main->getMainPanel().isLocked());
    EXPECT_EQ (main->getHeight(), viewHeight + ConfigPanel::UpgradePanel::height);
    ASSERT_EQ (upgrade.findButton ("ignore"), nullptr) << "a mandatory upgrade";

    runUpgrade();
    ASSERT_EQ (upgrade.getMessage(), Midi::UpgradeMessages::succeeded);
    EXPECT_TRUE (main->getMainPanel().isLocked()) << "the buttons stay hidden until the panel is closed";
    EXPECT_EQ (main->getScanner().findDevice ("100.414")->info.valueFor ('m'), "0.72 (2024-09-09)");

    PanelTesting::click (*upgrade.findButton ("close"));
    EXPECT_EQ (main->getCurrentPanel(), nullptr);
    EXPECT_FALSE (main->getMainPanel().isLocked());
    EXPECT_EQ (main->getHeight(), viewHeight);

    clickSection (MainPanel::appSection);
    EXPECT_EQ (main->getCurrentPanel(), &appPanel()) << "the section that was open before the offer opens with one click";
}

TEST_F (MainComponentPanels, IgnoringAnOfferIsStoredAndHeldAtTheNextStart)
{
    start();
    Emulator::HeadTrackerInfo info;
    info.firmware = "0.60 (2022-05-01)";
    emulated.addUnit ("100.414", info);
    settle (1);
    main->updateTick();
    ASSERT_EQ (main->getCurrentPanel(), &main->getUpgradePanel());

    PanelTesting::click (*main->getUpgradePanel().findButton ("ignore"));
    EXPECT_EQ (main->getCurrentPanel(), nullptr);
    EXPECT_FALSE (main->getMainPanel().isLocked());
    EXPECT_TRUE (appPanel().getToggle (AppPanel::ignoreUpdatesToggle)->getToggleState()) << "the app settings hear the choice";
    EXPECT_TRUE (AppSettings().ignoreUpgrade());

    // The next start announces the stored choice to the upgrade panel, which offers nothing.
    main.reset();
    start();
    EXPECT_TRUE (main->getUpgradePanel().getPolicy().ignoreUpdates);
    settle (1);
    main->updateTick();
    EXPECT_EQ (main->getCurrentPanel(), nullptr);
}

// "Reinstall firmware" in troubleshooting reaches the session's upgrade offer:
// the next tracker to connect is offered its firmware again, and once that is in, the button is
// there to press again.
TEST_F (MainComponentPanels, AReinstallAskedInTroubleshootingIsOfferedAtTheNextConnection)
{
    start();
    auto& unit = emulated.addUnit ("100.414");
    settle (1);
    focusFirstTracker();
    clickSection (MainPanel::troubleshootingSection);
    auto& reinstall = *troubleshootingPanel()->getTextButton (TroubleshootingPanel::reinstallButton);
    ASSERT_TRUE (reinstall.isEnabled());

    PanelTesting::click (reinstall);
    EXPECT_FALSE (reinstall.isEnabled());
    auto& upgrade = main->getUpgradePanel();
    EXPECT_TRUE (upgrade.getPolicy().reinstallRequested);
    clickSection (MainPanel::troubleshootingSection);

    unit.unplug();
    settle (0);
    unit.plug();
    settle (1);
    main->updateTick();
    ASSERT_EQ (main->getCurrentPanel(), &upgrade);
    ASSERT_NE (upgrade.findButton ("ignore"), nullptr) << "a reinstall may be ignored";

    runUpgrade();
    ASSERT_EQ (upgrade.getMessage(), Midi::UpgradeMessages::succeeded);
    PanelTesting::click (*upgrade.findButton ("close"));

    EXPECT_FALSE (upgrade.getPolicy().reinstallRequested);
    focusFirstTracker();
    clickSection (MainPanel::troubleshootingSection);
    EXPECT_TRUE (reinstall.isEnabled()) << "the request was cleared by the upgrade";
}
