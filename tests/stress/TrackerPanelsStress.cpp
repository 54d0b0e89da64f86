#include "support/EmulatedTrackers.h"
#include "support/Polling.h"
#include "support/TempHome.h"
#include "support/WindowContent.h"
#include "ui/PanelTesting.h"

#include <gtest/gtest.h>


// Three emulated trackers stream orientation and raw data at 100 Hz and answer every settings
// write with a report, on ports that deliver on their own thread, while the message thread
// moves the focus between them, opens the head tracker and troubleshooting panels in turn,
// clicks their controls, runs their timers, paints the raw graphs, and unplugs and plugs a
// tracker back. The panels' copies and graphs are written on the MIDI input thread and read
// here. Meant to run under ThreadSanitizer.
TEST (TrackerPanelsStress, PanelsFollowStreamingTrackersThatComeAndGo)
{
    test::TempHome home;
    juce::ScopedJuceInitialiser_GUI juceInit;
    test::EmulatedTrackers emulated (test::EmulatedTrackers::Delivery::threaded);
    auto& ports = emulated.ports;

    for (int n = 1; n <= 3; ++n)
    {
        auto& unit = emulated.addUnit ("100.00" + juce::String (n));
        unit.withTracker ([] (Emulator::HeadTrackerDevice& d) { d.confirmsWrites = true; });
        unit.startRealTime();
    }

    test::WindowContent content (ports);
    auto& main = content.main;
    auto& view = main.getMainPanel();
    auto& trackerPanel = *dynamic_cast<ConfigPanel::TrackerPanel*> (main.getSectionPanel (MainPanel::headTrackerSection));
    auto& troubleshooting = *dynamic_cast<ConfigPanel::TroubleshootingPanel*> (main.getSectionPanel (MainPanel::troubleshootingSection));
    dynamic_cast<ConfigPanel::BridgePanel*> (main.getSectionPanel (MainPanel::oscBridgeSection))->getOSCControl().setRateChoice (2);

    const auto scanUntilListed = [&] (int n) {
        return test::pollUntil ([&] { main.getScanner().scan(); ports.flush(); return view.getKeys().size() == n; }, 60000);
    };
    ASSERT_TRUE (scanUntilListed (3)) << "the three trackers never showed in the view";

    const auto focusSlot = [&] (int slot) {
        auto& buttons = view.getButtons();
        const auto centre = buttons.getItem (MainPanel::firstTileItem + slot)->bounds.getCentre();
        buttons.pointerMoved (centre, {});
        buttons.pointerReleased (centre);
    };

    int roundsWithSamples = 0, roundsWithReports = 0;
    auto& unplugged = *emulated.units.back();
    // Two unplug and plug cycles of the last tracker.
    for (int round = 0; round < 300; ++round)
    {
        main.getScanner().scan();
        view.timerTick();

        if (round % 7 == 0)
            focusSlot ((round / 7) % juce::jmax (1, view.getKeys().size()));

        if (round % 20 == 0)
            main.showPanel ((round / 20) % 2 == 0 ? (juce::Component*) &troubleshooting : &trackerPanel);

        if (round % 150 == 75)
            unplugged.unplug();
        else if (round % 150 == 149)
            unplugged.plug();

        // What a user does with the controls, which makes the trackers report back. The report
        // may be delivered at once, so the shown mode is read before the click.
        const auto before = trackerPanel.getShownTracker().travelMode.load();
        if (trackerPanel.areControlsEnabled())
            PanelTesting::click (*trackerPanel.getToggle (ConfigPanel::TrackerPanel::travelOffToggle + round % 3));
        if (round % 50 == 10 && troubleshooting.areControlsEnabled() && ! troubleshooting.isBootloaderSelected())
            PanelTesting::click (*troubleshooting.getTextButton (ConfigPanel::TroubleshootingPanel::calibrateGyroButton));

        // The timers, as the message loop would run them.
        ports.flush();
        roundsWithReports += trackerPanel.getShownTracker().travelMode.load() != before ? 1 : 0;
        trackerPanel.refreshControls();
        troubleshooting.graphTick();
        troubleshooting.timerCallback (ConfigPanel::TroubleshootingPanel::calibrationTimer);

        if (troubleshooting.showsRawData())
        {
            roundsWithSamples += troubleshooting.getGraph (0).getWriteIndex() != 0 ? 1 : 0;
            PanelTesting::snapshot (troubleshooting, juce::Colours::black);
        }
    }

    EXPECT_GT (roundsWithSamples, 0) << "no raw sample was ever graphed";
    EXPECT_GT (roundsWithReports, 0) << "no travel mode report ever reached the shown copy";

    for (auto& unit : emulated.units)
        unit->stopRealTime();
}
