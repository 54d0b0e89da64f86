// "Troubleshooting" in the main component, against emulated trackers through the real
// connection: gyroscope calibration, the reinstall request, the restart into the bootloader and
// the settings wipe, the raw graphs and the raw stream they switch on and off; and both tracker
// panels going dark for a bootloader or a disconnected tracker.
#include "MainComponentFixture.h"
#include "PanelTesting.h"

#include "support/WireTap.h"

#include <midi/TrackerMessages.h>

using ConfigPanel::RawDataGraph;
using ConfigPanel::TrackerPanel;
using ConfigPanel::TroubleshootingPanel;

namespace
{
    juce::String hexOf (const juce::MidiMessage& m)
    {
        return juce::String::toHexString (m.getRawData(), m.getRawDataSize()).toUpperCase();
    }
}

class TroubleshootingPanelTest : public MainComponentTest
{
protected:
    // Starts with the units plugged so far, focuses the first and opens the panel.
    void startAndOpen (int numTrackers)
    {
        start (&tap);
        settle (numTrackers);
        main->getMainPanel().timerTick();
        clickSection (MainPanel::troubleshootingSection);
        ASSERT_EQ (main->getCurrentPanel(), &panel());
    }

    TroubleshootingPanel& panel()   { return *dynamic_cast<TroubleshootingPanel*> (main->getSectionPanel (MainPanel::troubleshootingSection)); }
    TrackerPanel& trackerPanel()    { return *dynamic_cast<TrackerPanel*> (main->getSectionPanel (MainPanel::headTrackerSection)); }
    juce::TextButton& button (int index)    { return *panel().getTextButton (index); }

    // Scans until the first unit shows as a bootloader (or as a tracker again), focused. The
    // view's timer runs between scans, as it does many times in the 400 ms between them.
    void settleAs (bool bootloader)
    {
        ASSERT_TRUE (emulated.stepUntil (main->getScanner(), [&] {
            emulated.advance (0.01);
            main->getMainPanel().timerTick();
            const auto* device = main->getScanner().findDevice ("100.001");
            return device != nullptr && (device->isBootloader != 0) == bootloader
                && main->getMainPanel().getKeys().contains ("100.001");
        })) << (bootloader ? "never came back as a bootloader" : "never came back as a tracker");
        main->getMainPanel().timerTick();
    }

    test::WireTap tap { emulated.ports };
};

TEST_F (TroubleshootingPanelTest, GyroscopeCalibrationHoldsItsButtonUntilTheTrackerIsDone)
{
    auto& unit = emulated.addUnit ("100.001");
    startAndOpen (1);
    tap.take();

    PanelTesting::click (button (TroubleshootingPanel::calibrateGyroButton));
    EXPECT_EQ (tap.take(), "F0 00 21 42 00 02 3C F7");
    EXPECT_TRUE (unit.withTracker ([] (Emulator::HeadTrackerDevice& d) { return d.getSettings().calibratingGyroscopes; }));
    EXPECT_FALSE (button (TroubleshootingPanel::calibrateGyroButton).isEnabled());

    emulated.advance (Emulator::HeadTrackerDevice::gyroCalibrationSeconds / 2);
    EXPECT_FALSE (panel().isTimerRunning (TroubleshootingPanel::calibrationTimer));

    emulated.advance (Emulator::HeadTrackerDevice::gyroCalibrationSeconds);
    ASSERT_TRUE (panel().isTimerRunning (TroubleshootingPanel::calibrationTimer)) << "the report was not heard";
    panel().timerCallback (TroubleshootingPanel::calibrationTimer);
    EXPECT_TRUE (button (TroubleshootingPanel::calibrateGyroButton).isEnabled());
    EXPECT_FALSE (panel().isTimerRunning (TroubleshootingPanel::calibrationTimer));
}

TEST_F (TroubleshootingPanelTest, RawStreamingFollowsThePanelAndItsGraphsFill)
{
    emulated.addUnit ("100.001");
    auto& second = emulated.addUnit ("100.002");
    start (&tap);
    settle (2);
    main->getMainPanel().timerTick();
    tap.take();

    const int rate = dynamic_cast<ConfigPanel::BridgePanel*> (main->getSectionPanel (MainPanel::oscBridgeSection))->getOSCControl().getRateChoice();
    const auto config = [rate] (bool raw) { return hexOf (TrackerCommand::streamConfiguration (rate, true, raw)); };
    const auto streamsRaw = [&second] { return second.withTracker ([] (Emulator::HeadTrackerDevice& d) { return d.getStream().rawData; }); };

    clickSection (MainPanel::troubleshootingSection);
    EXPECT_EQ (tap.take(), config (true) + " | " + config (true)) << "every tracker streams raw data";
    EXPECT_TRUE (streamsRaw());
    EXPECT_TRUE (panel().showsRawData());

    emulated.advance (0.2);
    for (int sensor = 0; sensor < 6; ++sensor)
        EXPECT_NE (panel().getGraph (sensor).getWriteIndex(), 0) << panel().getGraph (sensor).label << " got no samples";
    EXPECT_TRUE (panel().isTimerRunning (TroubleshootingPanel::graphTimer));

    clickSection (MainPanel::appSection);
    EXPECT_EQ (tap.take(), config (false) + " | " + config (false));
    EXPECT_FALSE (streamsRaw());
    EXPECT_FALSE (panel().showsRawData());
    for (int sensor = 0; sensor < 6; ++sensor)
        EXPECT_EQ (panel().getGraph (sensor).getWriteIndex(), 0) << "cleared";

    // One last repaint of the empty graphs, then the timer rests.
    panel().graphTick();
    EXPECT_FALSE (panel().isTimerRunning (TroubleshootingPanel::graphTimer));

    // A sample still in flight after closing lands nowhere.
    emulated.advance (0.05);
    EXPECT_EQ (panel().getGraph (0).getWriteIndex(), 0);
}

// The open panel in a hidden window shows nothing: the trackers stop sending raw data and the
// graph timer rests until the window is shown again.
TEST_F (TroubleshootingPanelTest, RawStreamingStopsWhileTheWindowIsHidden)
{
    auto& unit = emulated.addUnit ("100.001");
    startAndOpen (1);
    const auto streamsRaw = [&unit] { return unit.withTracker ([] (Emulator::HeadTrackerDevice& d) { return d.getStream().rawData; }); };
    ASSERT_TRUE (panel().showsRawData());
    ASSERT_TRUE (streamsRaw());

    auto& view = main->getMainPanel();
    view.setOnScreen (false);     // what the window's hiding tells the view
    EXPECT_FALSE (panel().showsRawData());
    EXPECT_FALSE (streamsRaw());
    panel().graphTick();
    EXPECT_FALSE (panel().isTimerRunning (TroubleshootingPanel::graphTimer));

    // The tracker focused again meanwhile does not start them either.
    const auto focused = main->getTrackerConnection().describeDevice ("100.001");
    panel().deviceSelected (focused ? &*focused : nullptr, nullptr);
    EXPECT_FALSE (panel().showsRawData());
    emulated.advance (0.05);
    EXPECT_EQ (panel().getGraph (0).getWriteIndex(), 0);

    view.setOnScreen (true);
    EXPECT_EQ (main->getCurrentPanel(), &panel());
    EXPECT_TRUE (panel().showsRawData());
    EXPECT_TRUE (streamsRaw());
    EXPECT_TRUE (panel().isTimerRunning (TroubleshootingPanel::graphTimer));
}

TEST_F (TroubleshootingPanelTest, RawSamplesAreScaledForTheirGraphAndDrawnClamped)
{
    emulated.addUnit ("100.001");
    startAndOpen (1);
    auto& p = panel();

    struct Case { int sensor; float value; float stored; float level; };
    const Case cases[] = {
        { 3, 0.01f,   0.4f,  0.4f },      // the compass reads small values
        { 0, 0.5f,    0.25f, 0.25f },
        { 0, 2.0f,    1.0f,  1.0f },
        { 3, 0.025f,  1.0f,  1.0f },
        { 1, -4.0f,  -2.0f, -1.0f },      // out of range either way is clamped for drawing
        { 5, 0.3f,    0.15f, 0.15f },
    };

    for (const auto& c : cases)
    {
        p.addRawSample (c.sensor, c.value, 0.0f, -c.value);
        const auto& graph = p.getGraph (c.sensor);
        EXPECT_FLOAT_EQ (graph.get (graph.getWriteIndex(), 0), c.stored) << graph.label << " " << c.value;
        EXPECT_FLOAT_EQ (graph.get (graph.getWriteIndex(), 2), -c.stored);
        EXPECT_FLOAT_EQ (RawDataGraph::level (graph.get (graph.getWriteIndex(), 0)), c.level);
    }

    // A sensor number outside the six is not graphed.
    p.addRawSample (6, 1.0f, 1.0f, 1.0f);
    p.addRawSample (-1, 1.0f, 1.0f, 1.0f);

    // The newest bar of "near accel" stands at its right: clamped to 30 pixels above the zero
    // line, never higher; the z bar hangs below it.
    const auto image = PanelTesting::snapshot (p, juce::Colours::black);
    const int barX = TroubleshootingPanel::graphX[0] + 3 * (RawDataGraph::numSamples - 1) + 1;
    const int zeroY = p.getGraphsTop() + 44;
    const auto drawn = [&] (int y) { return image.getPixelAt (barX, y) != juce::Colours::black; };
    EXPECT_TRUE (drawn (zeroY - 29)) << "the top of a full-scale bar";
    EXPECT_FALSE (drawn (zeroY - 31)) << "above the top";
    EXPECT_TRUE (drawn (zeroY + 29)) << "the bottom of a full-scale negative bar";
    EXPECT_FALSE (drawn (zeroY + 31));
}

// "Bootloader reboot" sends the tracker into its bootloader; selected there, the button wipes
// the settings, which the tracker has forgotten once it runs again.
TEST_F (TroubleshootingPanelTest, BootloaderRebootThenWipeSettingsForgetsTheSettings)
{
    auto& unit = emulated.addUnit ("100.001");
    startAndOpen (1);
    main->getTrackerConnection().setCableOnRight ("100.001", true);
    ports.flush();
    tap.take();

    EXPECT_EQ (button (TroubleshootingPanel::bootloaderButton).getButtonText(), "Bootloader reboot");
    PanelTesting::click (button (TroubleshootingPanel::bootloaderButton));
    EXPECT_EQ (tap.take(), hexOf (FileDump::request ("BIN ", "BOOT")));

    settleAs (true);
    EXPECT_TRUE (unit.inBootloader());
    EXPECT_TRUE (panel().isBootloaderSelected());
    EXPECT_EQ (button (TroubleshootingPanel::bootloaderButton).getButtonText(), "Wipe settings");
    EXPECT_TRUE (button (TroubleshootingPanel::bootloaderButton).isEnabled());
    EXPECT_FALSE (panel().showsRawData()) << "a bootloader has no sensors";
    tap.take();

    PanelTesting::click (button (TroubleshootingPanel::bootloaderButton));
    EXPECT_EQ (tap.take(), "F0 7E 01 07 03 00 42 49 4E 20 57 49 50 45 F7");
    EXPECT_TRUE (button (TroubleshootingPanel::bootloaderButton).isEnabled()) << "it stays";

    // What the upgrade ends with: the bootloader runs the tracker again.
    main->getTrackerConnection().lendUpgradeChannel().send ("100.001", TrackerCommand::runProgram());
    settleAs (false);
    EXPECT_FALSE (unit.withTracker ([] (Emulator::HeadTrackerDevice& d) { return d.getSettings().cableOnRight; }));
    EXPECT_EQ (button (TroubleshootingPanel::bootloaderButton).getButtonText(), "Bootloader reboot");
}

TEST_F (TroubleshootingPanelTest, AReinstallStaysRequestedAcrossSelectionsUntilItIsCleared)
{
    emulated.addUnit ("100.001");
    emulated.addUnit ("100.002");
    startAndOpen (2);
    auto& reinstall = button (TroubleshootingPanel::reinstallButton);

    PanelTesting::click (reinstall);
    EXPECT_TRUE (panel().isReinstallRequested());
    EXPECT_FALSE (reinstall.isEnabled());

    const auto device = main->getTrackerConnection().describeDevice ("100.002");
    for (auto* p : main->getPanels())
        p->deviceSelected (device ? &*device : nullptr, main->getTrackerConnection().findTracker ("100.002"));
    EXPECT_FALSE (reinstall.isEnabled()) << "another tracker selected";
    EXPECT_TRUE (button (TroubleshootingPanel::calibrateGyroButton).isEnabled());

    // What a successful upgrade or "Ignore" does to the request.
    session->getUpgradeOffer().setIgnoreUpdates (true);
    EXPECT_FALSE (reinstall.isEnabled()) << "another option";
    session->getUpgradeOffer().setReinstallRequested (false);
    EXPECT_TRUE (reinstall.isEnabled());
}

TEST_F (TroubleshootingPanelTest, ABootloaderOrADisconnectedTrackerTurnsBothPanelsOff)
{
    emulated.addUnit ("100.001");
    emulated.addUnit ("100.002", {}, true);
    startAndOpen (2);

    const auto controlsOn = [this] {
        return std::pair (trackerPanel().getToggle (0)->isEnabled(), panel().getTextButton (0)->isEnabled());
    };
    trackerPanel().refreshControls();
    EXPECT_EQ (controlsOn(), std::pair (true, true)) << "a tracker";
    EXPECT_EQ (trackerPanel().getLabel (TrackerPanel::statusLabel)->getText(), "[ OFF ]");

    struct Case { const char* what; std::function<void()> select; bool bootloader; };
    const Case cases[] = {
        { "a bootloader", [this] {
              const auto device = main->getTrackerConnection().describeDevice ("100.002");
              for (auto* p : main->getPanels())
                  p->deviceSelected (device ? &*device : nullptr, main->getTrackerConnection().findTracker ("100.002"));
          }, true },
        { "a disconnected tracker", [this] {
              main->getTrackerConnection().setConnected ("100.001", false);
              const auto device = main->getTrackerConnection().describeDevice ("100.001");
              for (auto* p : main->getPanels())
                  p->deviceSelected (device ? &*device : nullptr, main->getTrackerConnection().findTracker ("100.001"));
          }, false },
        { "nothing", [this] {
              for (auto* p : main->getPanels())
                  p->deviceSelected (nullptr, nullptr);
          }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.select();
        trackerPanel().refreshControls();
        for (int i = 0; i < 8; ++i)
            EXPECT_FALSE (trackerPanel().getToggle (i)->isEnabled()) << "toggle " << i;
        EXPECT_FALSE (trackerPanel().getSlider (0)->isEnabled());
        EXPECT_FALSE (trackerPanel().getTextButton (0)->isEnabled());
        EXPECT_TRUE (trackerPanel().getLabel (TrackerPanel::statusLabel)->getText().isEmpty());

        EXPECT_EQ (panel().getTextButton (TroubleshootingPanel::calibrateGyroButton)->isEnabled(), c.bootloader)
            << "only a bootloader is a device to work on";
        EXPECT_EQ (panel().getTextButton (TroubleshootingPanel::bootloaderButton)->isEnabled(), c.bootloader);
        EXPECT_FALSE (panel().showsRawData());
    }
}
