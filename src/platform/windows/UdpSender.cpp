/*
 * Sends UDP datagrams over two unconnected sockets, one for IPv4 and one for IPv6, picked by the
 * target's own family flag. The constructor opens both and a failed one stays INVALID_SOCKET, so a
 * machine without IPv6 still sends over IPv4. sendEachToAll cuts a batch to size and hands it to
 * sendMany, which goes through send for each datagram and reports the successes as bits of one
 * number.
 */
#include <platform/UdpSender.h>

#include "WinsockUser.h"

#include <algorithm>
#include <cstring>
#include <limits>

// Winsock has no sendmmsg: a batch is its datagrams sent one by one, in the same order.
namespace
{
    WinsockUser& winsock()
    {
        // Made on first use, before the first socket is opened, and kept until the program exits,
        // so Winsock stays started between one sender and the next.
        static WinsockUser user;
        return user;
    }

    SOCKET openSocket (int family) noexcept
    {
        if (! winsock().started)
            return INVALID_SOCKET;

        const auto s = ::socket (family, SOCK_DGRAM, IPPROTO_UDP);
        if (s == INVALID_SOCKET)
            return INVALID_SOCKET;

        // Broadcast addresses are valid destinations, as they were with the OSC library's sender.
        const BOOL yes = TRUE;
        ::setsockopt (s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*> (&yes), sizeof yes);
        // With a full send buffer sendto then fails at once instead of holding up the calling
        // thread; that datagram is dropped and send returns false.
        u_long nonBlocking = 1;
        ::ioctlsocket (s, FIONBIO, &nonBlocking);
        return s;
    }
}

struct UdpSender::Sockets
{
    SOCKET socket4 = INVALID_SOCKET;
    SOCKET socket6 = INVALID_SOCKET;

    SOCKET of (bool ipv6) const noexcept    { return ipv6 ? socket6 : socket4; }
};

UdpSender::UdpSender()
    : sockets (std::make_unique<Sockets> (Sockets { openSocket (AF_INET), openSocket (AF_INET6) }))
{
}

UdpSender::~UdpSender()
{
    if (sockets->socket4 != INVALID_SOCKET) ::closesocket (sockets->socket4);
    if (sockets->socket6 != INVALID_SOCKET) ::closesocket (sockets->socket6);
}

bool UdpSender::canSend (bool ipv6) const noexcept
{
    return sockets->of (ipv6) != INVALID_SOCKET;
}

bool UdpSender::send (const Target& target, const void* data, std::size_t size) const noexcept
{
    // sendto takes its length as an int, so a larger size would be cut by the cast below.
    if (! target.valid || size > (std::size_t) std::numeric_limits<int>::max())
        return false;

    const auto sent = ::sendto (sockets->of (target.ipv6), static_cast<const char*> (data), (int) size, 0,
                                reinterpret_cast<const sockaddr*> (target.address), (int) target.addressLength);
    return sent == (int) size;
}

std::uint64_t UdpSender::sendEachToAll (const Payload* payloads, std::size_t numPayloads,
                                        const Target* targets, std::size_t numTargets) const noexcept
{
    if (numPayloads == 0 || numTargets == 0)
        return 0;

    // More than one batch's worth is not sent.
    numTargets = std::min (numTargets, maxBatch);
    // Rounds down, so the payloads kept go to the whole list of targets: room for 8 datagrams and
    // 3 targets leaves 2 payloads.
    numPayloads = std::min (numPayloads, maxBatch / numTargets);
    return sendMany (payloads, numPayloads, targets, numTargets);
}

std::uint64_t UdpSender::sendMany (const Payload* payloads, std::size_t numPayloads,
                                   const Target* targets, std::size_t numTargets) const noexcept
{
    // Bit p * numTargets + t stands for payload p to target t, whatever the order of sending: with
    // 3 targets, payload 2 to target 1 is bit 7. Callers must count with the clipped number of
    // targets.
    std::uint64_t sent = 0;

    // The Linux batch sends all IPv4 datagrams before the IPv6 ones; so does this.
    for (const bool ipv6 : { false, true })
        for (std::size_t p = 0; p < numPayloads; ++p)
            for (std::size_t t = 0; t < numTargets; ++t)
                if (targets[t].valid && targets[t].ipv6 == ipv6 && send (targets[t], payloads[p].data, payloads[p].size))
                    sent |= std::uint64_t (1) << (p * numTargets + t);

    return sent;
}
