#pragma once

#include "BasePanel.h"
#include "RawDataGraph.h"

#include <upgrade/UpgradeOfferFlow.h>

#include <atomic>

namespace ConfigPanel
{
// "Troubleshooting": gyroscope calibration, a forced firmware reinstall and a restart into the
// bootloader (a settings wipe when the selected device is a bootloader) for the device selected
// in the main view, and that tracker's raw sensors as six live bar graphs.
//
// Message thread, except addRawSample() and calibrationFinished(), which the MIDI input thread
// calls.
class TroubleshootingPanel : public BasePanel,
                             private Midi::UpgradeOfferFlow::Listener
{
public:
    // Text button numbers.
    enum Button
    {
        calibrateGyroButton = 0,
        reinstallButton = 1,
        bootloaderButton = 2
    };

    static constexpr int height = 498;

    static constexpr int graphTimer = 1;
    static constexpr int calibrationTimer = 2;
    static constexpr int graphIntervalMs = 33;

    // Where the graphs go, by sensor number: columns at x = 10, 88, 166, accelerometers above.
    static constexpr int graphX[] { 10, 10, 88, 88, 166, 166 };
    static constexpr int graphRowOffset = 80;

    // The connection, which carries out the utilities, and the upgrade offer, which keeps the
    // reinstall request, must outlive the panel.
    TroubleshootingPanel (Midi::TrackerConnection& connection, Midi::UpgradeOfferFlow& upgradeOffer);
    ~TroubleshootingPanel() override;

    void controlButtonClicked (bool isTextButton, int index, bool toggleState) override;
    void deviceSelected (const Midi::DeviceView* device, const Tracker* tracker) override;
    void timerCallback (int timerId) override;
    void paint (juce::Graphics&) override;

    // After the panel was shown or hidden, or its window was: the controls are enabled when the
    // panel is the open one on screen and a device is selected, and the graphs start or stop.
    void panelChanged (bool isShownPanel);

    // Whether the selected tracker's raw data is on display: shown, with a tracker that is not
    // a bootloader.
    bool showsRawData() const noexcept              { return graphsLive.load (std::memory_order_relaxed); }

    const juce::String& getSelectedKey() const noexcept     { return selectedKey; }
    bool isBootloaderSelected() const noexcept      { return bootloaderSelected; }
    bool isReinstallRequested() const noexcept      { return upgradeOffer.getPolicy().reinstallRequested; }

    //==============================================================================
    // MIDI input thread: one raw sample of the selected tracker, as decoded (each value in
    // -1 ... +1). Scaled for its graph and stored; nothing happens while the graphs are not
    // live or for a sensor number outside 0 to 5. Never allocates or blocks.
    void addRawSample (int sensor, float x, float y, float z) noexcept;

    // MIDI input thread: the selected tracker finished its gyroscope calibration; the button
    // comes back on the next tick.
    void calibrationFinished();

    // What the 33 ms graph timer runs: one repaint when samples arrived or the graphs were
    // just cleared.
    void graphTick();

    const RawDataGraph& getGraph (int sensor) const noexcept    { return graphs[(size_t) sensor]; }
    int getGraphsTop() const noexcept               { return graphsTop; }

    // The part of the panel the graphs draw in: all that their ticks repaint.
    juce::Rectangle<int> getGraphArea() const noexcept  { return { 0, graphsTop, width, height - graphsTop }; }

private:
    void addUtility (juce::Point<int>& at, const char* button, const char* line1, const char* line2);
    void refreshControls (bool enabled);

    // The request was made, met or dropped.
    void upgradeReinstallChanged() override;

    Midi::TrackerConnection& connection;
    Midi::UpgradeOfferFlow& upgradeOffer;
    juce::String selectedKey;
    bool bootloaderSelected = false;
    bool shown = false;
    std::atomic<bool> newData { false };
    std::atomic<bool> graphsLive { false };
    bool graphsIdle = false;
    std::array<RawDataGraph, 6> graphs { RawDataGraph ("near accel"), RawDataGraph ("near gyro"),
                                         RawDataGraph ("top accel"), RawDataGraph ("top compass"),
                                         RawDataGraph ("far accel"), RawDataGraph ("far gyro") };
    int graphsTop = 0;

    JUCE_DECLARE_NON_COPYABLE (TroubleshootingPanel)
};
}
