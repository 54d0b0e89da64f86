#pragma once

#include "BasePanel.h"

#include <mutex>
#include <optional>

namespace ConfigPanel
{
// "Head Tracker Settings": the settings that live in the focused tracker itself (cable side,
// compass and its calibration, slow central pull and its speed, shake to zero, travel mode).
// The panel keeps a copy of the tracker's record, sets its controls from the copy on a short
// timer, and turns every click into a tracker command.
//
// Message thread, except showReport() and travelModeChanged(), which the MIDI input thread calls
// with a record a report has just updated.
class TrackerPanel : public BasePanel
{
public:
    // Toggle numbers.
    enum Toggle
    {
        cableLeftToggle = 0,
        cableRightToggle = 1,
        compassToggle = 2,
        pullToggle = 3,
        shakeToggle = 4,
        travelOffToggle = 5,
        travelSlowToggle = 6,
        travelFastToggle = 7
    };

    static constexpr int calibrateButton = 0;
    static constexpr int statusLabel = 2;
    static constexpr int pullSpeedSlider = 0;

    static constexpr int height = 481;

    static constexpr int refreshTimer = 1;
    static constexpr int refreshDelayMs = 17;

    // Registers with the connection as a property listener; the connection must outlive the
    // panel.
    explicit TrackerPanel (Midi::TrackerConnection& connection);

    void controlButtonClicked (bool isTextButton, int index, bool toggleState) override;
    void controlSliderChanged (int index, int value, DataSlider&) override;
    void deviceSelected (const Midi::DeviceView* device, const Tracker* tracker) override;
    void setControlsEnabled (bool enabled) override;
    void timerCallback (int timerId) override;

    // Any thread: a report changed this record. When it is the one shown, its copy is taken and
    // the status and calibrate button are brought up to date on the next tick.
    void showReport (const Tracker& tracker);

    // MIDI input thread (or the message thread, for a remote command): as showReport, and the
    // toggles and the slider are set again from the copy too.
    void travelModeChanged (const Tracker& tracker) override;

    // What the refresh timer runs: the controls set from the copy, sending nothing.
    void refreshControls();

    // The record as last copied.
    Tracker getShownTracker() const;

    // The status line for a compass state; null for a value outside the list, which leaves the
    // line as it is.
    static const char* compassStatusText (CompassState state) noexcept;

private:
    // Takes the record when it is the one shown; true when it was.
    bool copyIfShown (const Tracker& tracker, bool settingsChanged);
    juce::String shownKey() const;

    Midi::TrackerConnection& connection;

    // The copy is written on the MIDI input thread and read on the message thread: both only
    // under this lock, which is held for the copy alone.
    mutable std::mutex shownLock;
    std::optional<Tracker> shownTracker;
    bool controlsUpToDate = true;

    JUCE_DECLARE_NON_COPYABLE (TrackerPanel)
};
}
