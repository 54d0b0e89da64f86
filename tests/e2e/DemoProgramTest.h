#pragma once

#include "Desktop.h"

#include <ui/MainPanel.h>

#include <gtest/gtest.h>

// A test that starts the demonstration program on the test's own X display, in a home folder of
// its own, and works its window with the mouse.
class DemoProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty()) << "needs an X display";
        home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vantorel-e2e", {}, false);
        ASSERT_TRUE (home.createDirectory());
    }

    void TearDown() override
    {
        demo.reset();
        home.deleteRecursively();
    }

    // Starts the demonstration and waits for its window with the two trackers listed.
    Desktop::WindowId startDemo()
    {
        demo = std::make_unique<Process> (std::vector<std::string> { VANTOREL_DEMO }, home);

        Desktop::WindowId window = 0;
        test::eventually ([&] {
            window = desktop.findWindow ("Vantorel");
            return window != 0 && desktop.isViewable (window)
                && desktop.screenBounds (window).getWidth() == MainPanel::panelWidth
                && desktop.screenBounds (window).getHeight() == twoTrackerHeight;
        });
        return window;
    }

    void click (Desktop::WindowId window, juce::Point<int> inWindow)
    {
        const auto p = desktop.screenBounds (window).getPosition() + inWindow;
        ASSERT_EQ (shell ("xdotool mousemove " + std::to_string (p.x) + " " + std::to_string (p.y) + " click 1"), 0);
    }

    // Waits for the window to take this height; false when it never does.
    bool heightBecomes (Desktop::WindowId window, int height)
    {
        return test::eventually ([&] { return desktop.screenBounds (window).getHeight() == height; }, std::chrono::seconds (10));
    }

    static constexpr int twoTrackerHeight = 126 + 96;     // the view with two trackers listed

    juce::File home;
    Desktop desktop;
    std::unique_ptr<Process> demo;
};
