/*
 * Walks a program's arguments against a grammar of valued options and flags, and suggests names
 * for one mistyped. read checks the form of an option and passes it to the caller's function,
 * which judges the meaning; the first complaint from either ends the walk. nearestNames scores
 * names by edit distance and keeps the closest few.
 */
#include "CommandLine.h"

#include "osc/ConsoleLines.h"

namespace CommandLine
{
    juce::String read (const juce::StringArray& args, const Grammar& grammar, const std::function<juce::String (const Option&)>& take)
    {
        for (int i = 0; i < args.size(); ++i)
        {
            Option option { args[i], std::nullopt };

            if (grammar.valueAfterEquals && option.name.startsWith ("--") && option.name.containsChar ('='))
            {
                // The value is taken before the name is cut, as both come from the same text. Only
                // the first '=' splits: "--name=a=b" gives "a=b", and "--name=" gives an empty
                // value, which still counts as one given.
                option.value = option.name.fromFirstOccurrenceOf ("=", false, false);
                option.name = option.name.upToFirstOccurrenceOf ("=", false, false);
            }

            if (grammar.valued.contains (option.name))
            {
                if (! option.value.has_value())
                {
                    if (i + 1 >= args.size())
                        return option.name + " needs a value (see --help)";
                    // The next argument is taken whatever it looks like, even with a leading '-',
                    // so negative numbers work; moving i on keeps it from being read as an option
                    // itself.
                    option.value = args[++i];
                }
            }
            else if (grammar.flags.contains (option.name))
            {
                if (option.value.has_value())
                    return option.name + " takes no value (see --help)";
            }
            else
            {
                return (option.name.startsWith ("-") ? "unknown option '" : "unexpected argument '") + option.name
                     + "'; the options are " + grammar.optionList;
            }

            // Options are handed over as they are met, so those before a faulty argument have
            // already taken effect when the problem is returned.
            if (auto problem = take (option); problem.isNotEmpty())
                return problem;
        }

        return {};
    }

    namespace
    {
        // Edits (insert, delete, replace one character) that turn one text into the other.
        int editDistance (const juce::String& a, const juce::String& b)
        {
            const juce::Array<juce::juce_wchar> x (a.toUTF32().getAddress(), a.length());
            const juce::Array<juce::juce_wchar> y (b.toUTF32().getAddress(), b.length());
            // One row is enough: after round i, row[j] is the distance from the first i characters
            // of x to the first j of y. It starts as the cost of inserting j characters into an
            // empty text.
            std::vector<int> row ((size_t) y.size() + 1);
            for (int j = 0; j <= y.size(); ++j)
                row[(size_t) j] = j;

            for (int i = 1; i <= x.size(); ++i)
            {
                int diagonal = row[0];
                row[0] = i;
                for (int j = 1; j <= y.size(); ++j)
                {
                    const int above = row[(size_t) j];
                    // The smallest of a deletion, an insertion, and a replacement that is free
                    // when the characters match. From "ab" to "b" the row goes 0 1, then 1 1, then
                    // 2 1, so the distance is 1.
                    row[(size_t) j] = juce::jmin (above + 1, row[(size_t) j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1));
                    diagonal = above;
                }
            }

            return row[(size_t) y.size()];
        }
    }

    juce::StringArray nearestNames (const juce::String& wanted, const juce::StringArray& names)
    {
        const auto key = wanted.toLowerCase();
        // Longer names may hold more slips: 4 letters allow 2, 12 letters allow 4.
        const int allowed = juce::jmax (2, key.length() / 3);

        std::vector<std::pair<int, juce::String>> near;
        for (const auto& n : names)
        {
            // The extra 1 on the beginning puts a full match first: "head" is at 0 from "head" and
            // at 1 from "head left".
            const auto lower = n.toLowerCase();
            // A name is often typed only as far as its first words.
            auto distance = juce::jmin (editDistance (key, lower), editDistance (key, lower.substring (0, key.length())) + 1);
            // Shorter keys are left out, as one or two letters turn up inside too many names.
            if (key.length() >= 3 && lower.contains (key))
                distance = juce::jmin (distance, 1);
            if (distance <= allowed)
                near.emplace_back (distance, n);
        }

        // Stable, so names equally near keep the order of the list given.
        std::stable_sort (near.begin(), near.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });

        juce::StringArray nearest;
        for (size_t i = 0; i < near.size() && i < 3; ++i)
            nearest.add (ConsoleLines::quoted (near[i].second, -1));
        return nearest;
    }
}
