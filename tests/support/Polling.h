#pragma once

#include <chrono>
#include <thread>

namespace test
{
    // Waits, without sleeping, until `condition` holds or a bound passes. Returns whether it
    // held. For what another thread or process does, never for timers.
    template <typename Condition>
    bool pollUntil (Condition condition, int timeoutMs = 5000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
        while (! condition())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::yield();
        }
        return true;
    }
}
