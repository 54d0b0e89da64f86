// The settings panels in the demonstration program, driven with the mouse on the test's own X
// display: the window grows and shrinks around them, "Dark mode" recolours the open panel and is
// kept for the next start, and "Check for updates online" reaches the browser command.
#include "DemoProgramTest.h"

#include "support/RecordingOpener.h"

#include <ui/ColourScheme.h>
#include <ui/panels/AppPanel.h>
#include <ui/panels/InfoPanel.h>
#include <ui/panels/TrackerPanel.h>
#include <ui/panels/TroubleshootingPanel.h>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace
{
    // Where the main view's section buttons are, in the view's own coordinates.
    const juce::Point<int> appButton { 32, 96 }, versionInfoButton { 90, 96 }, trackerButton { 90, 50 };
    const juce::Rectangle<int> bridgeButton { 6, 30, 52, 40 };

    // In the app panel: the "Dark mode" toggle, and two points of the frame's own colours.
    const juce::Point<int> darkModeToggle { 60, 266 };
    const juce::Point<int> titleStrip { 230, 10 }, panelBackground { 230, 140 };
    const juce::Point<int> checkForUpdatesButton { 118, 198 };

    // In the head tracker panel, "Cable on right"; in the troubleshooting panel, "Bootloader
    // reboot".
    const juce::Point<int> cableOnRightToggle { 60, 90 }, bootloaderRebootButton { 122, 235 };

    bool sameColour (juce::Colour a, juce::Colour b)   { return a.getARGB() == (b.getARGB() | 0xff000000u); }

    bool samePixels (const juce::Image& a, juce::Rectangle<int> areaA, const juce::Image& b, juce::Point<int> originB)
    {
        for (int y = 0; y < areaA.getHeight(); ++y)
            for (int x = 0; x < areaA.getWidth(); ++x)
                if (a.getPixelAt (areaA.getX() + x, areaA.getY() + y) != b.getPixelAt (originB.x + x, originB.y + y))
                    return false;
        return true;
    }
}

class PanelWindowTest : public DemoProgramTest
{
protected:
    // A click with Ctrl held, the pointer moved a little once the key is down, so that the
    // view sees the modifier as a user's hand gives it.
    void ctrlClick (Desktop::WindowId window, juce::Point<int> inWindow)
    {
        const auto p = desktop.screenBounds (window).getPosition() + inWindow;
        ASSERT_EQ (shell ("xdotool mousemove " + std::to_string (p.x) + " " + std::to_string (p.y)
                          + " keydown ctrl sleep 0.2 mousemove_relative 1 0 sleep 0.3 mousedown 1 sleep 0.15 mouseup 1"
                          + " sleep 0.2 keyup ctrl mousemove_relative -- -1 0"), 0);
    }

    bool pixelBecomes (Desktop::WindowId window, juce::Point<int> at, juce::Colour colour)
    {
        return test::eventually ([&] {
            const auto image = desktop.capture (window);
            return image.isValid() && sameColour (image.getPixelAt (at.x, at.y), colour);
        }, 10s);
    }

};

TEST_F (PanelWindowTest, SectionButtonsOpenTheirPanelsAboveTheViewWhichStaysWhereItIs)
{
    const auto window = startDemo();
    ASSERT_NE (window, 0u) << "the window with two trackers never showed";

    const auto start = desktop.screenBounds (window);
    const int screenMiddle = 800 / 2;       // the virtual screen is 1280 x 800 (tests/CMakeLists.txt)
    ASSERT_GT (start.getY(), screenMiddle) << "the window starts low on the screen";
    const auto viewBefore = desktop.capture (window);

    struct Step { juce::Point<int> button; int panelHeight; const char* what; };
    const Step steps[] = {
        { appButton,         ConfigPanel::AppPanel::height,  "app settings open" },
        { appButton,         0,                              "the same button closes" },
        { versionInfoButton, ConfigPanel::InfoPanel::height, "version info opens" },
        { appButton,         ConfigPanel::AppPanel::height,  "another section switches" },
        { appButton,         0,                              "closed again" },
    };

    int openHeight = 0;
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);

        // The view sits below the open panel.
        click (window, step.button.translated (0, openHeight));
        ASSERT_TRUE (heightBecomes (window, start.getHeight() + step.panelHeight))
            << "the window never took the height " << start.getHeight() + step.panelHeight;
        openHeight = step.panelHeight;

        const auto bounds = desktop.screenBounds (window);
        EXPECT_EQ (bounds.getBottom(), start.getBottom()) << "the window grows upwards";
        EXPECT_EQ (bounds.getX(), start.getX());

        // The view, below the panel, shows on screen where it was: an untouched section button
        // has the same pixels at the same place.
        EXPECT_TRUE (test::eventually ([&] {
            const auto image = desktop.capture (window);
            return image.isValid() && samePixels (viewBefore, bridgeButton, image, bridgeButton.getPosition().translated (0, openHeight));
        }, 5s)) << "the main view moved";
    }
}

TEST_F (PanelWindowTest, DarkModeRecoloursTheOpenPanelAndIsKeptForTheNextStart)
{
    auto window = startDemo();
    ASSERT_NE (window, 0u) << "the window with two trackers never showed";

    click (window, appButton);
    ASSERT_TRUE (heightBecomes (window, twoTrackerHeight + ConfigPanel::AppPanel::height)) << "the app panel never opened";
    EXPECT_TRUE (pixelBecomes (window, titleStrip, darkScheme.controlHighlight)) << "the panel's title strip never showed dark";
    EXPECT_TRUE (pixelBecomes (window, panelBackground, darkScheme.controlBackground));

    click (window, darkModeToggle);
    EXPECT_TRUE (pixelBecomes (window, titleStrip, lightScheme.controlHighlight)) << "the title strip never turned light";
    EXPECT_TRUE (pixelBecomes (window, panelBackground, lightScheme.controlBackground)) << "the panel never turned light";
    EXPECT_TRUE (home.getChildFile (".config/VantorelDemo/Vantorel.settings").loadFileAsString().contains (R"(name="lightMode" val="1")"));

    // Killed at once, started again: the light appearance is back, in the view and the panel.
    demo.reset();
    window = startDemo();
    ASSERT_NE (window, 0u) << "the restarted window never showed";
    EXPECT_TRUE (pixelBecomes (window, { 230, 10 }, lightScheme.controlHighlight)) << "the view's title strip is not light";

    click (window, appButton);
    ASSERT_TRUE (heightBecomes (window, twoTrackerHeight + ConfigPanel::AppPanel::height));
    EXPECT_TRUE (pixelBecomes (window, titleStrip, lightScheme.controlHighlight)) << "the panel opened dark after the restart";
    EXPECT_TRUE (pixelBecomes (window, panelBackground, lightScheme.controlBackground));
}

TEST_F (PanelWindowTest, CheckForUpdatesHandsTheEncodedAddressToTheBrowserCommand)
{
    test::RecordingOpenerOnPath opener (home);  // first on PATH for the demo started next
    const auto window = startDemo();
    ASSERT_NE (window, 0u) << "the window with two trackers never showed";

    click (window, versionInfoButton);
    ASSERT_TRUE (heightBecomes (window, twoTrackerHeight + ConfigPanel::InfoPanel::height)) << "the version info panel never opened";

    click (window, checkForUpdatesButton);
    ASSERT_TRUE (test::eventually ([&] { return opener.wasCalled(); })) << "the browser command was never started";

    // The focused tracker is the first one, 100.001, with the emulator's hardware and firmware.
    EXPECT_EQ (opener.arguments(), juce::StringArray ("https://vantorel.example.org/headtracker/?v=linux_1.30_234678_0.72_100.001"));
    EXPECT_TRUE (demo->isRunning());
}

// The tracker's own settings and its restart, with the mouse: "Cable on right" reaches the
// emulated tracker, and "Bootloader reboot" brings it back as its bootloader.
TEST_F (PanelWindowTest, CableSideAndBootloaderRebootReachTheTracker)
{
    const auto window = startDemo();
    ASSERT_NE (window, 0u) << "the window with two trackers never showed";

    click (window, trackerButton);
    ASSERT_TRUE (heightBecomes (window, twoTrackerHeight + ConfigPanel::TrackerPanel::height)) << "the head tracker panel never opened";

    // The controls come on once the focused tracker's settings are shown.
    ASSERT_TRUE (test::eventually ([&] {
        click (window, cableOnRightToggle);
        return demo->output().contains ("head tracker 100.001: cable on right");
    }, 10s)) << demo->output();
    EXPECT_FALSE (demo->output().contains ("head tracker 100.002: cable on right"));

    // The view is below the open panel.
    ctrlClick (window, appButton.translated (0, ConfigPanel::TrackerPanel::height));
    ASSERT_TRUE (heightBecomes (window, twoTrackerHeight + ConfigPanel::TroubleshootingPanel::height))
        << "the troubleshooting panel never opened";
    EXPECT_TRUE (test::eventually ([&] { return demo->output().contains ("with raw sensor data"); })) << "the graphs asked for no raw data";

    // The graphs move: the panel is above the view, its graphs fill its last 160 pixels.
    const juce::Rectangle<int> graphs (0, ConfigPanel::TroubleshootingPanel::height - 160, MainPanel::panelWidth, 160);
    const auto first = desktop.capture (window);
    ASSERT_TRUE (first.isValid());
    EXPECT_TRUE (test::eventually ([&] {
        const auto later = desktop.capture (window);
        return later.isValid() && changedPixels (first, later, graphs) > 50;
    })) << "the raw graphs never moved on screen";

    click (window, bootloaderRebootButton);
    EXPECT_TRUE (test::eventually ([&] { return demo->output().contains ("head tracker 100.001: restarts into its bootloader"); })) << demo->output();
    EXPECT_TRUE (test::eventually ([&] { return demo->output().contains ("head tracker 100.001: in its bootloader"); })) << demo->output();
    EXPECT_FALSE (demo->output().contains ("head tracker 100.002: in its bootloader"));
    EXPECT_TRUE (demo->isRunning());
}
