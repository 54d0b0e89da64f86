#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

// A host and a UDP port, as written in the profile file ("local 9000", "192.168.1.20 5005",
// "fe80::1%eth0 8040").
struct HostAndPort
{
    juce::IPAddress address;
    std::int32_t port = 0;
    std::uint32_t scope = 0;        // the interface of a scoped IPv6 address; 0 = none

    bool operator== (const HostAndPort& other) const noexcept
    {
        return address == other.address && port == other.port && scope == other.scope;
    }
};

// What a host-and-port text gives: a destination, or why it cannot be used.
struct ParsedHostAndPort
{
    HostAndPort destination;
    juce::String problem;           // empty when the destination can be used

    bool isUsable() const noexcept  { return problem.isEmpty(); }
};

// Reads "host port": the host before the first space and the port after it, read like C's
// atoi. The host is "local", "localhost" or nothing (any letter case) for 127.0.0.1, a dotted
// IPv4 address of four decimal numbers 0 to 255, or an IPv6 address with an optional "%"
// and interface name or number. Host names are never looked up: a datagram must only ever
// go to an address the text names. Anything else, and ports outside 1 to 65535, give a
// problem.
ParsedHostAndPort parseHostAndPort (const juce::String& text);

// The address as it is written back to the user: dotted IPv4, or IPv6 in its shortest form
// with "%" and the interface after it when it has a scope.
juce::String hostText (const HostAndPort& host);

// C atoi rules (leading blanks, optional sign, digits up to the first other character, 0 when
// there are none), except that it saturates instead of overflowing.
std::int32_t parseLeadingInt (const juce::String& text) noexcept;

// The whole text, blanks around it aside, as a decimal number from `low` to `high`: digits
// only, with no sign, exponent or anything after them. Nothing when it is not.
std::optional<std::int32_t> parseWholeNumber (const juce::String& text, std::int32_t low, std::int32_t high);

// juce::IPAddress keeps an IPv6 address as eight 16-bit groups in the machine's byte order,
// where sockets want all sixteen bytes in network order. These two are the only crossings.
void toNetworkBytes (const juce::IPAddress& address, std::uint8_t bytes[16]) noexcept;
juce::IPAddress fromNetworkBytes (const std::uint8_t* bytes, bool ipv6) noexcept;
