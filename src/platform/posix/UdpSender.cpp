#include "CloseOnExec.h"
#include "UdpSockets.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace
{
    int openSocket (int family) noexcept
    {
        const int fd = CloseOnExec::socket (family, SOCK_DGRAM, 0);
        if (fd < 0)
            return -1;

        // Broadcast addresses are valid destinations, as they were with the OSC library's sender.
        const int yes = 1;
        ::setsockopt (fd, SOL_SOCKET, SO_BROADCAST, &yes, sizeof yes);
        ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL, 0) | O_NONBLOCK);
        return fd;
    }
}

UdpSender::UdpSender()
    : sockets (std::make_unique<Sockets> (Sockets { openSocket (AF_INET), openSocket (AF_INET6) }))
{
}

UdpSender::~UdpSender()
{
    if (sockets->socket4 >= 0) ::close (sockets->socket4);
    if (sockets->socket6 >= 0) ::close (sockets->socket6);
}

bool UdpSender::canSend (bool ipv6) const noexcept
{
    return sockets->of (ipv6) >= 0;
}

[[gnu::hot]] bool UdpSender::send (const Target& target, const void* data, std::size_t size) const noexcept
{
    return target.valid && UdpSockets::sendDatagram (sockets->of (target.ipv6), target.address, (socklen_t) target.addressLength, data, size);
}
[[gnu::hot]] std::uint64_t UdpSender::sendEachToAll (const Payload* payloads, std::size_t numPayloads,
                                                    const Target* targets, std::size_t numTargets) const noexcept
{
    if (numPayloads == 0 || numTargets == 0)
        return 0;

    // One message to one destination, the commonest sample: a plain send, which costs the
    // system less than a batch of one.
    if (numPayloads == 1 && numTargets == 1)
        return send (targets[0], payloads[0].data, payloads[0].size) ? 1 : 0;

    // More than one batch's worth is not sent.
    numTargets = std::min (numTargets, maxBatch);
    numPayloads = std::min (numPayloads, maxBatch / numTargets);
    return sendMany (payloads, numPayloads, targets, numTargets);
}
