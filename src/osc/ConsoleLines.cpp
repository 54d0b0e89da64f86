#include "ConsoleLines.h"

namespace ConsoleLines
{
    namespace
    {
        // C0, DEL and C1 controls, and the two Unicode line breaks some terminals and viewers
        // act on: none of them may reach the output as they are.
        bool isControl (juce::juce_wchar c)
        {
            return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029;
        }

        juce::String escaped (juce::juce_wchar c)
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

        // 1118 as "1,118".
        juce::String withThousands (juce::int64 n)
        {
            auto digits = juce::String (n);
            for (int i = digits.length() - 3; i > 0; i -= 3)
                digits = digits.substring (0, i) + "," + digits.substring (i);
            return digits;
        }
    }

    juce::String quoted (const juce::String& text, int maxCharacters)
    {
        juce::String result ("\"");
        int count = 0;

        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++count)
        {
            if (count == maxCharacters)
            {
                result << "...";
                break;
            }

            const auto c = p.getAndAdvance();
            result << (isControl (c) || c == '"' || c == '\\' ? escaped (c) : juce::String::charToString (c));
        }

        return result + "\"";
    }

    RateLimit::RateLimit (juce::String whatTheLinesAre, int maxLinesInAWindow, double window)
        : what (std::move (whatTheLinesAre)), maxLines (maxLinesInAWindow), windowSeconds (window)
    {
    }

    bool RateLimit::admit (double now, juce::String& summary)
    {
        summary = takeSummary (now);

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

        if (total != lastTotal || done < lastDone)
            lastTenth = -1;

        lastDone = done;
        lastTotal = total;

        const auto tenth = (int) (juce::jlimit<juce::int64> (0, total, done) * 10 / total);
        if (tenth <= lastTenth)
            return false;

        lastTenth = tenth;
        return true;
    }
}
