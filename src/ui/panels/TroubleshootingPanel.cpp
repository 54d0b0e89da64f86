/*
 * Ties three utility buttons and six sensor graphs to the selected device. Selection and
 * visibility changes end in refreshControls(), which enables the buttons and starts or clears the
 * graphs. While the graphs are live, addRawSample() stores samples on the MIDI input thread and
 * raises a flag, which the graph timer turns into a repaint on the message thread; atomics carry
 * that exchange without a lock. The reinstall button follows the upgrade offer's request, reported
 * through the listener.
 */
#include "TroubleshootingPanel.h"

namespace ConfigPanel
{
namespace
{
// With the range below, a full bar reaches from 14 to 74 pixels under the graph's top, clear of
// the label and inside the 80 pixel row.
constexpr int barZero = 44;          // the zero line, below the graph's top
constexpr int barRange = 30;         // pixels for a value of 1
// 23 samples take 69 pixels, which leaves a gap of 9 between columns 78 apart.
constexpr int barWidth = 3;
const juce::Colour graphLabelColour { 0xff989898u };
}

TroubleshootingPanel::TroubleshootingPanel (Midi::TrackerConnection& c, Midi::UpgradeOfferFlow& offer)
    : BasePanel ("Troubleshooting"),
      connection (c),
      upgradeOffer (offer)
{
    auto at = firstControlWithTitle;
    addLabel (at, "Utilities", Heading);
    at.y += 4;
    addUtility (at, "Calibrate gyroscopes", "Put the unit down somewhere", "and keep it still.");
    addUtility (at, "Reinstall firmware", "The next connected or selected", "head tracker upgrades itself.");
    addUtility (at, "Bootloader reboot", "You might need this if you", "are experiencing problems.");
    addLabel (at, "Raw Data", Heading);

    graphsTop = at.y + 4;
    // Two graph rows of 80 pixels must end at the bottom edge, so graphsTop has to come out as 498
    // - 160 = 338.
    jassert (graphsTop + 160 == height);
    setSize (width, height);

    applyColours();
    refreshControls (false);

    // Made now, so that starting it from the MIDI input thread never allocates.
    startTimer (calibrationTimer, graphIntervalMs);
    stopTimer (calibrationTimer);

    // Registered last, because the callback reaches for the reinstall button.
    upgradeOffer.addListener (this);
}

TroubleshootingPanel::~TroubleshootingPanel()
{
    // The offer outlives the panel and would go on calling it.
    upgradeOffer.removeListener (this);
}

// One utility: its button, then two lines saying what it does, close together.
void TroubleshootingPanel::addUtility (juce::Point<int>& at, const char* button, const char* line1, const char* line2)
{
    addTextButton (at, button, 180);
    at.y -= 4;
    addLabel (at, line1, Body);
    at.y -= 6;
    addLabel (at, line2, Body);
    at.y += 6;
}

//==============================================================================
void TroubleshootingPanel::controlButtonClicked (bool isTextButton, int index, bool)
{
    if (! isTextButton)
        return;

    switch (index)
    {
        case calibrateGyroButton:
            // Never with an empty key, which would reach every device.
            if (selectedKey.isNotEmpty())
                connection.calibrateGyroscopes (selectedKey);
            getTextButton (calibrateGyroButton)->setEnabled (false);
            break;

        case reinstallButton:
            // The button is not disabled here; upgradeReinstallChanged() does that when the offer
            // reports the request.
            upgradeOffer.setReinstallRequested (true);
            break;

        case bootloaderButton:
            if (bootloaderSelected)
                connection.wipeSettings (selectedKey);
            else
                connection.restartIntoBootloader (selectedKey);
            break;

        default:
            break;
    }
}

void TroubleshootingPanel::deviceSelected (const Midi::DeviceView* device, const Tracker*)
{
    // The old device's graphs are stopped and cleared before the key changes. Going straight from
    // one tracker to another would otherwise keep the old samples, as refreshControls (true)
    // clears nothing.
    if (selectedKey.isNotEmpty())
    {
        refreshControls (false);
        selectedKey = {};
    }

    bootloaderSelected = false;

    if (device != nullptr && device->connected)
    {
        selectedKey = device->key;
        bootloaderSelected = device->isBootloader;
    }

    refreshControls (selectedKey.isNotEmpty());
}

void TroubleshootingPanel::panelChanged (bool isShownPanel)
{
    shown = isShownPanel;
    refreshControls (shown && selectedKey.isNotEmpty());
}

void TroubleshootingPanel::upgradeReinstallChanged()
{
    getTextButton (reinstallButton)->setEnabled (! isReinstallRequested());
}

void TroubleshootingPanel::refreshControls (bool enabled)
{
    setControlsEnabled (enabled);
    // Set after setControlsEnabled(), so that this button follows the pending request and not
    // `enabled`: the request is for the next connected or selected tracker and needs no key.
    getTextButton (reinstallButton)->setEnabled (! isReinstallRequested());
    getTextButton (bootloaderButton)->setButtonText (bootloaderSelected ? "Wipe settings" : "Bootloader reboot");

    if (shown && enabled && ! bootloaderSelected)
    {
        graphsIdle = false;
        graphsLive = true;
        startTimer (graphTimer, graphIntervalMs);
    }
    else
    {
        // Off before clearing: only a sample already past the check can still land, and the
        // next one to show scrolls it away.
        graphsLive = false;
        for (auto& graph : graphs)
            graph.clear();
        // The timer is not stopped here: its next tick sees this flag, repaints the cleared graphs
        // once and then stops itself.
        graphsIdle = true;
    }
}

//==============================================================================
void TroubleshootingPanel::addRawSample (int sensor, float x, float y, float z) noexcept
{
    if (! graphsLive.load (std::memory_order_relaxed) || ! juce::isPositiveAndBelow (sensor, (int) graphs.size()))
        return;

    graphs[(size_t) sensor].add (x, y, z, RawDataGraph::scaleFor (sensor));
    // Raised after the sample is stored. The release pairs with the acquire in graphTick(), so the
    // repaint that follows sees the sample.
    newData.store (true, std::memory_order_release);
}

void TroubleshootingPanel::calibrationFinished()
{
    // Buttons belong to the message thread, so this thread just starts a timer, whose first tick
    // stops it and enables the button.
    startTimer (calibrationTimer, graphIntervalMs);
}

void TroubleshootingPanel::graphTick()
{
    // The exchange stands first so that the flag is taken down on an idle tick too. Samples that
    // arrived since the last tick share one repaint.
    if (newData.exchange (false, std::memory_order_acquire) || graphsIdle)
        repaint (getGraphArea());

    if (graphsIdle)
    {
        graphsIdle = false;
        stopTimer (graphTimer);
    }
}

void TroubleshootingPanel::timerCallback (int timerId)
{
    switch (timerId)
    {
        case graphTimer:
            graphTick();
            break;

        case calibrationTimer:
            stopTimer (calibrationTimer);
            // A closed panel, or one without a tracker, keeps every button off.
            if (areControlsEnabled())
                getTextButton (calibrateGyroButton)->setEnabled (true);
            break;

        default:
            BasePanel::timerCallback (timerId);
            break;
    }
}

//==============================================================================
void TroubleshootingPanel::paint (juce::Graphics& g)
{
    BasePanel::paint (g);

    const juce::Colour traces[] { colourScheme->traceColourX, colourScheme->traceColourY, colourScheme->traceColourZ };
    g.setFont (juce::Font (11.0f));

    for (int sensor = 0; sensor < (int) graphs.size(); ++sensor)
    {
        const auto& graph = graphs[(size_t) sensor];
        const int x = graphX[sensor];
        // Even sensor numbers go in the upper row and odd ones below: sensor 3 is drawn at x 88,
        // 80 pixels under graphsTop.
        const int y = graphsTop + (sensor % 2) * graphRowOffset;

        g.setColour (graphLabelColour);
        g.drawText (graph.label, juce::Rectangle<int> (x, y + 1, 200, 200), juce::Justification::topLeft, true);

        // Read once per graph, so that a sample arriving while it is drawn does not shift the
        // remaining bars.
        const int newest = graph.getWriteIndex();
        const float zero = (float) (y + barZero);

        for (int i = 0; i < RawDataGraph::numSamples; ++i)
        {
            // The slot after the newest holds the oldest sample, so time runs from left to right:
            // with the newest in slot 5, the bars read slots 6 to 22, then 0 to 5.
            const int slot = (newest + 1 + i) % RawDataGraph::numSamples;
            const float left = (float) (x + barWidth * i);

            for (int axis = 0; axis < 3; ++axis)
            {
                // A compass reading of 0.02 is stored as 0.8 and rises 24 pixels above the zero
                // line; a negative value hangs below it, hence the jmin and jmax. The three axes
                // share one column, so a later one covers an earlier one where they overlap.
                const float top = zero - (float) barRange * RawDataGraph::level (graph.get (slot, axis));
                g.setColour (traces[axis]);
                g.fillRect (juce::Rectangle<float>::leftTopRightBottom (left, juce::jmin (top, zero), left + (float) barWidth, juce::jmax (top, zero)));
            }
        }
    }
}
}
