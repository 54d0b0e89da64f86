#pragma once

#include "HostAndPort.h"

#include <cstddef>
#include <cstdint>

// One unbound UDP socket per address family, opened once, sending to addresses resolved in
// advance. Sending never allocates, never looks anything up and never blocks: when the
// system's send buffer is full the datagram is dropped, as a late orientation sample is
// worth nothing.
class UdpSender
{
public:
    // A destination made ready for sending: the socket address in the system's own form.
    struct Target
    {
        alignas (8) std::uint8_t address[28] {};    // large enough for sockaddr_in6
        std::uint32_t addressLength = 0;
        bool ipv6 = false;
        bool valid = false;
    };

    UdpSender();
    ~UdpSender();

    UdpSender (const UdpSender&) = delete;
    UdpSender& operator= (const UdpSender&) = delete;

    // Prepares a target: exactly the address, scope and port given. An invalid target when the
    // port is out of range or the socket for that address family could not be opened.
    Target resolve (const HostAndPort& destination) const noexcept;

    // Any thread. Returns whether the whole datagram was handed to the system.
    bool send (const Target& target, const void* data, std::size_t size) const noexcept;

    // Any thread: one datagram to each of `count` targets, in order; failed sends are skipped.
    // One call for all of them keeps the calls between the system's sends few. Bit i of the
    // result is set when target i took the whole datagram.
    std::uint32_t sendToEach (const Target* targets, std::size_t count, const void* data, std::size_t size) const noexcept;

    // One datagram of a batch: its bytes and where they go.
    // Left without initialisers on purpose: a sample fills in only the entries it sends, and
    // clearing a whole batch array would cost it more than the rest of its way to the kernel.
    struct Datagram
    {
        const void* data;
        std::size_t size;
        const Target* target;
    };

    static constexpr std::size_t maxBatch = 64;

    // Any thread: up to maxBatch datagrams, each socket's in their order, in one system call per
    // socket (sendmmsg) where the system takes them all; one it refuses is skipped and the rest
    // still go. What a peer receives is what the same datagrams sent one by one would give.
    // Bit i of the result is set when datagram i was handed over whole.
    std::uint64_t sendBatch (const Datagram* datagrams, std::size_t count) const noexcept;

private:
    int socket4 = -1;
    int socket6 = -1;
};
