// One instance per user session: the lock lives in the session's runtime folder, a second start
// brings the running window to the front and ends, a killed instance blocks nothing, and the
// window and the windowless bridge never both have the trackers.
#include "Session.h"

using namespace std::chrono_literals;

namespace
{
    // What the demonstration prints once it runs as the instance.
    bool isTheInstance (const Process& p)
    {
        return p.output().contains ("Vantorel demo: emulated head trackers");
    }
}

class SingleInstance : public DesktopSession {};

TEST_F (SingleInstance, SessionsWithTheirOwnRuntimeFoldersBothRun)
{
    const auto otherHome = makeHome();
    auto& first = start (demoProgram);
    auto& second = start (demoProgram, {}, &otherHome);

    EXPECT_TRUE (test::eventually ([&] { return isTheInstance (first) && isTheInstance (second); }))
        << first.output() << second.output();
    EXPECT_TRUE (first.isRunning());
    EXPECT_TRUE (second.isRunning());
}

TEST_F (SingleInstance, ASecondStartShowsTheRunningWindowAndEnds)
{
    // With a panel showing the icon, the close button hides the window.
    startBus();
    startWatcher();
    auto& first = start (demoProgram);
    ASSERT_TRUE (waitForItem().isObject());
    const auto window = waitForWindow();
    ASSERT_NE (window, 0u);
    desktop.requestClose (window);
    ASSERT_TRUE (test::eventually ([&] { return ! desktop.isViewable (window); }));

    auto& second = start (demoProgram, { {}, "second.out" });
    int status = -1;
    EXPECT_TRUE (second.waitForExit (10s, &status));
    EXPECT_EQ (status, 0);
    EXPECT_FALSE (isTheInstance (second));

    EXPECT_TRUE (test::eventually ([&] { return desktop.isShown (windowName); })) << "the first one's window is back";
    EXPECT_TRUE (first.isRunning());
}

TEST_F (SingleInstance, AKilledInstanceDoesNotBlockTheNextStart)
{
    auto& first = start (demoProgram);
    ASSERT_TRUE (test::eventually ([&] { return isTheInstance (first); }));
    first.sendSignal (SIGKILL);
    ASSERT_TRUE (first.waitForExit (10s));

    auto& next = start (demoProgram, { {}, "next.out" });
    EXPECT_TRUE (test::eventually ([&] { return isTheInstance (next); })) << next.output();
    EXPECT_NE (waitForWindow(), 0u);
    EXPECT_TRUE (next.isRunning());
}

TEST_F (SingleInstance, TheWindowEndsAtOnceSayingThatVantorelBridgeHasTheTrackers)
{
    auto& bridge = start (bridgeProgram);
    ASSERT_TRUE (test::eventually ([&] { return bridge.output().contains ("profile loaded: "); })) << bridge.output();

    auto& window = start (productProgram);
    int status = -1;
    EXPECT_TRUE (window.waitForExit (5s, &status)) << window.output();
    EXPECT_EQ (status, 1);
    EXPECT_TRUE (window.output().contains ("Vantorel: the head trackers are in use by vantorel-bridge; stop it first "
                                           "(systemctl --user stop vantorel-bridge)\n")) << window.output();
    EXPECT_TRUE (bridge.isRunning());
}
