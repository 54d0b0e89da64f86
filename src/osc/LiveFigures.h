#pragma once

#include "OutputStatistics.h"

#include <juce_core/juce_core.h>

#include <array>

class OSCControl;

// The bridge's figures for the tracker the window shows, as lines of text: samples a second in,
// datagrams a second out to each destination, the latency from the MIDI input to a sample's
// last datagram over the last few seconds, and the messages of a recent sample with their
// values as the profile made them. Whoever shows them calls step() about twice a second.
//
// The bridge's statistics are on from start() to stop(): a sample pays for counting only while
// someone looks. Message thread only.
class LiveFigures
{
public:
    static constexpr int numLines = 7;

    // Latency over this many steps: three seconds at two steps a second.
    static constexpr int latencySteps = 6;

    // The controller must outlive this.
    explicit LiveFigures (OSCControl& controller);
    ~LiveFigures();

    LiveFigures (const LiveFigures&) = delete;
    LiveFigures& operator= (const LiveFigures&) = delete;

    // Turns the statistics on and drops what was counted before, so that the first step
    // covers only the time since.
    void start();
    void stop();
    bool isRunning() const noexcept                         { return running; }

    // The figures `seconds` after the previous step (or start()).
    void step (double seconds);

    // "Disabled", "no tracker" or "no samples" say why there are no figures; otherwise the
    // samples in, one line per destination, the latency, then the messages sent, as many as
    // there is room for. Unused lines are empty.
    const std::array<juce::String, numLines>& getLines() const noexcept   { return lines; }

    // One OSC message as a line: its address and arguments, numbers to two decimals.
    static juce::String messageText (const std::vector<std::uint8_t>& datagram);

private:
    void clear();

    OSCControl& controller;
    bool running = false;
    std::array<juce::String, numLines> lines;

    // Whose figures the windows below hold.
    juce::String serial;
    std::array<LatencyHistogram::Counts, latencySteps> latencies {};
    int nextLatency = 0;
    SentCopy::Messages lastSent;
};
