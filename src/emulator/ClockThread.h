#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace Emulator
{
    // The thread that lets an emulated device's time pass: its body sleeps between steps in
    // waitUntil(), which returns true at once when stop() is called. stop() returns once the
    // body has; call it before what the body uses goes.
    class ClockThread
    {
    public:
        using Clock = std::chrono::steady_clock;

        ~ClockThread()                      { stop(); }

        bool isStarted() const noexcept     { return thread.joinable(); }

        // Runs `body` on a thread of its own, unless one was started and not stopped.
        void start (std::function<void (ClockThread&)> body)
        {
            if (thread.joinable())
                return;

            stopping = false;
            thread = std::thread ([this, run = std::move (body)] { run (*this); });
        }

        // The body's sleep: until `when`, or stop(). True when stopped.
        bool waitUntil (Clock::time_point when)
        {
            std::unique_lock<std::mutex> l (lock);
            return wake.wait_until (l, when, [this] { return stopping; });
        }

        bool waitFor (double seconds)
        {
            return waitUntil (Clock::now() + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (seconds)));
        }

        void stop()
        {
            if (! thread.joinable())
                return;

            {
                const std::lock_guard<std::mutex> l (lock);
                stopping = true;
            }
            wake.notify_all();
            thread.join();
        }

    private:
        std::thread thread;
        std::mutex lock;
        std::condition_variable wake;
        bool stopping = false;
    };
}
