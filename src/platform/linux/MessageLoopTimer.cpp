#include <platform/MessageLoopTimer.h>

#include <cstdint>
#include <sys/timerfd.h>
#include <unistd.h>

// A timerfd registered with JUCE's event loop, which waits on it beside its other files.
struct MessageLoopTimer::Native
{
    explicit Native (MessageLoopTimer& owner)
        : fd (::timerfd_create (CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC))
    {
        // The loop's table of files exists as long as the message manager does.
        if (fd >= 0 && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        {
            juce::LinuxEventLoop::registerFdCallback (fd, [&owner] (int) { owner.fired(); });
            registered = true;
        }
    }

    ~Native()
    {
        if (registered && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
            juce::LinuxEventLoop::unregisterFdCallback (fd);

        if (fd >= 0)
            ::close (fd);
    }

    const int fd;
    bool registered = false;
};

MessageLoopTimer::MessageLoopTimer (std::function<void()> callback)
    : onTimer (std::move (callback)),
      native (std::make_unique<Native> (*this))
{
}

MessageLoopTimer::~MessageLoopTimer() = default;

void MessageLoopTimer::arm (int firstMs, int intervalMs)
{
    const auto timeOf = [] (int ms)
    {
        return timespec { (time_t) (ms / 1000), (long) (ms % 1000) * 1000000L };
    };

    running = firstMs > 0;
    repeating = intervalMs > 0;

    // Setting the time, or none, also forgets expirations not yet read.
    const itimerspec times { timeOf (intervalMs), timeOf (firstMs) };
    if (native->fd >= 0)
        ::timerfd_settime (native->fd, 0, &times, nullptr);
}

void MessageLoopTimer::fired()
{
    std::uint64_t expirations = 0;
    if (::read (native->fd, &expirations, sizeof (expirations)) != (ssize_t) sizeof (expirations) || expirations == 0)
        return;     // stopped or started again since the loop saw it

    if (! repeating)
        running = false;

    onTimer();
}
