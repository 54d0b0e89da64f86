#pragma once

#include "ParameterTerm.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

// A host and a UDP port, as written in the profile file ("local 9000", "192.168.1.20 5005").
struct HostAndPort
{
    juce::IPAddress address;
    std::int32_t port = 0;

    bool operator== (const HostAndPort& other) const noexcept    { return address == other.address && port == other.port; }
};

// Reads "host port": the host before the first space (lower-cased; "local", "localhost" or
// nothing mean 127.0.0.1, anything else is a numeric IPv4 or IPv6 address, never looked up)
// and the port after it, read like C's atoi.
HostAndPort parseHostAndPort (const juce::String& text);

// C atoi rules (leading blanks, optional sign, digits up to the first other character, 0 when
// there are none), except that it saturates instead of overflowing.
std::int32_t parseLeadingInt (const juce::String& text) noexcept;

// One OSC output profile: how an orientation becomes OSC messages, and where they go by default.
struct Profile
{
    static constexpr int maxParameters = 9;
    static constexpr int maxDestinations = 3;

    bool usesQuaternion = false;
    juce::String name { "Unnamed" };
    juce::String addressText { "/" };
    std::int32_t parameterCount = 0;
    std::int32_t destinationCount = 0;
    juce::StringArray addresses;
    HostAndPort destinations[maxDestinations + 1] {};       // the last slot is a spare, never used
    ParameterTerm parameters[maxParameters + 1] {};         // the same
};

// Everything a profile file sets, and the problems found while reading it.
struct ProfileSet
{
    std::int32_t rxPort = 0;
    juce::IPAddress rawAddress { juce::IPAddress::local() };
    std::int32_t rawPort = 0;
    juce::StringArray forceSerials;
    juce::StringArray forceTargets;         // host-and-port text, parallel to forceSerials
    std::vector<Profile> profiles;
    juce::StringArray stringLiterals;
    juce::StringArray errors;               // "line N : message", in the order found
};

// Parses the text of a profile file. Never fails: problems become entries of `errors`, and the
// blocks they spoil are left out.
ProfileSet parseProfiles (const juce::String& text);

// The text written when the profile file is missing: CR LF line ends, the built-in profiles.
juce::String defaultProfileText();

// "Profiles.txt" and "ProfileErrors.txt" in the program's folder of the user's application data.
juce::File profileFile();
juce::File profileErrorsFile();

// Creates the file (and its folder) and appends the default text to it.
bool writeDefaultProfileFile (const juce::File& file);

// Reads the profile file, writing the default first when it is missing, and rewrites the errors
// file from the result: deleted, then written only when there are errors (joined by LF, no line
// end after the last). A file that cannot be read counts as empty.
ProfileSet loadProfileFile (const juce::File& file, const juce::File& errorsFile);
