#include "Profile.h"

#include <juce_osc/juce_osc.h>

#include <optional>
#include <utility>

namespace
{
    namespace Message
    {
        const char* const shortBlock       = "A profile must have at least four lines, followed by an empty line.";
        const char* const disabledName     = "Don't name a profile 'Disabled'. No good will come of it.";
        const char* const noLeadingSlash   = "OSC address must start with '/'.";
        const char* const badAddress       = "OSC address may only hold printable ASCII characters, and no blank or '#'.";
        const char* const countMismatch    = "Parameter count does not match number of OSC messages.";
        const char* const unknownParameter = "Unknown parameter type: ";
    }

    // Splits at every comma, keeping empty pieces; an empty text gives no piece at all. (The
    // library's tokeniser walks the text once, where searching from an index would not.)
    juce::StringArray splitAtCommas (const juce::String& text)
    {
        juce::StringArray pieces;
        pieces.addTokens (text, ",", {});
        return pieces;
    }

    // How many pieces splitAtCommas would give, without making them.
    int countPieces (const juce::String& text) noexcept
    {
        if (text.isEmpty())
            return 0;

        int pieces = 1;
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
            if (*p == ',')
                ++pieces;
        return pieces;
    }

    // The text between the first "[" and the first "]", which holds the alternatives; none
    // when there is no "[" (the line is the one address) or no "]" after it.
    struct Alternatives
    {
        bool bracketed = false;
        juce::String stem, text;
    };

    Alternatives findAlternatives (const juce::String& line)
    {
        const int open = line.indexOfChar ('[');
        if (open < 0)
            return {};

        const int close = line.indexOfChar (']');
        Alternatives a { true, line.substring (0, open), {} };
        if (close > open)
            a.text = line.substring (open + 1, close);
        return a;
    }

    juce::StringArray deriveAddresses (const juce::String& line, const Alternatives& alternatives)
    {
        if (! alternatives.bracketed)
            return { line };

        juce::StringArray addresses;
        for (const auto& piece : splitAtCommas (alternatives.text))
            addresses.add (alternatives.stem + piece);

        return addresses;
    }

    // What the OSC library would refuse to send must never get as far as a message.
    bool isValidAddressPattern (const juce::String& address)
    {
        try
        {
            juce::OSCAddressPattern pattern (address);
            return true;
        }
        catch (const juce::OSCFormatError&)
        {
            return false;
        }
    }

    struct ProfileParser
    {
        ProfileSet result;
        Profile block;
        int blockLines = 0;
        bool blockValid = true;
        int blocksRead = 0;
        bool blocksCut = false;
        int forceLinesRead = 0;

        void error (int lineIndex, juce::StringRef message)
        {
            if (result.errors.size() < ProfileSet::maxErrors)
                result.errors.add ("line " + juce::String (lineIndex) + " : " + message);
            else if (result.errors.size() == ProfileSet::maxErrors)
                result.errors.add ("line " + juce::String (lineIndex) + " : Too many problems: only the first "
                                   + juce::String (ProfileSet::maxErrors) + " are listed.");
        }

        void endBlock (int lineIndex)
        {
            if (blockLines == 0)
                return;

            if (blockLines < 4)
                error (lineIndex, Message::shortBlock);
            else if (blockValid)
                result.profiles.push_back (block);

            block = Profile();
            blockLines = 0;
            blockValid = true;
            ++blocksRead;
        }

        // A host-and-port line's destination, or nothing (reported) when it cannot be used.
        std::optional<HostAndPort> destination (int lineIndex, const juce::String& text)
        {
            auto parsed = parseHostAndPort (text);
            if (! parsed.isUsable())
            {
                error (lineIndex, parsed.problem);
                return std::nullopt;
            }
            return parsed.destination;
        }

        void rawLine (int lineIndex, const juce::String& text)
        {
            if (const auto raw = destination (lineIndex, text))
            {
                result.rawAddress = raw->address;
                result.rawPort = raw->port;
                result.rawScope = raw->scope;
            }
        }

        // A binding whose target cannot be used is left out, so the tracker it names keeps
        // the profile's own destinations.
        void forceLine (int lineIndex, const juce::String& line)
        {
            if (++forceLinesRead > ProfileSet::maxForceLines)
            {
                if (forceLinesRead == ProfileSet::maxForceLines + 1)
                    error (lineIndex, "Too many force lines: only the first " + juce::String (ProfileSet::maxForceLines) + " are read.");
                return;
            }

            const int space = line.indexOfChar (5, ' ');
            const auto rest = line.substring (space + 1).trimStart();
            const int split = rest.indexOfChar (' ');
            const auto target = split >= 0 ? rest.substring (split + 1) : rest;

            if (! destination (lineIndex, target))
                return;

            result.forceSerials.add (split >= 0 ? rest.substring (0, split) : juce::String());
            result.forceTargets.add (target);
        }

        // Returns whether the line was taken in its role; if not, the next line plays it again.
        bool blockLine (int lineIndex, const juce::String& line)
        {
            switch (blockLines)
            {
                case 0:
                    if (line == "Disabled")
                    {
                        error (lineIndex, Message::disabledName);
                        return false;
                    }
                    block.name = line;
                    return true;

                case 1:
                {
                    if (! line.startsWithChar ('/'))
                    {
                        error (lineIndex, Message::noLeadingSlash);
                        return false;
                    }

                    const auto alternatives = findAlternatives (line);
                    if (countPieces (alternatives.text) > Profile::maxAddressAlternatives)
                    {
                        error (lineIndex, "OSC address may have at most " + juce::String (Profile::maxAddressAlternatives)
                                          + " alternatives between '[' and ']'.");
                        return false;
                    }

                    const auto addresses = deriveAddresses (line, alternatives);
                    for (const auto& address : addresses)
                    {
                        if (! isValidAddressPattern (address))
                        {
                            error (lineIndex, Message::badAddress);
                            return false;
                        }
                    }

                    block.addressText = line;
                    block.addresses = addresses;
                    return true;
                }

                case 2:
                {
                    const int numPieces = countPieces (line);
                    if (block.addresses.size() != 1 && numPieces != block.addresses.size())
                    {
                        error (lineIndex, Message::countMismatch);
                        return false;
                    }

                    if (numPieces > Profile::maxParameterPieces)
                    {
                        error (lineIndex, "A parameter line may have at most " + juce::String (Profile::maxParameterPieces) + " terms.");
                        return false;
                    }

                    for (const auto& piece : splitAtCommas (line))
                    {
                        auto& term = block.parameters[block.parameterCount];
                        if (! parseParameterTerm (piece, term, result.stringLiterals))
                            error (lineIndex, Message::unknownParameter + piece);

                        if (term.isQuaternion())
                            block.usesQuaternion = true;

                        if (block.parameterCount < Profile::maxParameters)
                            ++block.parameterCount;
                    }
                    return true;
                }

                default:
                    if (const auto d = destination (lineIndex, line))
                    {
                        block.destinations[block.destinationCount] = *d;
                        if (block.destinationCount < Profile::maxDestinations)
                            ++block.destinationCount;
                    }
                    return true;
            }
        }

        // The listening port is a whole decimal number, 0 for none: "4.7e4" or "47911abc" is
        // no port at all rather than 4 or 47911. A line that gives neither is reported and
        // leaves the port as it was.
        void rxLine (int lineIndex, const juce::String& text)
        {
            if (const auto port = parseWholeNumber (text, 0, 65535))
                result.rxPort = *port;
            else
                error (lineIndex, "Port must be a number from 1 to 65535, or 0 to listen on none, not '" + text + "'.");
        }

        // A line that is neither empty nor a comment.
        void textLine (int i, const juce::String& line)
        {
            if (line.startsWith ("rx="))
                rxLine (i, line.substring (3));
            else if (line.startsWith ("raw="))
                rawLine (i, line.substring (4));
            else if (line.startsWith ("force "))
                forceLine (i, line);
            else if (blocksRead >= ProfileSet::maxProfiles)
            {
                if (! std::exchange (blocksCut, true))
                    error (i, "Too many profiles: only the first " + juce::String (ProfileSet::maxProfiles) + " are read.");
            }
            else if (blockLine (i, line))
                ++blockLines;
            else
                blockValid = false;
        }

        // Line by line as StringArray::fromLines splits them (at CR LF, CR or LF; an empty
        // text has no line, a final line end gives a last empty one), each trimmed of blanks
        // as String::trim does. Lines are not all held at once, and empty lines and comments,
        // which may make up a whole file, cost no string of their own.
        void parse (const juce::String& text)
        {
            const auto isBlank = [] (char c) { return c == ' ' || (c >= 9 && c <= 13); };

            int numLines = 0;
            const char* p = text.toRawUTF8();

            for (bool finished = *p == 0; ! finished; ++numLines)
            {
                const char* start = p;
                while (*p != 0 && *p != '\n' && *p != '\r')
                    ++p;

                // The bytes of a multi-byte character are never blanks, so this trims as the
                // library does.
                const char* end = p;
                while (start < end && isBlank (*start))
                    ++start;
                while (end > start && isBlank (end[-1]))
                    --end;

                if (start == end)
                    endBlock (numLines);
                else if (*start != '#')
                    textLine (numLines, juce::String (juce::CharPointer_UTF8 (start), juce::CharPointer_UTF8 (end)));

                if (*p == 0)
                    finished = true;
                else if (*p++ == '\r' && *p == '\n')
                    ++p;
            }

            endBlock (numLines);
        }
    };
}

ProfileSet parseProfiles (const juce::String& text)
{
    ProfileParser parser;
    parser.parse (text);
    return std::move (parser.result);
}
