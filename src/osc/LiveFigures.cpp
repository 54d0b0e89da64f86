/*
 * Turns the bridge's counters into a fixed block of text lines for one tracker. Each step takes
 * the interval's counts, picks the shown tracker's entry, puts its latency counts into a ring and
 * formats the result. The ring and the last sent messages carry over between steps, while the
 * lines are rebuilt from empty. Counting is on only after start(), so that comes before the first
 * step().
 */
#include "LiveFigures.h"
#include "OSCControl.h"
#include "OSCPacket.h"

LiveFigures::LiveFigures (OSCControl& c) : controller (c)
{
}

LiveFigures::~LiveFigures()
{
    stop();
}

void LiveFigures::start()
{
    if (running)
        return;

    running = true;
    auto& bridge = controller.getBridge();
    bridge.setStatisticsEnabled (true);
    // The result is dropped on purpose: taking it ends the interval so far.
    bridge.takeStatistics (0.0);
    clear();
}

void LiveFigures::stop()
{
    if (! running)
        return;

    running = false;
    controller.getBridge().setStatisticsEnabled (false);
}

void LiveFigures::clear()
{
    latencies = {};
    nextLatency = 0;
    lastSent.clear();
}

void LiveFigures::step (double seconds)
{
    auto& bridge = controller.getBridge();
    // Taken before the early returns, so that a step showing nothing does not leave its counts to
    // the next interval.
    const auto all = bridge.takeStatistics (seconds);
    const auto& shown = controller.getShownTracker();

    if (shown != serial)
    {
        serial = shown;
        clear();
    }

    lines = {};

    if (controller.getSelectedIndex() < 0)
    {
        lines[0] = "Disabled: nothing is sent";
        return;
    }

    const auto figures = std::find_if (all.begin(), all.end(), [&] (const TrackerFigures& f) { return f.serial == serial; });
    if (serial.isEmpty() || figures == all.end())
    {
        lines[0] = "no tracker";
        return;
    }

    // Overwrites the oldest step. An idle step is stored too, so old latencies age out while no
    // samples come.
    latencies[(size_t) nextLatency] = figures->latency;
    nextLatency = (nextLatency + 1) % latencySteps;

    if (figures->samplesPerSecond <= 0.0)
    {
        // What was sent before the tracker stopped is no longer what goes out.
        lines[0] = "no samples";
        lastSent.clear();
        return;
    }

    bridge.takeLastSent (serial, lastSent);

    int line = 0;
    lines[(size_t) line++] = "in " + juce::String (figures->samplesPerSecond, 1) + " samples/s";

    // One line stays free for the latency: of seven destinations, five are listed.
    for (const auto& d : figures->destinations)
        if (line < numLines - 1)
            lines[(size_t) line++] = "out " + d.text + ": " + juce::String (d.datagramsPerSecond, 1) + "/s";

    LatencyHistogram::Counts window {};
    std::uint64_t measured = 0;
    for (const auto& counts : latencies)
        for (size_t i = 0; i < window.size(); ++i)
        {
            window[i] += counts[i];
            measured += counts[i];
        }

    if (measured == 0)
        lines[(size_t) line++] = "latency: none measured";
    else
        lines[(size_t) line++] = "latency p50 " + juce::String (LatencyHistogram::quantile (window, 0.50) / 1.0e6, 2)
                               + ", p99 " + juce::String (LatencyHistogram::quantile (window, 0.99) / 1.0e6, 2) + " ms";

    // The messages as many as fit; the last line counts those left out.
    const auto room = (size_t) (numLines - line);
    for (size_t i = 0; i < lastSent.size() && line < numLines; ++i)
    {
        // With three lines left and five messages, two are written out and the third line says
        // "and 3 more"; with exactly three messages, the last is written itself.
        const auto left = lastSent.size() - i;
        lines[(size_t) line++] = (i == 0 ? "sent " : "")
                               + (left > 1 && i + 1 == room ? "and " + juce::String ((int) left) + " more"
                                                            : messageText (lastSent[i]));
    }
}

// A datagram that does not parse as a message gives "?"; an argument of another type than the
// three below shows only its tag.
juce::String LiveFigures::messageText (const std::vector<std::uint8_t>& datagram)
{
    OSCPacket::Message message;
    if (OSCPacket::parse (datagram.data(), datagram.size(), message, Profile::maxParameters) != OSCPacket::Kind::message)
        return "?";

    auto text = message.address;
    for (const auto& a : message.arguments)
    {
        text << " ";
        switch (a.type)
        {
            case 'f':   text << juce::String (a.floatValue, 2); break;
            case 'i':   text << juce::String (a.intValue); break;
            case 's':   text << "\"" << a.text << "\""; break;
            default:    text << a.type; break;
        }
    }

    return text;
}
