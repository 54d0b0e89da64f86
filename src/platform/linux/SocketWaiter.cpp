#include <platform/SocketWaiter.h>

#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

// The wake-up is an eventfd polled beside the socket: it stays readable from the first write
// until it is read.
struct SocketWaiter::Native
{
    Native() : fd (::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

    ~Native()
    {
        if (fd >= 0)
            ::close (fd);
    }

    const int fd;
};

SocketWaiter::SocketWaiter() : native (std::make_unique<Native>()) {}
SocketWaiter::~SocketWaiter() = default;

bool SocketWaiter::isValid() const noexcept
{
    return native->fd >= 0;
}

SocketWaiter::Result SocketWaiter::wait (int socketHandle)
{
    pollfd waitFor[] { { socketHandle, POLLIN, 0 }, { native->fd, POLLIN, 0 } };
    const int ready = ::poll (waitFor, 2, -1);

    if (waitFor[1].revents != 0)
        return Result::woken;

    // POLLERR and POLLHUP come whatever was asked for: reading the socket takes them too.
    if (ready <= 0 || waitFor[0].revents == 0)
        return Result::neither;

    return Result::readable;
}

void SocketWaiter::wake()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write (native->fd, &one, sizeof (one));
}

void SocketWaiter::clearWake()
{
    std::uint64_t count = 0;
    [[maybe_unused]] const auto drained = ::read (native->fd, &count, sizeof (count));
}
