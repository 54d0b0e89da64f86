/*
 * Turns the running counts of each tracker's output into figures, and manages the pool of slots
 * that hold them. Senders add to atomic counters that are not cleared here; the slot remembers the
 * counts last seen, and the figures are differences from those, so reading needs no lock. slotFor
 * must have taken a slot before the other calls can find a serial number. The bytes of a sent
 * sample travel separately, through the state flag of SentCopy.
 */
#include "OutputStatistics.h"

#include <bit>
#include <cmath>

// For 100 the width is 7 and the top three bits are 100 >> 4 = 6, giving bucket 4 * 4 + 6 = 22.
// Values too large for the table are counted in the last bucket.
int LatencyHistogram::bucketOf (std::uint64_t ns) noexcept
{
    if (ns < subBuckets)
        return (int) ns;

    // The leading bit and the two below it: 4 * (width - 3) + the top three bits (4 to 7).
    const int width = (int) std::bit_width (ns);
    const auto top = (int) (ns >> (width - 3));
    return juce::jmin (numBuckets - 1, subBuckets * (width - 3) + top);
}

// The inverse of bucketOf: bucket 22 gives width 7 and top bits 6, so 6 << 4 = 96. The next bucket
// starts at 112, and 100 lies between them.
std::uint64_t LatencyHistogram::lowerBound (int bucket) noexcept
{
    if (bucket < subBuckets)
        return (std::uint64_t) juce::jmax (0, bucket);

    const int width = bucket / subBuckets + 2;
    const auto top = (std::uint64_t) (bucket % subBuckets + subBuckets);
    return top << (width - 3);
}

// The buckets are loaded one after another while senders may be recording, so the result is not a
// snapshot of a single instant.
LatencyHistogram::Counts LatencyHistogram::read() const noexcept
{
    Counts c {};
    for (size_t i = 0; i < c.size(); ++i)
        c[i] = counts[i].load (std::memory_order_relaxed);
    return c;
}

double LatencyHistogram::quantile (const Counts& counts, double q) noexcept
{
    std::uint64_t total = 0;
    for (auto c : counts)
        total += c;

    if (total == 0)
        return 0.0;

    // The value below which at least q of them lie: the rank ceil (q * total), from 1.
    const auto rank = juce::jmax ((std::uint64_t) 1, (std::uint64_t) std::ceil (q * (double) total));
    std::uint64_t seen = 0;

    for (int i = 0; i < numBuckets; ++i)
    {
        seen += counts[(size_t) i];
        // With counts 2, 0, 3 and q = 0.5 the rank is ceil (2.5) = 3; the running sum reaches it
        // in the third bucket.
        if (seen >= rank)
            return 0.5 * (double) (lowerBound (i) + upperBound (i));
    }

    // Reached when the rank exceeds the total, as with a q above 1.
    return (double) lowerBound (numBuckets - 1);
}

//==============================================================================
bool SentCopy::take (Messages& messages)
{
    // Acquire pairs with the release in offer, so the sizes and bytes are visible once filled is
    // seen. An idle state passes on to the store below, which makes the first request.
    const auto now = state.load (std::memory_order_acquire);
    if (now == requested || now == writing)
        return false;

    const bool copied = now == filled;
    if (copied)
    {
        // Into the vectors already there, which keep their room from one copy to the next.
        messages.resize (numMessages);
        std::size_t used = 0;
        for (std::size_t i = 0; i < numMessages; ++i)
        {
            messages[i].assign (bytes + used, bytes + used + sizes[i]);
            used += sizes[i];
        }
    }

    // Released after the reading: the sender writes again only once it sees this.
    state.store (requested, std::memory_order_release);
    return copied;
}

//==============================================================================
juce::String TrackerFigures::toText() const
{
    const auto rate = [] (double perSecond) { return juce::String (perSecond, 1) + "/s"; };

    auto text = serial + ": in " + rate (samplesPerSecond) + ", out";

    if (destinations.empty())
        text << " none";

    for (size_t i = 0; i < destinations.size(); ++i)
        text << (i == 0 ? " " : ", ") << destinations[i].text << " " << rate (destinations[i].datagramsPerSecond);

    text << ", latency ";
    if (latencyCount == 0)
        text << "none";
    else
        text << "p50 " << juce::String (latencyP50Ms, 3) << " ms p99 " << juce::String (latencyP99Ms, 3) << " ms";

    return text;
}

//==============================================================================
OutputStatistics::Slot* OutputStatistics::find (const juce::String& serial)
{
    // An empty serial marks a free slot, so it must not count as a match.
    for (auto& s : slots)
        if (s.serial.isNotEmpty() && s.serial == serial)
            return &s;
    return nullptr;
}

OutputCounters* OutputStatistics::slotFor (const juce::String& serial)
{
    if (serial.isEmpty())
        return nullptr;

    if (auto* s = find (serial))
        return &s->counters;

    for (auto& s : slots)
    {
        if (s.serial.isEmpty())
        {
            // The counters keep what an earlier tracker left: its last counts are the new start.
            s.serial = serial;
            s.samplesAtStart = s.samplesBefore = s.counters.samplesIn.load (std::memory_order_relaxed);
            for (size_t i = 0; i < s.datagramsBefore.size(); ++i)
                s.datagramsBefore[i] = s.counters.datagramsOut[i].load (std::memory_order_relaxed);
            s.latencyBefore = s.counters.latency.read();
            // Drops a copy left by the slot's earlier tracker, which would otherwise be shown
            // under the new serial number.
            s.counters.lastSent.reset();
            return &s.counters;
        }
    }

    return nullptr;
}

void OutputStatistics::release (const juce::String& serial)
{
    // Clearing the serial frees the slot; the counters stay, and slotFor takes them as its new
    // baseline.
    if (auto* s = find (serial))
        s->serial = {};
}

std::uint64_t OutputStatistics::samplesSinceStart (const juce::String& serial)
{
    const auto* s = find (serial);
    return s != nullptr ? s->counters.samplesIn.load (std::memory_order_relaxed) - s->samplesAtStart : 0;
}

bool OutputStatistics::takeLastSent (const juce::String& serial, SentCopy::Messages& messages)
{
    auto* s = find (serial);
    return s != nullptr && s->counters.lastSent.take (messages);
}

std::vector<TrackerFigures> OutputStatistics::takeInterval (const std::vector<Labels>& trackers, double seconds)
{
    std::vector<TrackerFigures> figures;
    const auto perSecond = [seconds] (std::uint64_t n) { return seconds > 0.0 ? (double) n / seconds : 0.0; };

    for (const auto& tracker : trackers)
    {
        // A tracker without a slot gets no entry, so the result can be shorter than the list and
        // must be matched by serial, not by index.
        auto* s = find (tracker.serial);
        if (s == nullptr)
            continue;

        auto& f = figures.emplace_back();
        f.serial = tracker.serial;

        const auto samples = s->counters.samplesIn.load (std::memory_order_relaxed);
        f.samplesPerSecond = perSecond (samples - s->samplesBefore);
        // Stores the value already loaded rather than loading again, so samples arriving in
        // between fall into the next interval. From 1000 to 1100 in 2 seconds gives 50 per second.
        s->samplesBefore = samples;

        for (size_t i = 0; i < s->datagramsBefore.size(); ++i)
        {
            const auto sent = s->counters.datagramsOut[i].load (std::memory_order_relaxed);
            if ((int) i < tracker.destinations.size())
                f.destinations.push_back ({ tracker.destinations[(int) i], perSecond (sent - s->datagramsBefore[i]) });
            // Moved on even without a label, so a destination named later does not start with a
            // backlog.
            s->datagramsBefore[i] = sent;
        }

        const auto latency = s->counters.latency.read();
        LatencyHistogram::Counts interval {};
        for (size_t i = 0; i < interval.size(); ++i)
        {
            // Unsigned subtraction gives the right difference even when a 32-bit count has wrapped
            // once since the last read.
            interval[i] = latency[i] - s->latencyBefore[i];
            f.latencyCount += interval[i];
        }
        s->latencyBefore = latency;
        f.latency = interval;

        f.latencyP50Ms = LatencyHistogram::quantile (interval, 0.50) / 1.0e6;
        f.latencyP99Ms = LatencyHistogram::quantile (interval, 0.99) / 1.0e6;
    }

    return figures;
}
