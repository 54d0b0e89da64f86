#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// Lines about what arrived from outside, made safe for a terminal and a log: the network's text
// never moves the cursor, clears the screen or starts a line that looks like one of ours, and a
// flood of datagrams is told as a count instead of one line each.
namespace ConsoleLines
{
    // `text` with every character that could act on a terminal written as an escape: control
    // characters (\n, \t, \x1b, \u009b), the Unicode line breaks, the bidirectional controls that
    // turn a line around (\u202e), and what is no character at all (a lone surrogate, \ud800).
    // Plain text, quotes and backslashes included, stays as it is: for the program's own lines,
    // which may hold a name or a path from outside.
    juce::String escaped (const juce::String& text);

    // The same in double quotes, with quotes and backslashes escaped as well, and at most
    // `maxCharacters` of it (then "..."; a negative number keeps it whole): where a text from
    // outside must be told apart from the line around it.
    juce::String quoted (const juce::String& text, int maxCharacters = 64);

    // Lets through at most `maxLines` lines a window of `windowSeconds` and counts the rest; the
    // count is told once the window is over. The caller gives the time, so tests step it. Not
    // thread-safe: one thread, or the caller's lock.
    class RateLimit
    {
    public:
        // `what` names the lines in the count: "… 1,118 more <what>".
        RateLimit (juce::String what, int maxLines, double windowSeconds = 1.0);

        // Whether a line that comes at `now` may be printed. Before it, print `summary` when it
        // is not empty: the count of an earlier window's lines that were held back.
        bool admit (double now, juce::String& summary);

        // admit() with the printing: `print` gets the count held back, if any is due, then
        // `line` when it is let through.
        template <typename Print>
        void tell (double now, const juce::String& line, Print&& print)
        {
            juce::String summary;
            const bool shown = admit (now, summary);

            if (summary.isNotEmpty())
                print (summary);
            if (shown)
                print (line);
        }

        // The count of lines held back in a window that is over at `now`, or empty; for a
        // periodic step, so that the count shows even when no line follows.
        juce::String takeSummary (double now);

        // When takeSummary() will have a count to tell, while lines are held back.
        std::optional<double> summaryDue() const;

    private:
        const juce::String what;
        const int maxLines;
        const double windowSeconds;
        double windowStart = 0.0;
        int linesInWindow = 0;
        juce::int64 heldBack = 0;
        bool started = false;
    };

    // Lets a long job's progress through at most every tenth of the way: its start, then each
    // time a further tenth is done, so that a console gets at most eleven lines a job. A count
    // that goes back, or another total, is a new job.
    class Tenths
    {
    public:
        bool admit (juce::int64 done, juce::int64 total);

    private:
        juce::int64 lastDone = 0, lastTotal = 0;
        int lastTenth = -1;
    };
}
