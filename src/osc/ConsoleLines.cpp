/*
 * Turns outside text into printable lines and decides which lines get printed. Escaping goes
 * character by character through one writer, with quoting as an option. RateLimit and Tenths keep
 * state between calls: the first counts lines within a time window the caller's clock drives, the
 * second remembers the last tenth reported.
 */
#include "ConsoleLines.h"

namespace ConsoleLines
{
    namespace
    {
        // What must never reach a terminal as it is: C0, DEL and C1 controls, the two Unicode
        // line breaks some terminals and viewers act on, the bidirectional controls that reorder
        // what follows them, and lone surrogates or values past Unicode's last character, which
        // a decoder can be left with by malformed UTF-8 and which are no valid UTF-8 written out.
        bool isUnsafe (juce::juce_wchar c)
        {
            return c < 0x20 || (c >= 0x7f && c <= 0x9f)
                || c == 0x2028 || c == 0x2029
                || c == 0x061c || c == 0x200e || c == 0x200f || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069)
                || (c >= 0xd800 && c <= 0xdfff) || c > 0x10ffff;
        }

        juce::String escape (juce::juce_wchar c)
        {
            switch (c)
            {
                case '\n':  return "\\n";
                case '\r':  return "\\r";
                case '\t':  return "\\t";
                case '"':   return "\\\"";
                case '\\':  return "\\\\";
                default:    break;
            }

            if (c < 0x80)
                return "\\x" + juce::String::toHexString ((int) c).paddedLeft ('0', 2);

            return "\\u" + juce::String::toHexString ((int) c).paddedLeft ('0', 4);
        }

        // The one writer behind escaped() and quoted().
        juce::String write (const juce::String& text, bool quoting, int maxCharacters)
        {
            juce::String result;
            int count = 0;

            for (auto p = text.getCharPointer(); ! p.isEmpty(); ++count)
            {
                // Counts characters of the source, not of the escaped output, and tests before
                // reading the next one, so a text of exactly maxCharacters gets no dots. A count
                // from 0 never meets -1, which is how escaped() keeps everything.
                if (count == maxCharacters)
                {
                    result << "...";
                    break;
                }

                const auto c = p.getAndAdvance();
                const bool special = isUnsafe (c) || (quoting && (c == '"' || c == '\\'));
                result << (special ? escape (c) : juce::String::charToString (c));
            }

            return quoting ? "\"" + result + "\"" : result;
        }

        // 1118 as "1,118".
        juce::String withThousands (juce::int64 n)
        {
            auto digits = juce::String (n);
            // Works from the right so that positions still to come stay valid: 1234567 becomes
            // 1234,567 and then 1,234,567.
            for (int i = digits.length() - 3; i > 0; i -= 3)
                digits = digits.substring (0, i) + "," + digits.substring (i);
            return digits;
        }
    }

    juce::String escaped (const juce::String& text)
    {
        return write (text, false, -1);
    }

    juce::String quoted (const juce::String& text, int maxCharacters)
    {
        return write (text, true, maxCharacters);
    }

    RateLimit::RateLimit (juce::String whatTheLinesAre, int maxLinesInAWindow, double window)
        : what (std::move (whatTheLinesAre)), maxLines (maxLinesInAWindow), windowSeconds (window)
    {
    }

    bool RateLimit::admit (double now, juce::String& summary)
    {
        // Must come before the window is renewed below: takeSummary() measures against the old
        // windowStart and would find the new window still running.
        summary = takeSummary (now);

        // A window opens with the first line after the last one ended, not on a fixed grid.
        // `started` covers the first call, when windowStart is not yet a real time.
        if (! started || now - windowStart >= windowSeconds)
        {
            started = true;
            windowStart = now;
            linesInWindow = 0;
        }

        if (linesInWindow < maxLines)
        {
            ++linesInWindow;
            return true;
        }

        ++heldBack;
        return false;
    }

    std::optional<double> RateLimit::summaryDue() const
    {
        if (heldBack == 0)
            return std::nullopt;
        return windowStart + windowSeconds;
    }

    juce::String RateLimit::takeSummary (double now)
    {
        // Leaves windowStart alone; the next admit() opens the new window.
        if (heldBack == 0 || now - windowStart < windowSeconds)
            return {};

        const auto line = juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6 ")) + withThousands (heldBack) + " more " + what;
        heldBack = 0;
        return line;
    }

    bool Tenths::admit (juce::int64 done, juce::int64 total)
    {
        if (total <= 0)
            return false;

        // Back to -1, so that the new job's tenth 0 is let through.
        if (total != lastTotal || done < lastDone)
            lastTenth = -1;

        lastDone = done;
        lastTotal = total;

        // Clamped first, so a count past the total gives 10 at most. 299 of 1000 is tenth 2, 300
        // is tenth 3; a jump over several tenths gives one line.
        const auto tenth = (int) (juce::jlimit<juce::int64> (0, total, done) * 10 / total);
        if (tenth <= lastTenth)
            return false;

        lastTenth = tenth;
        return true;
    }
}
