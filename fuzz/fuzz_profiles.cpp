// A profile file of any bytes: loading, then every value each kept profile can send, the
// messages it lays out with a sample written into them, and every destination it keeps, which
// must be one a text of the file names.
#include "osc/MessageLayout.h"
#include "osc/Profile.h"

#include <vector>

namespace
{
    bool isSendable (const HostAndPort& d) noexcept
    {
        return d.port >= 1 && d.port <= 65535 && (d.scope == 0 || d.address.isIPv6);
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto text = juce::String::createStringFromData (data, (int) size);
    const auto set = parseProfiles (text);

    for (const auto& p : set.profiles)
    {
        if (p.parameterCount < 0 || p.parameterCount > Profile::maxParameters
            || p.destinationCount < 0 || p.destinationCount > Profile::maxDestinations
            || p.addresses.isEmpty() || ! p.addressText.startsWithChar ('/'))
            __builtin_trap();

        for (int i = 0; i < p.parameterCount; ++i)
        {
            const auto& term = p.parameters[i];
            if (term.isText() && (term.quarterTurns < 0 || term.quarterTurns >= set.stringLiterals.size()))
                __builtin_trap();

            eulerValue (term, 3.1415927f, -3.1415927f, 1.0f);
            quaternionValue (term, 1.0f, 0.0f, 0.0f, 0.0f);
        }

        // Every message lies inside the buffer, whole words of it.
        const auto layout = MessageLayout::of (&p, set.stringLiterals);
        for (int teach = -1; teach <= p.parameterCount; ++teach)
        {
            const auto range = layout.messagesFor (teach);
            std::vector<std::uint8_t> buffer (layout.length (range) + 1);
            UdpSender::Payload payloads[Profile::maxParameters];
            const auto count = encode (layout, range, SampleValues::angles (0.5f, -0.25f, 3.0f), buffer.data(), payloads);

            for (std::size_t i = 0; i < count; ++i)
            {
                const auto* start = static_cast<const std::uint8_t*> (payloads[i].data);
                if (payloads[i].size == 0 || payloads[i].size % 4 != 0 || start < buffer.data()
                    || start + payloads[i].size > buffer.data() + buffer.size() - 1)
                    __builtin_trap();
            }
        }

        for (int i = 0; i < p.destinationCount; ++i)
            if (! isSendable (p.destinations[i]))
                __builtin_trap();
    }

    if ((int) set.profiles.size() > ProfileSet::maxProfiles || set.errors.size() > ProfileSet::maxErrors + 1
        || set.forceSerials.size() > ProfileSet::maxForceLines || set.forceSerials.size() != set.forceTargets.size())
        __builtin_trap();

    if (set.rawPort != 0 && ! isSendable ({ set.rawAddress, set.rawPort, set.rawScope }))
        __builtin_trap();

    if (set.rxPort < 0 || set.rxPort > 65535)
        __builtin_trap();

    for (const auto& target : set.forceTargets)
    {
        const auto parsed = parseHostAndPort (target);
        if (! parsed.isUsable() || ! isSendable (parsed.destination))
            __builtin_trap();

        // What the status line shows reads back as the same address.
        const auto again = parseHostAndPort (hostText (parsed.destination) + " 1");
        if (! again.isUsable() || again.destination.address != parsed.destination.address
            || again.destination.scope != parsed.destination.scope)
            __builtin_trap();
    }

    return 0;
}
