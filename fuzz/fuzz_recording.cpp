// A recording of any bytes, as a replay reads it: one line of error naming the file, or samples
// that are all orientation messages from at most 16 trackers, at times that never fall, each
// of which is written back to a line that reads as the same sample, and at most one line that
// says an unfinished last line was left out.
#include "midi/Recording.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto read = Recording::parse ("r.csv", reinterpret_cast<const char*> (data), size);

    if (! read.contents.has_value())
    {
        if (! read.error.startsWith ("r.csv:") || read.error.containsChar ('\n') || read.error.length() > 400)
            __builtin_trap();
        return 0;
    }

    const auto& c = *read.contents;
    if (c.serials.isEmpty() || c.serials.size() > Recording::maxSerials || c.samples.empty() || read.error.isNotEmpty())
        __builtin_trap();

    if (read.leftOut.isNotEmpty()
        && (! read.leftOut.startsWith ("r.csv:") || read.leftOut.containsChar ('\n') || read.leftOut.length() > 400 || size == 0 || data[size - 1] == '\n'))
        __builtin_trap();

    double previous = 0.0;
    for (const auto& s : c.samples)
    {
        if (s.serial < 0 || s.serial >= c.serials.size() || s.timeMs < previous || s.timeMs > Recording::maxTimeMs
            || ! Recording::isSample (s.bytes.data(), s.size))
            __builtin_trap();
        previous = s.timeMs;

        const auto text = juce::String (Recording::header) + "\n"
                        + Recording::formatLine (s.timeMs, c.serials[s.serial], s.bytes.data(), s.size) + "\n";
        const auto again = Recording::parse ("r.csv", text.toRawUTF8(), text.getNumBytesAsUTF8());
        if (! again.contents.has_value() || again.contents->samples.size() != 1
            || again.contents->samples[0].bytes != s.bytes || again.contents->samples[0].size != s.size)
            __builtin_trap();
    }

    return 0;
}
