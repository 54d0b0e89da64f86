/*
 * Packs an address and port into the socket address bytes a Target carries, laid out for IPv6 or
 * IPv4, so that sending needs no further conversion.
 */
#include <platform/UdpSender.h>

#include <SystemSockets.h>

#include <cstring>

// A destination as the system's socket address: the same on every system. The sockets and
// the sending are each system's own, in src/platform/<system>/.
static_assert (sizeof (UdpSender::Target::address) >= sizeof (sockaddr_in6));

UdpSender::Target UdpSender::resolve (const HostAndPort& destination) const noexcept
{
    Target target;

    // Target starts out invalid, so this early return refuses port 0 and 65536 alike; what passes
    // fits the 16-bit cast below.
    if (destination.port <= 0 || destination.port > 65535)
        return target;

    std::uint8_t bytes[16];
    toNetworkBytes (destination.address, bytes);

    if (destination.address.isIPv6)
    {
        sockaddr_in6 a {};
        a.sin6_family = AF_INET6;
        a.sin6_port = htons ((std::uint16_t) destination.port);
        a.sin6_scope_id = destination.scope;
        std::memcpy (a.sin6_addr.s6_addr, bytes, 16);
        std::memcpy (target.address, &a, sizeof a);
        target.addressLength = sizeof a;
        target.ipv6 = true;
        target.valid = canSend (true);
    }
    else
    {
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_port = htons ((std::uint16_t) destination.port);
        // An IPv4 address takes only the first 4 of the 16 bytes, already in network order, hence
        // no htonl.
        std::memcpy (&a.sin_addr.s_addr, bytes, 4);
        std::memcpy (target.address, &a, sizeof a);
        target.addressLength = sizeof a;
        target.valid = canSend (false);
    }

    return target;
}
