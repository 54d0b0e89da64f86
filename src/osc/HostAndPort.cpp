/*
 * Converts between the text of a destination, the address JUCE holds and the bytes sockets use.
 * parseHostAndPort() splits the text, reads the port with parseLeadingInt() and leaves a numeric
 * host to inet_pton, whose bytes fromNetworkBytes() turns into an address. hostText() goes the
 * other way through toNetworkBytes() and inet_ntop. Failures travel as a problem text or an empty
 * optional, not as exceptions.
 */
#include "HostAndPort.h"

#include <SystemSockets.h>

#include <charconv>
#include <cstring>
#include <limits>

//==============================================================================
std::int32_t parseLeadingInt (const juce::String& text) noexcept
{
    auto p = text.getCharPointer();

    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')
        ++p;

    bool negative = false;
    // Takes one sign only: "+-5" stops at the "-" and gives 0.
    if (*p == '-' || *p == '+')
        negative = (p.getAndAdvance() == '-');

    std::int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        value = value * 10 + (*p - '0');
        // Held at 2147483648, one past the largest int32, so that a negative number can still
        // reach -2147483648; the final clamp brings a positive one down to 2147483647. Capping at
        // each digit also keeps the 64-bit product from overflowing, however long the text.
        if (value > (std::int64_t) std::numeric_limits<std::int32_t>::max() + 1)
            value = (std::int64_t) std::numeric_limits<std::int32_t>::max() + 1;
    }

    if (negative)
        value = -value;

    return (std::int32_t) juce::jlimit<std::int64_t> (std::numeric_limits<std::int32_t>::min(),
                                                      std::numeric_limits<std::int32_t>::max(), value);
}

std::optional<std::int32_t> parseWholeNumber (const juce::String& text, std::int32_t low, std::int32_t high)
{
    const auto digits = text.trim().toStdString();
    // from_chars would accept a leading "-", so the first character has to be checked here.
    if (digits.empty() || digits.front() < '0' || digits.front() > '9')
        return std::nullopt;

    std::int64_t value = 0;
    const auto [end, error] = std::from_chars (digits.data(), digits.data() + digits.size(), value);
    // The end must be reached as well: "12a" converts to 12 without an error. A number too big for
    // 64 bits comes back as an error.
    if (error != std::errc() || end != digits.data() + digits.size() || value < low || value > high)
        return std::nullopt;

    return (std::int32_t) value;
}

//==============================================================================
void toNetworkBytes (const juce::IPAddress& address, std::uint8_t bytes[16]) noexcept
{
    if (! address.isIPv6)
    {
        // IPv4 fills the first four bytes; the rest are zeroed so that the buffer is always fully
        // set.
        for (int i = 0; i < 16; ++i)
            bytes[i] = i < 4 ? address.address[i] : 0;
        return;
    }

    for (int i = 0; i < 8; ++i)
    {
        std::uint16_t group;
        std::memcpy (&group, address.address + 2 * i, 2);
        // Shifting gives the high byte first on any machine: group 0xfe80 becomes fe, 80.
        bytes[2 * i]     = (std::uint8_t) (group >> 8);
        bytes[2 * i + 1] = (std::uint8_t) (group & 0xff);
    }
}

juce::IPAddress fromNetworkBytes (const std::uint8_t* bytes, bool ipv6) noexcept
{
    if (! ipv6)
        return { bytes[0], bytes[1], bytes[2], bytes[3] };

    juce::uint16 groups[8];
    for (int i = 0; i < 8; ++i)
        groups[i] = (juce::uint16) ((bytes[2 * i] << 8) | bytes[2 * i + 1]);
    return juce::IPAddress (groups);
}

juce::String hostText (const HostAndPort& host)
{
    std::uint8_t bytes[16];
    toNetworkBytes (host.address, bytes);

    char text[INET6_ADDRSTRLEN] {};
    // The buffer is sized for IPv6, which covers the shorter IPv4 text too.
    if (::inet_ntop (host.address.isIPv6 ? AF_INET6 : AF_INET, bytes, text, sizeof text) == nullptr)
        return host.address.toString();

    juce::String result (text);

    if (host.scope != 0)
    {
        char name[IF_NAMESIZE] {};
        // An interface that has no name now is written by number, a form scopeOf() reads back.
        result << "%" << (::if_indextoname (host.scope, name) != nullptr ? juce::String (name) : juce::String (host.scope));
    }

    return result;
}

//==============================================================================
namespace
{
    // An interface by name, or by number as "%2" is written; 0 when there is no such interface.
    std::uint32_t scopeOf (const juce::String& text)
    {
        if (text.isEmpty())
            return 0;

        if (text.containsOnly ("0123456789"))
        {
            // The largest 32-bit number, 4294967295, has ten digits. Anything up to that length
            // fits the 64-bit read below, where the range is checked.
            if (text.length() > 10)
                return 0;

            const auto value = text.getLargeIntValue();
            return value <= std::numeric_limits<std::uint32_t>::max() ? (std::uint32_t) value : 0;
        }

        return ::if_nametoindex (text.toRawUTF8());
    }

    // A numeric address: dotted IPv4 (exactly four decimal parts of 0 to 255, as inet_pton
    // takes it), or IPv6 with an optional scope.
    juce::String readNumericHost (const juce::String& host, HostAndPort& destination)
    {
        std::uint8_t bytes[16] {};

        if (::inet_pton (AF_INET, host.toRawUTF8(), bytes) == 1)
        {
            destination.address = fromNetworkBytes (bytes, false);
            return {};
        }

        // inet_pton knows nothing of "%", so the scope is cut off before the IPv6 attempt. An IPv4
        // address with a scope fails both attempts.
        const int percent = host.indexOfChar ('%');
        const auto bare = percent >= 0 ? host.substring (0, percent) : host;

        if (::inet_pton (AF_INET6, bare.toRawUTF8(), bytes) != 1)
            return "Host must be local, localhost, a dotted IPv4 address or an IPv6 address, not '" + host
                 + "'. Host names are not looked up.";

        destination.address = fromNetworkBytes (bytes, true);

        if (percent >= 0)
        {
            const auto name = host.substring (percent + 1);
            destination.scope = scopeOf (name);
            // Also catches a "%" with nothing after it, for which scopeOf() returns 0.
            if (destination.scope == 0)
                return "Unknown network interface '" + name + "' in '" + host + "'.";
        }

        return {};
    }
}

ParsedHostAndPort parseHostAndPort (const juce::String& text)
{
    const int space = text.indexOfChar (' ');
    const auto host = space >= 0 ? text.substring (0, space) : juce::String();
    const auto portText = space >= 0 ? text.substring (space + 1) : text;

    ParsedHostAndPort result;
    auto& destination = result.destination;
    // Text after the digits is ignored, so "9000x" gives 9000; no digits give 0, which the range
    // check turns down.
    destination.port = parseLeadingInt (portText);

    const auto keyword = host.toLowerCase();
    if (keyword.isEmpty() || keyword == "local" || keyword == "localhost")
        destination.address = juce::IPAddress::local();
    else
        result.problem = readNumericHost (host, destination);

    // A host problem is kept and reported first. The destination may be partly filled when there
    // is a problem, so check isUsable() before using it.
    if (result.problem.isEmpty() && (destination.port < 1 || destination.port > 65535))
        result.problem = "Port must be a number from 1 to 65535, not '" + portText + "'.";

    return result;
}
