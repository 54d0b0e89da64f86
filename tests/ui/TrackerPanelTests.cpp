// "Head Tracker Settings" in the main component, against an emulated tracker through the real
// connection: each control's command on the wire, the tracker's setting, the report coming back
// and the controls set from it without a word sent back; compass calibration; settings kept
// over a restart.
#include "MainComponentFixture.h"
#include "PanelTesting.h"

#include "support/WireTap.h"

#include <functional>

using ConfigPanel::TrackerPanel;
using Settings = Emulator::HeadTrackerDevice::Settings;

class TrackerPanelTest : public MainComponentTest
{
protected:
    // One tracker that confirms every write, focused, with the panel open and showing it.
    void SetUp() override
    {
        unit = &emulated.addUnit ("100.001");
        unit->withTracker ([] (Emulator::HeadTrackerDevice& d) { d.confirmsWrites = true; });
        start (&tap);
        settle (1);
        main->getMainPanel().timerTick();
        clickSection (MainPanel::headTrackerSection);
        ASSERT_EQ (main->getCurrentPanel(), &panel());
        panel().refreshControls();
        tap.take();
    }

    TrackerPanel& panel()       { return *dynamic_cast<TrackerPanel*> (main->getSectionPanel (MainPanel::headTrackerSection)); }
    bool toggle (int index)     { return panel().getToggle (index)->getToggleState(); }
    Settings device()           { return unit->withTracker ([] (Emulator::HeadTrackerDevice& d) { return d.getSettings(); }); }

    // Lets the tracker answer, then runs the panel's refresh as its timer would.
    void hearBack()
    {
        ports.flush();
        panel().refreshControls();
    }

    test::WireTap tap { emulated.ports };
    Emulator::EmulatedTrackerUnit* unit = nullptr;
};

TEST_F (TrackerPanelTest, EachControlChangesTheTrackerWhichReportsBackWithoutAnEcho)
{
    struct Case
    {
        const char* what;
        std::function<void (TrackerPanel&)> act;
        const char* wire;
        std::function<bool (const Settings&)> deviceHas;
        std::function<bool (TrackerPanel&)> panelShows;
    };

    const auto click = [] (int toggle) { return [toggle] (TrackerPanel& p) { PanelTesting::click (*p.getToggle (toggle)); }; };
    const auto on = [] (int toggle) { return [toggle] (TrackerPanel& p) { return p.getToggle (toggle)->getToggleState(); }; };
    const auto off = [] (int toggle) { return [toggle] (TrackerPanel& p) { return ! p.getToggle (toggle)->getToggleState(); }; };

    const Case cases[] = {
        { "cable on right", click (TrackerPanel::cableRightToggle), "F0 00 21 42 00 04 03 F7",
          [] (const Settings& s) { return s.cableOnRight; }, off (TrackerPanel::cableLeftToggle) },
        { "cable on left", click (TrackerPanel::cableLeftToggle), "F0 00 21 42 00 04 02 F7",
          [] (const Settings& s) { return ! s.cableOnRight; }, off (TrackerPanel::cableRightToggle) },
        { "compass on, pull on", click (TrackerPanel::compassToggle), "F0 00 21 42 00 03 70 F7",
          [] (const Settings& s) { return s.compassOn && s.centralPullOn; }, on (TrackerPanel::compassToggle) },
        { "pull off", click (TrackerPanel::pullToggle), "F0 00 21 42 00 03 78 F7",
          [] (const Settings& s) { return s.compassOn && ! s.centralPullOn; }, off (TrackerPanel::pullToggle) },
        { "compass off, pull off", click (TrackerPanel::compassToggle), "F0 00 21 42 00 03 68 F7",
          [] (const Settings& s) { return ! s.compassOn; }, off (TrackerPanel::compassToggle) },
        { "shake on", click (TrackerPanel::shakeToggle), "F0 00 21 42 00 04 18 F7",
          [] (const Settings& s) { return s.shakeToZero && ! s.cableOnRight; }, on (TrackerPanel::shakeToggle) },
        { "shake off", click (TrackerPanel::shakeToggle), "F0 00 21 42 00 04 10 F7",
          [] (const Settings& s) { return ! s.shakeToZero; }, off (TrackerPanel::shakeToggle) },
        { "travel fast", click (TrackerPanel::travelFastToggle), "F0 00 21 42 01 01 07 F7",
          [] (const Settings& s) { return s.travelMode == 7; }, off (TrackerPanel::travelOffToggle) },
        { "travel slow", click (TrackerPanel::travelSlowToggle), "F0 00 21 42 01 01 06 F7",
          [] (const Settings& s) { return s.travelMode == 6; }, off (TrackerPanel::travelFastToggle) },
        { "travel off", click (TrackerPanel::travelOffToggle), "F0 00 21 42 01 01 04 F7",
          [] (const Settings& s) { return s.travelMode == 4; }, on (TrackerPanel::travelOffToggle) },
        { "pull speed to the top",
          [] (TrackerPanel& p) { auto& s = *p.getSlider (0); s.pressAt (s.getThumb().getCentre()); s.dragBy (10000); },
          "F0 00 21 42 00 06 1F F7",
          [] (const Settings& s) { return s.pullSpeed == 31; },
          [] (TrackerPanel& p) { return p.getSlider (0)->getValueText() == "1.60"; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.act (panel());
        EXPECT_EQ (tap.take(), c.wire) << "exactly one command";
        EXPECT_TRUE (c.deviceHas (device()));

        hearBack();
        EXPECT_TRUE (c.panelShows (panel()));
        EXPECT_TRUE (tap.take().isEmpty()) << "the report and the refresh send nothing";
    }
}

// A change made from outside the panel (as a remote command makes it) reaches the toggles
// through the tracker's report alone.
TEST_F (TrackerPanelTest, AReportedTravelModeSetsTheTogglesAndSendsNothingBack)
{
    main->getTrackerConnection().setTravelMode ("100.001", TravelMode::Fast);
    tap.take();
    EXPECT_TRUE (toggle (TrackerPanel::travelOffToggle)) << "nothing heard yet";

    hearBack();
    EXPECT_TRUE (toggle (TrackerPanel::travelFastToggle));
    EXPECT_FALSE (toggle (TrackerPanel::travelOffToggle));
    EXPECT_TRUE (tap.take().isEmpty());
}

TEST_F (TrackerPanelTest, CompassCalibrationShowsItsProgressAndOutcome)
{
    for (const bool fails : { false, true })
    {
        SCOPED_TRACE (fails ? "failing" : "succeeding");
        unit->withTracker ([fails] (Emulator::HeadTrackerDevice& d) { d.faults.compassCalibrationFails = fails; });
        auto& calibrate = *panel().getTextButton (TrackerPanel::calibrateButton);
        auto& status = *panel().getLabel (TrackerPanel::statusLabel);

        PanelTesting::click (calibrate);
        EXPECT_EQ (tap.take(), "F0 00 21 42 00 03 44 F7");

        hearBack();
        EXPECT_EQ (status.getText(), "CALIBRATING");
        EXPECT_FALSE (calibrate.isEnabled()) << "one calibration at a time";

        emulated.advance (Emulator::HeadTrackerDevice::compassMarkSeconds * Emulator::HeadTrackerDevice::compassMarksNeeded + 0.1);
        panel().refreshControls();
        EXPECT_EQ (status.getText(), fails ? "FAILED" : "SUCCEEDED");
        EXPECT_TRUE (calibrate.isEnabled());
        EXPECT_TRUE (tap.take().isEmpty());
    }
}

// The stored settings come back in the tracker's report after a restart; the travel mode starts
// off again, as its heading says.
TEST_F (TrackerPanelTest, SettingsSurviveARestartButTheTravelModeDoesNot)
{
    PanelTesting::click (*panel().getToggle (TrackerPanel::cableRightToggle));
    PanelTesting::click (*panel().getToggle (TrackerPanel::shakeToggle));
    PanelTesting::click (*panel().getToggle (TrackerPanel::travelSlowToggle));
    ports.flush();

    unit->unplug();
    settle (0);
    main->getMainPanel().timerTick();
    EXPECT_FALSE (panel().getToggle (TrackerPanel::cableRightToggle)->isEnabled()) << "nothing focused";
    EXPECT_TRUE (panel().getLabel (TrackerPanel::statusLabel)->getText().isEmpty());

    unit->plug();
    settle (1);
    main->getMainPanel().timerTick();
    tap.take();
    panel().refreshControls();

    EXPECT_TRUE (panel().getToggle (TrackerPanel::cableRightToggle)->isEnabled());
    EXPECT_TRUE (toggle (TrackerPanel::cableRightToggle));
    EXPECT_TRUE (toggle (TrackerPanel::shakeToggle));
    EXPECT_TRUE (toggle (TrackerPanel::travelOffToggle));
    EXPECT_EQ (panel().getLabel (TrackerPanel::statusLabel)->getText(), "[ OFF ]");
    EXPECT_TRUE (tap.take().isEmpty());
}
