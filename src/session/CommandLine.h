#pragma once

#include <juce_core/juce_core.h>

#include <charconv>
#include <functional>
#include <optional>
#include <string>

// Reading a program's command line: its options with their values, strict numbers, and the
// names closest to one mistyped.
namespace CommandLine
{
    struct Option
    {
        juce::String name;
        std::optional<juce::String> value;
    };

    struct Grammar
    {
        juce::StringArray valued;           // options followed by a value
        juce::StringArray flags;            // options without one
        bool valueAfterEquals = false;      // "--name=value" as well as "--name value"
        juce::String optionList;            // "--a, --b and --c", for the message on an unknown one
    };

    // Hands `take` each argument as an option with its value, in order, and returns the first
    // problem in one line: an option it does not take (or an argument that is none), a value
    // missing, a value given to a flag, or what `take` found wrong (non-empty); empty for none.
    juce::String read (const juce::StringArray& args, const Grammar&, const std::function<juce::String (const Option&)>& take);

    // The whole text as one number, or nothing: no blank, no '+', nothing after the number.
    template <typename Number>
    std::optional<Number> parseNumber (const juce::String& text)
    {
        const auto bytes = text.toStdString();
        const auto* end = bytes.data() + bytes.size();
        Number value {};
        const auto [last, error] = std::from_chars (bytes.data(), end, value);
        if (bytes.empty() || error != std::errc() || last != end)
            return std::nullopt;
        return value;
    }

    // A number of `text` from `low` to `high`; a NaN is in no range.
    template <typename Number>
    std::optional<Number> parseNumberIn (const juce::String& text, Number low, Number high)
    {
        const auto value = parseNumber<Number> (text);
        if (! value.has_value() || ! (*value >= low && *value <= high))
            return std::nullopt;
        return value;
    }

    // Up to three names close to `wanted`, nearest first, ignoring letter case, each quoted as
    // the console shows it: a few slips away from the name or from its beginning, or holding it
    // whole.
    juce::StringArray nearestNames (const juce::String& wanted, const juce::StringArray& names);
}
