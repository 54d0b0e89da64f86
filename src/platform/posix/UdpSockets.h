#pragma once

#include <platform/UdpSender.h>

#include <sys/socket.h>
#include <sys/types.h>

// A UdpSender's sockets on a POSIX system, shared by its plain sending (posix/UdpSender.cpp) and
// the system's batch (UdpSendMany.cpp of the system's own folder).
struct UdpSender::Sockets
{
    int socket4 = -1;
    int socket6 = -1;

    int of (bool ipv6) const noexcept       { return ipv6 ? socket6 : socket4; }
};

namespace UdpSockets
{
    [[gnu::hot]] inline bool sendDatagram (int fd, const void* address, socklen_t addressLength, const void* data, std::size_t size) noexcept
    {
        const auto sent = ::sendto (fd, data, size, MSG_NOSIGNAL, static_cast<const sockaddr*> (address), addressLength);
        return sent == (ssize_t) size;
    }
}
