// A firmware upgrade from the demonstration's window, with the mouse on the test's own X display:
// a tracker with older firmware is offered the upgrade at once, "Upgrade" runs it to the end,
// "Close" gives the main view back, and the version info panel shows the new version.
#include "DemoProgramTest.h"

#include <ui/HeadDrawing.h>
#include <ui/panels/InfoPanel.h>
#include <ui/panels/UpgradePanel.h>

#include <gtest/gtest.h>

#include <iostream>

using namespace std::chrono_literals;

namespace
{
    // In the upgrade panel, which opens above the view: "Upgrade" in an offer of firmware
    // alone, and "Close" under a message.
    const juce::Point<int> upgradeButton { 184, 127 }, closeButton { 74, 195 };

    // In the main view, with no panel open.
    const juce::Point<int> versionInfoButton { 90, 96 };
    const juce::Point<int> firstHead = HeadWireframe::slotCentre (0).roundToInt();
}

TEST_F (DemoProgramTest, AnOutOfDateTrackerIsUpgradedFromTheWindow)
{
    demo = std::make_unique<Process> (std::vector<std::string> { VANTOREL_DEMO, "--firmware", "0.60 (2022-05-01)" }, home);
    const auto said = [this] (const char* text, std::chrono::milliseconds timeout = 15s)
    {
        return test::eventually ([&] { return demo->output().contains (text); }, timeout);
    };

    Desktop::WindowId window = 0;
    const int offerHeight = twoTrackerHeight + ConfigPanel::UpgradePanel::height;
    ASSERT_TRUE (test::eventually ([&] {
        window = desktop.findWindow ("Vantorel");
        return window != 0 && desktop.isViewable (window) && desktop.screenBounds (window).getHeight() == offerHeight;
    })) << "the offer never took the window over\n" << demo->output();
    ASSERT_TRUE (said ("upgrade offered to head tracker 100.001: firmware 0.60 (2022-05-01)")) << demo->output();

    const auto started = std::chrono::steady_clock::now();
    click (window, upgradeButton);
    ASSERT_TRUE (said ("upgrade: Upgrade succeeded.", 60s)) << demo->output();
    std::cout << "full firmware upgrade through the window: "
              << std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count() << " s\n";
    EXPECT_TRUE (demo->output().contains ("upgrade: Rebooting head tracker ... (may take a few moments)")) << demo->output();

    // The transfer's progress, from none to all 220 packets, at most every tenth of the way.
    juce::StringArray progress;
    for (const auto& line : juce::StringArray::fromLines (demo->output()))
        if (line.startsWith ("upgrade: head tracker 100.001 ") && line.endsWith (" packets)"))
            progress.add (line);

    ASSERT_GE (progress.size(), 2) << demo->output();
    EXPECT_LE (progress.size(), 11) << progress.joinIntoString ("\n");
    EXPECT_EQ (progress[0], "upgrade: head tracker 100.001 0% (0 of 220 packets)");
    EXPECT_EQ (progress[progress.size() - 1], "upgrade: head tracker 100.001 100% (220 of 220 packets)");
    for (int i = 1; i < progress.size(); ++i)
        EXPECT_GE (progress[i].fromFirstOccurrenceOf ("100.001 ", false, false).getIntValue() / 10,
                   progress[i - 1].fromFirstOccurrenceOf ("100.001 ", false, false).getIntValue() / 10 + 1) << progress[i];

    click (window, closeButton);
    ASSERT_TRUE (heightBecomes (window, twoTrackerHeight)) << "Close never gave the main view back";

    // The tracker, back with its new firmware, takes the focus; the version info shows it.
    click (window, firstHead);
    click (window, versionInfoButton);
    ASSERT_TRUE (heightBecomes (window, twoTrackerHeight + ConfigPanel::InfoPanel::height)) << "the section buttons did not come back";
    EXPECT_TRUE (said ("version info: head tracker 100.001, firmware 0.72, bootloader 1.18")) << demo->output();
}
