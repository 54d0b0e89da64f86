#pragma once

#include <osc/HostAndPort.h>

#include <cstddef>
#include <cstdint>
#include <memory>

// One unbound UDP socket per address family, opened once, sending to addresses resolved in
// advance. Sending never allocates, never looks anything up and never blocks: when the
// system's send buffer is full the datagram is dropped, as a late orientation sample is
// worth nothing. (Each system's sockets and sending are in src/platform/<system>/UdpSender.cpp;
// the batch's own way, where the system has one, in UdpSendMany.cpp.)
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

    // One message's bytes, sent alike to every target of a batch.
    struct Payload
    {
        const void* data;
        std::size_t size;
    };

    // Any thread: each payload to each target, payload by payload and target by target, which is
    // the order of sending them one by one; invalid targets are skipped. Each socket's datagrams
    // go in one system call (sendmmsg) where the system takes them all, and one it refuses is
    // skipped while the rest still go: a peer receives what the same datagrams sent one by one
    // would give it. At most maxBatch datagrams: payloads past that are not sent. Bit
    // (p * numTargets + t) of the result is set when payload p went whole to target t.
    std::uint64_t sendEachToAll (const Payload* payloads, std::size_t numPayloads,
                                 const Target* targets, std::size_t numTargets) const noexcept;

    static constexpr std::size_t maxBatch = 64;

private:
    // Apart from the lone datagram's way, as its arrays make a frame of several pages.
    [[gnu::noinline]] std::uint64_t sendMany (const Payload* payloads, std::size_t numPayloads,
                                              const Target* targets, std::size_t numTargets) const noexcept;

    // Whether the socket for that address family could be opened.
    bool canSend (bool ipv6) const noexcept;

    // The system's sockets.
    struct Sockets;
    const std::unique_ptr<Sockets> sockets;
};
