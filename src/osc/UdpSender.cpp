/*
 * Sends datagrams through two non-blocking UDP sockets, one per address family, which are opened
 * once and used by every send. A destination is first resolved into a Target that holds a ready
 * socket address, so sending needs no conversion. Results say what the system accepted, not what
 * arrived, and the calls that send several datagrams report them as bits by position.
 */
#include "UdpSender.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace
{
    // Returns -1 when the family is not available; resolve then marks its targets invalid while
    // the other family goes on working. Being non-blocking, a socket with a full buffer fails the
    // send at once instead of holding up the caller.
    int openSocket (int family) noexcept
    {
        const int fd = ::socket (family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -1;

        // Broadcast addresses are valid destinations, as they were with the OSC library's sender.
        const int yes = 1;
        ::setsockopt (fd, SOL_SOCKET, SO_BROADCAST, &yes, sizeof yes);
        ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL, 0) | O_NONBLOCK);
        return fd;
    }
}

// resolve copies either kind of socket address into this array, and the IPv6 one is the larger.
static_assert (sizeof (UdpSender::Target::address) >= sizeof (sockaddr_in6));

UdpSender::UdpSender()
    : socket4 (openSocket (AF_INET)),
      socket6 (openSocket (AF_INET6))
{
}

UdpSender::~UdpSender()
{
    if (socket4 >= 0) ::close (socket4);
    if (socket6 >= 0) ::close (socket6);
}

UdpSender::Target UdpSender::resolve (const HostAndPort& destination) const noexcept
{
    Target target;

    // Checked before the casts to 16 bits below, which would turn 65537 into port 1.
    if (destination.port <= 0 || destination.port > 65535)
        return target;

    std::uint8_t bytes[16];
    toNetworkBytes (destination.address, bytes);

    if (destination.address.isIPv6)
    {
        sockaddr_in6 a {};
        a.sin6_family = AF_INET6;
        a.sin6_port = htons ((std::uint16_t) destination.port);
        // Unlike the port, the scope is an interface index in host byte order, so it is not
        // swapped.
        a.sin6_scope_id = destination.scope;
        std::memcpy (a.sin6_addr.s6_addr, bytes, 16);
        std::memcpy (target.address, &a, sizeof a);
        target.addressLength = sizeof a;
        target.ipv6 = true;
        // Validity includes having a socket, so the send functions need not check the descriptor
        // themselves.
        target.valid = socket6 >= 0;
    }
    else
    {
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_port = htons ((std::uint16_t) destination.port);
        std::memcpy (&a.sin_addr.s_addr, bytes, 4);
        std::memcpy (target.address, &a, sizeof a);
        target.addressLength = sizeof a;
        target.valid = socket4 >= 0;
    }

    return target;
}

namespace
{
    // A refused datagram is not retried here; the caller just gets false.
    bool sendDatagram (int fd, const UdpSender::Target& target, const void* data, std::size_t size) noexcept
    {
        if (! target.valid)
            return false;

        const auto sent = ::sendto (fd, data, size, MSG_NOSIGNAL,
                                    reinterpret_cast<const sockaddr*> (target.address), (socklen_t) target.addressLength);
        return sent == (ssize_t) size;
    }
}

bool UdpSender::send (const Target& target, const void* data, std::size_t size) const noexcept
{
    return sendDatagram (target.ipv6 ? socket6 : socket4, target, data, size);
}

std::uint64_t UdpSender::sendBatch (const Datagram* datagrams, std::size_t count) const noexcept
{
    std::uint64_t sent = 0;
    // Entries past maxBatch are not sent and their bits stay clear. With one bit per entry in the
    // result, maxBatch must not exceed 64.
    count = std::min (count, maxBatch);

    bool otherFamily = false;

    // One sendmmsg call serves one socket, so each family gets its own pass; the IPv6 pass runs
    // only if the first met an IPv6 target.
    for (const bool ipv6 : { false, true })
    {
        if (ipv6 && ! otherFamily)
            break;

        // Only the entries in use are filled in: clearing all of them would cost a sample more
        // than the rest of its way to the kernel.
        const int fd = ipv6 ? socket6 : socket4;
        mmsghdr messages[maxBatch];
        iovec parts[maxBatch];
        // Maps a packed message back to the caller's position. For targets IPv4, IPv6, IPv4 the
        // first pass packs positions 0 and 2, so its second message sets bit 2.
        std::size_t index[maxBatch];
        unsigned int n = 0;

        for (std::size_t i = 0; i < count; ++i)
        {
            const auto& d = datagrams[i];
            if (d.target == nullptr || ! d.target->valid)
                continue;

            if (d.target->ipv6 != ipv6)
            {
                otherFamily = true;
                continue;
            }

            parts[n] = { const_cast<void*> (d.data), d.size };
            // Clears the control and flag fields that are not set below, which would otherwise
            // hand the system stray stack contents.
            messages[n] = {};
            auto& h = messages[n].msg_hdr;
            h.msg_name = const_cast<std::uint8_t*> (d.target->address);
            h.msg_namelen = (socklen_t) d.target->addressLength;
            h.msg_iov = &parts[n];
            h.msg_iovlen = 1;
            index[n++] = i;
        }

        // A lone datagram costs the system less as a plain send.
        if (n == 1)
        {
            if (sendDatagram (fd, *datagrams[index[0]].target, parts[0].iov_base, parts[0].iov_len))
                sent |= std::uint64_t (1) << index[0];
            continue;
        }

        // The system takes datagrams up to the first it refuses; that one is skipped, and the
        // rest go in a call of their own.
        for (unsigned int done = 0; done < n;)
        {
            // If the third of five is refused, the calls return 2, then -1, which skips it, then
            // 2.
            const int r = ::sendmmsg (fd, messages + done, n - done, MSG_NOSIGNAL);
            if (r <= 0)
            {
                // An interrupted call sent nothing, so the same datagram is tried again.
                if (r < 0 && errno == EINTR)
                    continue;
                ++done;
                continue;
            }

            // The system fills in msg_len with the bytes sent for each message it took.
            for (unsigned int k = done; k < done + (unsigned int) r; ++k)
                if (messages[k].msg_len == parts[k].iov_len)
                    sent |= std::uint64_t (1) << index[k];
            done += (unsigned int) r;
        }
    }

    return sent;
}

std::uint32_t UdpSender::sendToEach (const Target* targets, std::size_t count, const void* data, std::size_t size) const noexcept
{
    // Bit i stands for target i. The shift wraps at 32, so the bits tell targets apart only when
    // there are at most 32.
    std::uint32_t sent = 0;
    for (std::size_t i = 0; i < count; ++i)
        if (sendDatagram (targets[i].ipv6 ? socket6 : socket4, targets[i], data, size))
            sent |= 1u << (i & 31);
    return sent;
}
