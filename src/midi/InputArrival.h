#pragma once

#include <chrono>
#include <cstdint>

namespace Midi
{
    // When a MIDI message reached the program, and the clock the time it took is read on.
    namespace InputArrival
    {
        inline std::int64_t nowNs() noexcept
        {
            return std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
        }
    }
}
