// The main window in this process, on the test's X display: where a settings panel opens
// depends on which half of the display the window is in.
#include "Desktop.h"

#include "app/VantorelApplication.h"
#include "emulator/VirtualMidiPorts.h"
#include "settings/AppSettings.h"
#include "support/TempHome.h"
#include "ui/panels/BridgePanel.h"

#include <gtest/gtest.h>

namespace
{
    struct FakePanel : juce::Component
    {
        FakePanel()     { setSize (MainPanel::panelWidth, 150); }
    };

    // The product's main window on the test's display, with a home of the test's own.
    struct MainWindowLayout : ::testing::Test
    {
        void SetUp() override
        {
            session.start();
            window = std::make_unique<vantorelApplication::MainWindow> ("Vantorel", juce::String(), session);
            main = dynamic_cast<MainComponent*> (window->getContentComponent());
            ASSERT_NE (main, nullptr);
        }

        Desktop desktop;    // makes the display look like a desktop's
        test::TempHome home;
        juce::ScopedJuceInitialiser_GUI juceInit;
        Emulator::VirtualMidiPorts ports { Emulator::VirtualMidiPorts::Delivery::synchronous };
        TrackerSession session { { ports, AppSettings::getFolder() } };
        std::unique_ptr<vantorelApplication::MainWindow> window;
        MainComponent* main = nullptr;
    };
}

TEST_F (MainWindowLayout, PanelsOpenTowardsTheMiddleOfTheDisplay)
{
    FakePanel panel;
    main->setSectionPanel (MainPanel::oscBridgeSection, &panel);

    // The window starts at the bottom right of the work area, so the panel opens above the
    // view, and the window grows upwards with its bottom edge where it was.
    const auto work = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    const auto start = window->getScreenBounds();
    EXPECT_EQ (start.getBottomRight(), work.getBottomRight());
    const int viewHeight = main->getMainPanel().getHeight();

    main->showPanel (&panel);
    auto open = window->getScreenBounds();
    EXPECT_EQ (open.getBottom(), start.getBottom());
    EXPECT_EQ (open.getHeight(), start.getHeight() + 150);
    EXPECT_EQ (panel.getPosition(), juce::Point<int> (0, 0));
    EXPECT_EQ (main->getMainPanel().getPosition(), juce::Point<int> (0, 150));

    main->showPanel (nullptr);
    EXPECT_EQ (window->getScreenBounds().getHeight(), viewHeight);

    // In the upper half the panel opens below the view and the window's top stays.
    window->setTopLeftPosition (window->getX(), 40);
    const auto top = window->getScreenBounds();
    main->showPanel (&panel);
    open = window->getScreenBounds();
    EXPECT_EQ (open.getY(), top.getY());
    EXPECT_EQ (open.getHeight(), top.getHeight() + 150);
    EXPECT_EQ (main->getMainPanel().getPosition(), juce::Point<int> (0, 0));
    EXPECT_EQ (panel.getPosition(), juce::Point<int> (0, viewHeight));

    main->setSectionPanel (MainPanel::oscBridgeSection, nullptr);
}

// Hidden into the tray, the window leaves the desktop, so that JUCE's refresh timer for its native
// window goes too, and its main view draws nothing however many samples come; shown again, the
// window comes back where it was and the view draws the latest state at once.
TEST_F (MainWindowLayout, TheMainViewDrawsOnlyWhileTheWindowIsShown)
{
    auto& view = main->getMainPanel();
    ASSERT_TRUE (window->isVisible());
    ASSERT_NE (window->getPeer(), nullptr);
    EXPECT_TRUE (view.isOnScreen());
    const auto bounds = window->getScreenBounds();

    window->setVisible (false);     // what the close button does with a tray to hide into
    EXPECT_EQ (window->getPeer(), nullptr);
    EXPECT_FALSE (window->isOnDesktop());
    EXPECT_FALSE (view.isOnScreen());
    const int repaints = view.getRepaintCount();

    for (int i = 0; i < 5; ++i)
    {
        view.requestRepaint();
        view.timerTick();
    }

    EXPECT_EQ (view.getRepaintCount(), repaints);
    EXPECT_FALSE (view.isTicking());
    EXPECT_FALSE (view.isRestartPosted());

    // Nor does any panel keep a timer running: what the panels started at first comes due and
    // ends.
    const auto panelTimersRunning = [this] {
        int running = 0;
        for (auto* panel : main->getPanels())
            for (int timer = 0; timer < 4; ++timer)
                running += panel->isTimerRunning (timer) ? 1 : 0;
        return running;
    };
    EXPECT_TRUE (test::eventually ([&] { return panelTimersRunning() == 0; })) << panelTimersRunning() << " panel timers never stopped";
    EXPECT_EQ (window->getPeer(), nullptr);

    window->setVisible (true);
    ASSERT_NE (window->getPeer(), nullptr);
    EXPECT_EQ (window->getScreenBounds(), bounds);
    EXPECT_EQ (desktop.screenBounds (desktop.waitForWindow ("Vantorel", bounds.getWidth())), bounds);
    EXPECT_TRUE (view.isOnScreen());
    EXPECT_EQ (view.getRepaintCount(), repaints + 1);
}

// The bridge panel's figures, and the statistics they read, run only while the panel is on
// screen: open in a shown window, not while closed or while the window is hidden.
TEST_F (MainWindowLayout, TheBridgeFiguresRunOnlyWhileThePanelIsOnScreen)
{
    auto& panel = dynamic_cast<ConfigPanel::BridgePanel&> (*main->getSectionPanel (MainPanel::oscBridgeSection));
    const auto running = [&]
    {
        const bool counting = session.getOSCControl().getBridge().isCounting();
        EXPECT_EQ (counting, panel.isTimerRunning (ConfigPanel::BridgePanel::figuresTimer)) << "the timer and the statistics disagree";
        return counting;
    };

    EXPECT_FALSE (running()) << "before the panel opened";

    main->showPanel (&panel);
    EXPECT_TRUE (running()) << "open";

    window->setVisible (false);
    EXPECT_FALSE (running()) << "the window hidden";

    window->setVisible (true);
    EXPECT_TRUE (running()) << "the window shown again";

    main->showPanel (nullptr);
    EXPECT_FALSE (running()) << "closed";
}
