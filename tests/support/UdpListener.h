/*
 * Receives IPv4 datagrams on a port the system picks and reports with each the local address it
 * was sent to and the sender's port. The constructor binds the socket and publishes the chosen
 * port; receive() then waits for one datagram, and drain() repeats that until the socket falls
 * quiet. What arrives between calls waits in the socket's kernel buffer, so a test can send first
 * and read afterwards.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace test
{
    using Datagram = std::vector<std::uint8_t>;

    // A UDP socket on all local interfaces that tells which address each datagram was sent to.
    class UdpListener
    {
    public:
        UdpListener()
        {
            fd = ::socket (AF_INET, SOCK_DGRAM, 0);
            // Asks the kernel to attach the destination address to each datagram as a control
            // message, which receive() reads.
            const int yes = 1;
            ::setsockopt (fd, IPPROTO_IP, IP_PKTINFO, &yes, sizeof yes);
            // The port stays 0, so bind picks a free one and getsockname reads back which.
            sockaddr_in a {};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl (INADDR_ANY);
            ::bind (fd, reinterpret_cast<sockaddr*> (&a), sizeof a);
            socklen_t length = sizeof a;
            ::getsockname (fd, reinterpret_cast<sockaddr*> (&a), &length);
            port = ntohs (a.sin_port);
        }

        ~UdpListener()  { ::close (fd); }

        struct Received
        {
            Datagram bytes;
            std::string to;     // the destination address, dotted
            int fromPort = 0;   // the port it was sent from
        };

        // Waits at most `timeoutMs` for the next datagram.
        std::optional<Received> receive (int timeoutMs = 2000)
        {
            pollfd p { fd, POLLIN, 0 };
            if (::poll (&p, 1, timeoutMs) <= 0)
                return std::nullopt;

            Received r;
            // More than the largest UDP payload over IPv4 (65507 bytes), so nothing is cut off;
            // the vector shrinks to the real size below.
            r.bytes.resize (65536);
            iovec io { r.bytes.data(), r.bytes.size() };
            alignas (cmsghdr) char control[256];
            sockaddr_in from {};
            msghdr m {};
            m.msg_name = &from;
            m.msg_namelen = sizeof from;
            m.msg_iov = &io;
            m.msg_iovlen = 1;
            m.msg_control = control;
            m.msg_controllen = sizeof control;
            const auto n = ::recvmsg (fd, &m, 0);
            if (n < 0)
                return std::nullopt;

            // An empty datagram gives a result without bytes, unlike a timeout, which gives no
            // result.
            r.bytes.resize ((size_t) n);
            r.fromPort = ntohs (from.sin_port);
            for (auto* c = CMSG_FIRSTHDR (&m); c != nullptr; c = CMSG_NXTHDR (&m, c))
            {
                if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO)
                {
                    in_pktinfo info;
                    // Copied out because the control data need not be aligned for this struct.
                    std::memcpy (&info, CMSG_DATA (c), sizeof info);
                    char text[INET_ADDRSTRLEN] {};
                    ::inet_ntop (AF_INET, &info.ipi_addr, text, sizeof text);
                    r.to = text;
                }
            }
            return r;
        }

        // Every datagram that arrives until none has come for `quietMs`.
        std::vector<Received> drain (int quietMs = 200)
        {
            std::vector<Received> all;
            // The wait starts anew after each datagram, so quietMs bounds the gap between two, not
            // the whole call.
            while (auto r = receive (quietMs))
                all.push_back (std::move (*r));
            return all;
        }

        int port = 0;

    private:
        int fd = -1;
    };
}
