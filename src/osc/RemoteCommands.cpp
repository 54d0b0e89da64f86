/*
 * Turns one received OSC message into a call on the trackers and a line describing what was done.
 * The arguments are first split into an optional leading serial number and a value. The command
 * table is then tried in order, and the first entry whose address the incoming pattern matches
 * settles the outcome, even if it reaches no tracker. An empty result means that there is nothing
 * to report.
 */
#include "RemoteCommands.h"
#include "ConsoleLines.h"
#include "Profile.h"
#include "TrackerCommands.h"

#include <juce_osc/juce_osc.h>

#include <cmath>
#include <optional>

namespace RemoteCommands
{
    namespace
    {
        constexpr int maxPatternLength = 64;
        constexpr int maxWildcards = 4;

        // An argument of any other type reads as 0, which travelModeFor turns into Off.
        int readInteger (const OSCPacket::Argument& value)
        {
            switch (value.type)
            {
                case 'i':   return value.intValue;
                // The test is negated so that NaN, which fails every comparison, gives 0 as well.
                // Casting a float outside int's range would be undefined behaviour. For example,
                // 1.9 becomes 1 and so selects Slow.
                case 'f':
                    // Truncated toward zero; what does not fit an int is no mode either.
                    if (! (std::abs (value.floatValue) < 2147483520.0f))
                        return 0;
                    return (int) value.floatValue;
                case 's':   return parseLeadingInt (value.text);
                default:    return 0;
            }
        }

        TravelMode travelModeFor (int number)
        {
            switch (number)
            {
                case 1:  return TravelMode::Slow;
                case 2:  return TravelMode::Fast;
                default: return TravelMode::Off;
            }
        }

        struct Command
        {
            const char* address;
            // handle checks this before calling run, so a command that sets it may dereference its
            // value unchecked.
            bool needsValue;

            // Carries the command out; what was done for the console ("slow", or nothing to
            // add), or nothing at all when no tracker got it.
            std::optional<juce::String> (*run) (TrackerCommands&, const juce::String& serial, const OSCPacket::Argument* value);
        };

        // In order of precedence: a pattern matching both is a zero.
        const Command commands[] {
            { "/zero", false, [] (TrackerCommands& trackers, const juce::String& serial, const OSCPacket::Argument*)
                {
                    // An empty string means done with nothing to add, which handle tells apart
                    // from nullopt.
                    return trackers.zero (serial) > 0 ? std::optional<juce::String> (juce::String()) : std::nullopt;
                } },
            { "/travel", true, [] (TrackerCommands& trackers, const juce::String& serial, const OSCPacket::Argument* value)
                {
                    const auto mode = travelModeFor (readInteger (*value));
                    const int reached = trackers.setTravelMode (serial, mode);
                    // Sent even when no tracker was reached, because the mode is stored in the
                    // record as well as sent.
                    trackers.notifyTravelModeChanged (serial);
                    return reached > 0 ? std::optional<juce::String> (travelModeName (mode)) : std::nullopt;
                } },
        };
    }

    bool matches (const juce::String& pattern, const char* address)
    {
        if (pattern.length() > maxPatternLength)
            return false;

        // Counts opening characters only, so "{a,b}" is one wildcard; a fifth one refuses the
        // pattern.
        int wildcards = 0;
        for (auto c : pattern)
            if (c == '*' || c == '?' || c == '[' || c == '{')
                ++wildcards;

        if (wildcards > maxWildcards)
            return false;

        // The pattern comes from the sender, and the library throws on a malformed one; here that
        // is simply no match.
        try
        {
            return juce::OSCAddressPattern (pattern).matches (juce::OSCAddress (address));
        }
        catch (const juce::OSCFormatError&)
        {
            return false;
        }
    }

    juce::String handle (const OSCPacket::Message& message, TrackerCommands& trackers)
    {
        const auto& args = message.arguments;
        // With ("100.001", 1) the serial number is the first argument and the value the second.
        // With (1) the serial number is empty and 1 is the value. A lone string is taken as a
        // serial number, so "/travel" then has no value and does nothing.
        const bool addressed = ! args.empty() && args[0].type == 's';
        const auto serial = addressed ? args[0].text : juce::String();
        const size_t valueIndex = addressed ? 1 : 0;
        const auto* value = valueIndex < args.size() ? &args[valueIndex] : nullptr;

        for (const auto& command : commands)
        {
            if (! matches (message.address, command.address))
                continue;

            if (command.needsValue && value == nullptr)
                return {};

            const auto done = command.run (trackers, serial, value);
            if (! done.has_value())
                return {};

            juce::String line (command.address);
            if (addressed)
                line << " " << ConsoleLines::quoted (serial);
            if (done->isNotEmpty())
                line << " " << *done;
            return line;
        }

        return {};
    }
}
