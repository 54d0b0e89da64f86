#pragma once

#include "HostAndPort.h"
#include "ParameterTerm.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

// One OSC output profile: how an orientation becomes OSC messages, and where they go by default.
struct Profile
{
    static constexpr int maxParameters = 9;
    static constexpr int maxDestinations = 3;

    // A block whose address line has more alternatives, or whose parameter line has more
    // terms, is refused: no more than nine messages could ever be sent, and the limits keep
    // the work of reading one line small whatever the file holds.
    static constexpr int maxAddressAlternatives = 64;
    static constexpr int maxParameterPieces = 64;

    bool usesQuaternion = false;
    juce::String name { "Unnamed" };
    juce::String addressText { "/" };
    std::int32_t parameterCount = 0;
    std::int32_t destinationCount = 0;
    juce::StringArray addresses;
    HostAndPort destinations[maxDestinations + 1] {};       // the last slot is a spare, never used
    ParameterTerm parameters[maxParameters + 1] {};         // the same
};

// What a load did with the errors file.
struct ErrorsFileResult
{
    enum class Action
    {
        none,           // there were no errors and there was no errors file
        written,
        deleted,        // there were no errors, and the errors file of an earlier load is gone
        notWritten,
        notDeleted
    };

    Action action = Action::none;
    juce::String reason;                    // why, when it was not written or not deleted
};

// Everything a profile file sets, and the problems found while reading it.
struct ProfileSet
{
    // Past these the rest of the file is not read into the set (profiles, force lines) or not
    // reported (errors), with one entry saying so: a file of any content loads in bounded
    // time and memory.
    static constexpr int maxProfiles = 1000;        // blocks, kept or not
    static constexpr int maxForceLines = 1000;
    static constexpr int maxErrors = 1000;

    std::int32_t rxPort = 0;
    juce::IPAddress rawAddress { juce::IPAddress::local() };
    std::int32_t rawPort = 0;
    std::uint32_t rawScope = 0;             // the interface of a scoped IPv6 raw address
    juce::StringArray forceSerials;
    juce::StringArray forceTargets;         // host-and-port text, parallel to forceSerials
    std::vector<Profile> profiles;
    juce::StringArray stringLiterals;
    juce::StringArray errors;               // "line N : message", in the order found
    ErrorsFileResult errorsFile;            // set by loadProfileFile only
};

// Parses the text of a profile file. Never fails: problems become entries of `errors`, and the
// blocks they spoil are left out.
ProfileSet parseProfiles (const juce::String& text);
