#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

namespace ConfigPanel
{
// The last samples of one raw sensor, as its bar graph shows them: a ring of 23 vectors, the
// newest at `getWriteIndex()`.
//
// One writer (the MIDI input thread) and one reader (painting, on the message thread), without a
// lock: every value is an atomic, so the reader never waits and never reads a half-written
// float. A slot being rewritten while it is painted may show some of its three values old and
// some new for one frame, which a bar graph does not mind.
class RawDataGraph
{
public:
    static constexpr int numSamples = 23;

    explicit RawDataGraph (const char* graphLabel) noexcept : label (graphLabel) {}

    // The factor a sensor's samples are shown with: the compass (sensor 3) reads small values.
    static constexpr float scaleFor (int sensor) noexcept   { return sensor == 3 ? 40.0f : 0.5f; }

    // Stores the scaled vector as the newest sample. Never allocates or blocks.
    void add (float x, float y, float z, float scale) noexcept
    {
        const int next = (writeIndex.load (std::memory_order_relaxed) + 1) % numSamples;
        auto& slot = samples[(size_t) next];
        slot[0].store (x * scale, std::memory_order_relaxed);
        slot[1].store (y * scale, std::memory_order_relaxed);
        slot[2].store (z * scale, std::memory_order_relaxed);
        writeIndex.store (next, std::memory_order_release);
    }

    // Zeroes every sample and the index; the label stays.
    void clear() noexcept
    {
        for (auto& slot : samples)
            for (auto& v : slot)
                v.store (0.0f, std::memory_order_relaxed);
        writeIndex.store (0, std::memory_order_release);
    }

    int getWriteIndex() const noexcept                      { return writeIndex.load (std::memory_order_acquire); }

    // Axis 0, 1, 2 = x, y, z of the sample in ring slot `index`, as stored (scaled).
    float get (int index, int axis) const noexcept          { return samples[(size_t) index][(size_t) axis].load (std::memory_order_relaxed); }

    // The height of a bar for a stored value: clamped to -1 ... +1.
    static float level (float value) noexcept               { return juce::jlimit (-1.0f, 1.0f, value); }

    const char* const label;

private:
    std::array<std::array<std::atomic<float>, 3>, numSamples> samples {};
    std::atomic<int> writeIndex { 0 };
};
}
