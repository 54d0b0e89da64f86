#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace test
{
    // Checks `condition` until it holds or `timeout` passes, and returns its last value. Between
    // checks the JUCE message loop runs for a moment when this is its thread, so work handed to
    // the message thread gets done; anywhere else, another thread or program has a moment. The
    // bound only ends a test that would otherwise wait for ever.
    inline bool eventually (const std::function<bool()>& condition,
                            std::chrono::milliseconds timeout = std::chrono::seconds (15))
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        auto* messages = juce::MessageManager::getInstanceWithoutCreating();
        const bool onMessageThread = messages != nullptr && messages->isThisTheMessageThread();

        while (! condition())
        {
            if (std::chrono::steady_clock::now() > end)
                return condition();

            if (onMessageThread)
                messages->runDispatchLoopUntil (10);
            else
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        return true;
    }

    // Runs the message loop until a message posted now has been handled, and with it everything
    // posted before and every event the loop saw due: what a test uses to show that something
    // did not arrive, instead of waiting a while. Message thread.
    inline bool messageLoopCaughtUp()
    {
        auto handled = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([handled] { handled->store (true); });
        return eventually ([&handled] { return handled->load(); });
    }
}
