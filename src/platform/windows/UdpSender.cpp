#include <osc/UdpSender.h>

#include "WinsockUser.h"

#include <algorithm>
#include <cstring>
#include <limits>

// Winsock has no sendmmsg: a batch is its datagrams sent one by one, in the same order. The
// sockets are kept in the header's ints, as JUCE keeps its own: Windows' socket handles fit.
namespace
{
    WinsockUser& winsock()
    {
        static WinsockUser user;
        return user;
    }

    int openSocket (int family) noexcept
    {
        if (! winsock().started)
            return -1;

        const auto s = ::socket (family, SOCK_DGRAM, IPPROTO_UDP);
        if (s == INVALID_SOCKET)
            return -1;

        // Broadcast addresses are valid destinations, as they were with the OSC library's sender.
        const BOOL yes = TRUE;
        ::setsockopt (s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*> (&yes), sizeof yes);
        u_long nonBlocking = 1;
        ::ioctlsocket (s, FIONBIO, &nonBlocking);
        return (int) s;
    }

    SOCKET socketOf (int handle) noexcept
    {
        return (SOCKET) (std::intptr_t) handle;
    }
}

UdpSender::UdpSender()
    : socket4 (openSocket (AF_INET)),
      socket6 (openSocket (AF_INET6))
{
}

UdpSender::~UdpSender()
{
    if (socket4 >= 0) ::closesocket (socketOf (socket4));
    if (socket6 >= 0) ::closesocket (socketOf (socket6));
}

bool UdpSender::send (const Target& target, const void* data, std::size_t size) const noexcept
{
    if (! target.valid || size > (std::size_t) std::numeric_limits<int>::max())
        return false;

    const auto sent = ::sendto (socketOf (target.ipv6 ? socket6 : socket4), static_cast<const char*> (data), (int) size, 0,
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
    numPayloads = std::min (numPayloads, maxBatch / numTargets);
    return sendMany (payloads, numPayloads, targets, numTargets);
}

std::uint64_t UdpSender::sendMany (const Payload* payloads, std::size_t numPayloads,
                                   const Target* targets, std::size_t numTargets) const noexcept
{
    std::uint64_t sent = 0;

    // The Linux batch sends all IPv4 datagrams before the IPv6 ones; so does this.
    for (const bool ipv6 : { false, true })
        for (std::size_t p = 0; p < numPayloads; ++p)
            for (std::size_t t = 0; t < numTargets; ++t)
                if (targets[t].valid && targets[t].ipv6 == ipv6 && send (targets[t], payloads[p].data, payloads[p].size))
                    sent |= std::uint64_t (1) << (p * numTargets + t);

    return sent;
}
