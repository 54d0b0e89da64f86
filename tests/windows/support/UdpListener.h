#pragma once

// The Windows build's UdpListener (found before tests/support/UdpListener.h on its include
// path): the same listener on Winsock, which tells the destination address through WSARecvMsg.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <mswsock.h>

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
            WSADATA data;
            ::WSAStartup (MAKEWORD (2, 2), &data);

            socket = ::socket (AF_INET, SOCK_DGRAM, IPPROTO_UDP);
            const DWORD yes = 1;
            ::setsockopt (socket, IPPROTO_IP, IP_PKTINFO, reinterpret_cast<const char*> (&yes), sizeof yes);
            sockaddr_in a {};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl (INADDR_ANY);
            ::bind (socket, reinterpret_cast<sockaddr*> (&a), sizeof a);
            int length = sizeof a;
            ::getsockname (socket, reinterpret_cast<sockaddr*> (&a), &length);
            port = ntohs (a.sin_port);

            GUID id = WSAID_WSARECVMSG;
            DWORD got = 0;
            ::WSAIoctl (socket, SIO_GET_EXTENSION_FUNCTION_POINTER, &id, sizeof id, &recvMsg, sizeof recvMsg, &got, nullptr, nullptr);
        }

        ~UdpListener()
        {
            ::closesocket (socket);
            ::WSACleanup();
        }

        struct Received
        {
            Datagram bytes;
            std::string to;     // the destination address, dotted
            int fromPort = 0;   // the port it was sent from
        };

        // Waits at most `timeoutMs` for the next datagram.
        std::optional<Received> receive (int timeoutMs = 2000)
        {
            WSAPOLLFD p { socket, POLLRDNORM, 0 };
            if (::WSAPoll (&p, 1, timeoutMs) <= 0 || recvMsg == nullptr)
                return std::nullopt;

            Received r;
            r.bytes.resize (65536);
            WSABUF buffer { (ULONG) r.bytes.size(), reinterpret_cast<char*> (r.bytes.data()) };
            alignas (WSACMSGHDR) char control[256];
            sockaddr_in from {};
            WSAMSG m {};
            m.name = reinterpret_cast<sockaddr*> (&from);
            m.namelen = sizeof from;
            m.lpBuffers = &buffer;
            m.dwBufferCount = 1;
            m.Control = { sizeof control, control };
            DWORD n = 0;
            if (recvMsg (socket, &m, &n, nullptr, nullptr) != 0)
                return std::nullopt;

            r.bytes.resize ((size_t) n);
            r.fromPort = ntohs (from.sin_port);
            for (auto* c = WSA_CMSG_FIRSTHDR (&m); c != nullptr; c = WSA_CMSG_NXTHDR (&m, c))
            {
                if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO)
                {
                    IN_PKTINFO info;
                    std::memcpy (&info, WSA_CMSG_DATA (c), sizeof info);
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
            while (auto r = receive (quietMs))
                all.push_back (std::move (*r));
            return all;
        }

        int port = 0;

    private:
        SOCKET socket = INVALID_SOCKET;
        LPFN_WSARECVMSG recvMsg = nullptr;
    };
}
