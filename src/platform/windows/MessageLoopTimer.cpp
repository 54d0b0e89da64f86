#include <platform/MessageLoopTimer.h>

#include <windows.h>

#include <map>

// A thread timer of the message thread (SetTimer without a window): its WM_TIMER comes through
// the message loop, which hands it to timerProc.
namespace
{
    struct SystemTimer
    {
        const MessageLoopTimer* owner;
        std::function<void()> fire;
    };

    // The system timers running now, by their ids. Message thread only.
    std::map<UINT_PTR, SystemTimer>& systemTimers()
    {
        static std::map<UINT_PTR, SystemTimer> timers;
        return timers;
    }

    void CALLBACK timerProc (HWND, UINT, UINT_PTR id, DWORD)
    {
        // A copy: the timer may be stopped, and its entry erased, by what it runs.
        if (const auto found = systemTimers().find (id); found != systemTimers().end())
            if (const auto fire = found->second.fire)
                fire();
    }
}

// Whether there is a message loop to run the timer: without one, it never fires.
struct MessageLoopTimer::Native
{
    const bool registered = juce::MessageManager::getInstanceWithoutCreating() != nullptr;
};

MessageLoopTimer::MessageLoopTimer (std::function<void()> callback)
    : onTimer (std::move (callback)),
      native (std::make_unique<Native>())
{
}

MessageLoopTimer::~MessageLoopTimer()
{
    stopTimer();
}

void MessageLoopTimer::arm (int firstMs, int intervalMs)
{
    auto& timers = systemTimers();
    for (auto it = timers.begin(); it != timers.end(); ++it)
    {
        if (it->second.owner == this)
        {
            ::KillTimer (nullptr, it->first);
            timers.erase (it);
            break;
        }
    }

    running = firstMs > 0;
    repeating = intervalMs > 0;

    if (! running || ! native->registered)
        return;

    // A repeating timer's first firing comes after its interval (startTimer gives both alike),
    // so the system timer repeats as it is; a single firing stops it.
    if (const auto id = ::SetTimer (nullptr, 0, (UINT) firstMs, timerProc); id != 0)
        timers[id] = { this, [this] { fired(); } };
}

void MessageLoopTimer::fired()
{
    if (! repeating)
        stopTimer();

    onTimer();
}
