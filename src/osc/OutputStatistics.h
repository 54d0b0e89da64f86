#pragma once

#include "Profile.h"

#include <platform/UdpSender.h>

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

// Latencies counted into fixed buckets: four per power of two of nanoseconds, so a bucket is at
// most a quarter of its lower bound wide. Recording is one relaxed atomic increment.
class LatencyHistogram
{
public:
    static constexpr int subBuckets = 4;
    static constexpr int numBuckets = 42 * subBuckets;     // to about 2^43 ns: hours

    using Counts = std::array<std::uint32_t, numBuckets>;

    static int bucketOf (std::uint64_t ns) noexcept;
    static std::uint64_t lowerBound (int bucket) noexcept;
    static std::uint64_t upperBound (int bucket) noexcept   { return lowerBound (bucket + 1); }

    void record (std::uint64_t ns) noexcept
    {
        counts[(size_t) bucketOf (ns)].fetch_add (1, std::memory_order_relaxed);
    }

    // Any thread: the counts so far. Counts only grow; figures for an interval come from the
    // difference of two reads.
    Counts read() const noexcept;

    // The q-quantile (0 to 1) of the values in `counts`, as the middle of its bucket, in
    // nanoseconds; 0 when there are none.
    static double quantile (const Counts& counts, double q) noexcept;

private:
    std::array<std::atomic<std::uint32_t>, numBuckets> counts {};
};

// The datagrams of one sample, copied when a reader asks for them. The sending thread reads one
// flag per sample and copies only after a request, so whoever shows them pays for a copy about
// as often as it looks. The flag alone hands the bytes over (requested, then taken and filled by
// one sender, then requested again by the reader), so nobody reads what another is writing.
class SentCopy
{
public:
    static constexpr std::size_t capacity = 512;

    using Messages = std::vector<std::vector<std::uint8_t>>;

    // Sending thread: keeps these datagrams when a copy was asked for. Whole messages only, as
    // many as fit.
    void offer (const UdpSender::Payload* payloads, std::size_t numPayloads) noexcept
    {
        if (state.load (std::memory_order_relaxed) != requested)
            return;

        // Taken by one sender only: two trackers that give the same serial number share a slot.
        int expected = requested;
        if (! state.compare_exchange_strong (expected, writing, std::memory_order_acquire, std::memory_order_relaxed))
            return;

        std::size_t used = 0;
        numMessages = 0;
        for (std::size_t i = 0; i < numPayloads && numMessages < std::size (sizes); ++i)
        {
            if (payloads[i].size > capacity - used)
                break;

            std::memcpy (bytes + used, payloads[i].data, payloads[i].size);
            used += payloads[i].size;
            sizes[numMessages++] = payloads[i].size;
        }

        state.store (filled, std::memory_order_release);
    }

    // Reader: the datagrams copied since the last request into `messages`, and true; false
    // (leaving `messages` alone) when none were sent since. Either way the next one is asked for.
    bool take (Messages& messages);

    // Once no sender can reach it: forgets any copy and request.
    void reset() noexcept                       { state.store (idle, std::memory_order_relaxed); }

private:
    enum : int { idle, requested, writing, filled };

    std::atomic<int> state { idle };
    std::size_t numMessages = 0;
    std::size_t sizes[Profile::maxParameters] {};
    std::uint8_t bytes[capacity];
};

// What one tracker's output has done since its slot was taken: orientation samples in, datagrams
// handed to the system per destination (in the order of the tracker's connected
// destinations) and the latency from the MIDI input callback to the sample's last datagram
// leaving. Written on the MIDI input thread without locks or allocation.
struct OutputCounters
{
    static constexpr int maxTargets = Profile::maxDestinations + 1;

    std::atomic<std::uint64_t> samplesIn { 0 };
    std::array<std::atomic<std::uint64_t>, maxTargets> datagramsOut {};
    SentCopy lastSent;                      // its flag beside the counts a sample touches
    LatencyHistogram latency;

    void countSent (std::uint32_t sentMask) noexcept
    {
        for (int i = 0; sentMask != 0; ++i, sentMask >>= 1)
            if ((sentMask & 1) != 0)
                datagramsOut[(size_t) i].fetch_add (1, std::memory_order_relaxed);
    }
};

// One tracker's figures over an interval.
struct TrackerFigures
{
    struct Destination
    {
        juce::String text;                  // "127.0.0.1 port 8000"
        double datagramsPerSecond = 0.0;
    };

    juce::String serial;
    double samplesPerSecond = 0.0;
    std::vector<Destination> destinations;
    std::uint64_t latencyCount = 0;         // samples whose latency was measured
    double latencyP50Ms = 0.0, latencyP99Ms = 0.0;
    LatencyHistogram::Counts latency {};    // the interval's latencies, for figures over several

    // "100.001: in 50.0/s, out 127.0.0.1 port 8000 50.0/s, latency p50 0.041 ms p99 0.090 ms"
    juce::String toText() const;
};

// The counters of every tracker the bridge sends for, in a fixed pool so that a sample never
// waits for one to be made. Slots are handed out and taken back on the message thread; a slot is
// only reused after the bridge has published a snapshot without it.
class OutputStatistics
{
public:
    static constexpr int maxTrackers = 32;

    // Message thread. The slot of this serial number, taken now if it has none; null when the
    // pool is used up (that tracker is then not counted).
    OutputCounters* slotFor (const juce::String& serial);

    // Message thread, once no sender can still be writing to it: the slot goes back to the pool.
    void release (const juce::String& serial);

    // Message thread: the samples counted for this serial number since its slot was taken.
    std::uint64_t samplesSinceStart (const juce::String& serial);

    // Message thread: the datagrams of a sample this serial number sent since the previous call,
    // as SentCopy::take; false for a serial number without a slot.
    bool takeLastSent (const juce::String& serial, SentCopy::Messages& messages);

    // Message thread: each tracker's figures since the previous call (or since its slot was
    // taken), `seconds` being the time between the two calls. The labels name the connected
    // destinations of each tracker, in order.
    struct Labels
    {
        juce::String serial;
        juce::StringArray destinations;
    };
    std::vector<TrackerFigures> takeInterval (const std::vector<Labels>& trackers, double seconds);

private:
    struct Slot
    {
        juce::String serial;                // empty: free
        OutputCounters counters;

        std::uint64_t samplesAtStart = 0;

        // The counts at the previous interval's end.
        std::uint64_t samplesBefore = 0;
        std::array<std::uint64_t, OutputCounters::maxTargets> datagramsBefore {};
        LatencyHistogram::Counts latencyBefore {};
    };

    Slot* find (const juce::String& serial);

    std::array<Slot, maxTrackers> slots;
};
