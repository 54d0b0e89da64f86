#include <platform/QuitSignals.h>

#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

namespace
{
    volatile std::sig_atomic_t earlierHandlerRan = 0;
    void earlierHandler (int) { earlierHandlerRan = 1; }
}

// Each signal a session uses to end a program becomes one quit on the message thread; once the
// object is gone, whatever handled the signal before does so again.
TEST (QuitSignals, EachEndingSignalQuitsOnTheMessageThreadAndTheOldHandlersComeBack)
{
    juce::ScopedJuceInitialiser_GUI juce;

    for (int signal : { SIGTERM, SIGINT, SIGHUP })
    {
        struct sigaction earlier {}, saved {};
        earlier.sa_handler = earlierHandler;
        sigemptyset (&earlier.sa_mask);
        ASSERT_EQ (::sigaction (signal, &earlier, &saved), 0);
        earlierHandlerRan = 0;

        int quits = 0;
        {
            QuitSignals quitSignals ([&quits]
            {
                EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
                ++quits;
            });

            ASSERT_EQ (::raise (signal), 0);
            EXPECT_TRUE (test::eventually ([&quits] { return quits == 1; })) << sigabbrev_np (signal);
            EXPECT_EQ (earlierHandlerRan, 0);
        }

        ASSERT_EQ (::raise (signal), 0);
        EXPECT_EQ (earlierHandlerRan, 1) << sigabbrev_np (signal);
        ASSERT_TRUE (test::messageLoopCaughtUp());
        EXPECT_EQ (quits, 1) << "nothing reaches a listener that is gone";

        ::sigaction (signal, &saved, nullptr);
    }
}

// A program that reads its files again is asked to by SIGUSR1, whatever it was started from; one
// that only quits leaves SIGUSR1 to whatever handled it before.
TEST (QuitSignals, SigusrOneAsksForAReloadOnlyOfAProgramThatReloads)
{
    juce::ScopedJuceInitialiser_GUI juce;
    using Request = QuitSignals::Request;

    std::vector<Request> requests;
    {
        QuitSignals signals ([&requests] (Request r) { requests.push_back (r); });
        ASSERT_EQ (::raise (SIGUSR1), 0);
        ASSERT_TRUE (test::eventually ([&requests] { return requests.size() == 1; }));
        ASSERT_EQ (::raise (SIGTERM), 0);
        ASSERT_TRUE (test::eventually ([&requests] { return requests.size() == 2; }));
    }
    EXPECT_EQ (requests, (std::vector<Request> { Request::reload, Request::quit }));

    struct sigaction earlier {}, saved {};
    earlier.sa_handler = earlierHandler;
    sigemptyset (&earlier.sa_mask);
    ASSERT_EQ (::sigaction (SIGUSR1, &earlier, &saved), 0);
    earlierHandlerRan = 0;
    {
        int quits = 0;
        QuitSignals quitOnly ([&quits] { ++quits; });
        ASSERT_EQ (::raise (SIGUSR1), 0);
        EXPECT_EQ (earlierHandlerRan, 1);
        ASSERT_TRUE (test::messageLoopCaughtUp());
        EXPECT_EQ (quits, 0);
    }
    ::sigaction (SIGUSR1, &saved, nullptr);
}
