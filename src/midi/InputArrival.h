#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace Midi
{
    // When the MIDI message being handled on this thread reached the program: taken at the
    // start of the input callback, so that whoever sends something because of the message can
    // tell how long that took. Taken only while someone wants it (one relaxed load otherwise).
    namespace InputArrival
    {
        inline std::atomic<int> wanted { 0 };
        inline thread_local std::int64_t arrivalNs = 0;

        inline std::int64_t nowNs() noexcept
        {
            return std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
        }

        // The input callback, first thing.
        inline void mark() noexcept
        {
            if (wanted.load (std::memory_order_relaxed) > 0)
                arrivalNs = nowNs();
        }

        // The arrival of the message this thread is handling, once: 0 when none was marked or
        // it has been taken already, so that one message never counts twice.
        inline std::int64_t take() noexcept
        {
            const auto t = arrivalNs;
            arrivalNs = 0;
            return t;
        }
    }
}
