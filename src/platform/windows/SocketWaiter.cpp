#include <platform/SocketWaiter.h>

#include "WinsockUser.h"

#include <atomic>

// The wake-up is a flag, and a datagram to a socket of our own on the loopback address, selected
// beside the one waited for, to end a wait in progress. The flag is what counts: a datagram may
// still be on its way when the wake-up is cleared, and then only ends one wait early.
struct SocketWaiter::Native
{
    Native()
    {
        wake = ::socket (AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        if (wake == INVALID_SOCKET)
            return;

        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        int length = sizeof (address);

        u_long nonBlocking = 1;
        if (::bind (wake, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
            || ::getsockname (wake, reinterpret_cast<sockaddr*> (&self), &length) != 0
            || ::ioctlsocket (wake, FIONBIO, &nonBlocking) != 0)
        {
            ::closesocket (wake);
            wake = INVALID_SOCKET;
        }
    }

    ~Native()
    {
        if (wake != INVALID_SOCKET)
            ::closesocket (wake);
    }

    WinsockUser winsock;
    SOCKET wake = INVALID_SOCKET;
    sockaddr_in self {};
    std::atomic<bool> woken { false };

    void drain()
    {
        char buffer[16];
        while (::recv (wake, buffer, sizeof (buffer), 0) > 0)
        {
        }
    }
};

SocketWaiter::SocketWaiter() : native (std::make_unique<Native>()) {}
SocketWaiter::~SocketWaiter() = default;

bool SocketWaiter::isValid() const noexcept
{
    return native->wake != INVALID_SOCKET;
}

SocketWaiter::Result SocketWaiter::wait (int socketHandle)
{
    // JUCE keeps its sockets' handles as ints; Windows' socket handles fit in one.
    const auto socket = (SOCKET) (std::intptr_t) socketHandle;

    fd_set readable;
    FD_ZERO (&readable);
    FD_SET (socket, &readable);
    FD_SET (native->wake, &readable);

    if (native->woken)
        return Result::woken;

    if (::select (0, &readable, nullptr, nullptr, nullptr) <= 0)
        return Result::neither;

    if (native->woken)
        return Result::woken;

    if (FD_ISSET (native->wake, &readable))
        native->drain();    // a late datagram of a wake-up already cleared

    return FD_ISSET (socket, &readable) ? Result::readable : Result::neither;
}

void SocketWaiter::wake()
{
    native->woken = true;
    const char one = 1;
    ::sendto (native->wake, &one, 1, 0, reinterpret_cast<const sockaddr*> (&native->self), sizeof (native->self));
}

void SocketWaiter::clearWake()
{
    native->woken = false;
    native->drain();
}
