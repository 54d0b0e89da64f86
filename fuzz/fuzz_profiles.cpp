// A profile file of any bytes: loading, then every value each kept profile can send.
#include "osc/Profile.h"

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
    }

    if (set.forceSerials.size() != set.forceTargets.size())
        __builtin_trap();

    for (const auto& target : set.forceTargets)
        parseHostAndPort (target);

    return 0;
}
