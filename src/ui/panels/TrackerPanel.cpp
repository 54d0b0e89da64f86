/*
 * Keeps a copy of the focused tracker's record and moves it in two directions. Reports and
 * selections write the copy and start a timer, whose tick sets the controls on the message thread;
 * clicks and slider moves go out as commands on the connection, addressed by the copied record's
 * name. The copy and the controlsUpToDate flag are shared between two threads and guarded by
 * shownLock, which is released before a control is touched.
 */
#include "TrackerPanel.h"

#include <cstring>

namespace ConfigPanel
{
namespace
{
constexpr int chiralityGroup = 1;
constexpr int travelGroup = 3;
constexpr int plainToggle = -1;

using Lock = std::lock_guard<std::mutex>;
}

TrackerPanel::TrackerPanel (Midi::TrackerConnection& c)
    : BasePanel ("Head Tracker Settings"),
      connection (c)
{
    // Filled before the panel registers as a listener: a callback may follow at once, and
    // copyIfShown() dereferences the optional without a check. Nothing empties it later, so the
    // other readers need no check either.
    shownTracker.emplace (juce::String());
    connection.addPropertyListener (this);

    auto at = firstControlWithTitle;
    addLabel (at, "Chirality", Heading);
    addToggle (at, "Cable on left", chiralityGroup);
    addToggle (at, "Cable on right", chiralityGroup);

    addLabel (at, "Compass", Heading);
    addToggle (at, "Use the compass", plainToggle);
    at.y += 1;
    // Taken before the button moves `at` on, so the status text is placed relative to the button's
    // own position and does not push the column below it down.
    auto statusAt = at + juce::Point<int> (124, 24);
    addTextButton (at, "Calibrate compass", 172);
    addLabel (statusAt, {}, Body);
    // Made without text, so it is widened to the panel's right edge for the texts
    // refreshControls() sets later.
    getLabel (statusLabel)->setSize (width - getLabel (statusLabel)->getX(), getLabel (statusLabel)->getHeight());

    at.y += 10;
    addLabel (at, "Correction without compass", Heading);
    addToggle (at, "Slow central pull", plainToggle);
    at += { 6, -2 };
    addLabel (at, "Pull speed (degrees per second)", FieldName);
    at.x -= 6;
    addSlider (at, 0.05f, "%1.2f");

    addLabel (at, "Gestures", Heading);
    addToggle (at, "Shake head to zero", plainToggle);

    addLabel (at, "Travel mode (not preserved)", Heading);
    addToggle (at, "Off", travelGroup);
    addToggle (at, "Slow correction", travelGroup);
    addToggle (at, "Fast correction", travelGroup);

    // Debug builds stop here when the layout above no longer adds up to `height`; adding or moving
    // a control means changing that constant too.
    jassert (at.y + 2 == height);
    setSize (width, height);
    applyColours();
    setControlsEnabled (false);

    // Made now, so that starting it from the MIDI input thread never allocates.
    startTimer (refreshTimer, refreshDelayMs);
    stopTimer (refreshTimer);
}

//==============================================================================
void TrackerPanel::controlButtonClicked (bool isTextButton, int index, bool on)
{
    // An empty key would reach every tracker.
    const auto key = shownKey();
    if (key.isEmpty())
        return;

    if (isTextButton)
    {
        if (index == calibrateButton)
            connection.calibrateCompass (key);
        return;
    }

    const auto toggleOn = [this] (int toggle) { return getToggle (toggle)->getToggleState(); };

    switch (index)
    {
        case cableLeftToggle:
        case cableRightToggle:
            // The toggle the group turns off says nothing.
            if (on)
                connection.setCableOnRight (key, index == cableRightToggle);
            break;

        // One command carries both the compass and the central pull, so a click on either toggle
        // sends the other's present state along with it.
        case compassToggle:     connection.setCompass (key, on, toggleOn (pullToggle)); break;
        case pullToggle:        connection.setCompass (key, toggleOn (compassToggle), on); break;

        case shakeToggle:       connection.setShakeToZero (key, on); break;

        case travelOffToggle:
        case travelSlowToggle:
        case travelFastToggle:
            // The cast needs TravelMode's values to run from 0 in the order of the toggles: the
            // fast toggle gives 7 - 5 = 2. Reordering either list breaks it.
            if (on)
                connection.setTravelMode (key, (TravelMode) (index - travelOffToggle));
            break;

        default:
            break;
    }
}

void TrackerPanel::controlSliderChanged (int index, int value, DataSlider&)
{
    const auto key = shownKey();
    if (index == pullSpeedSlider && key.isNotEmpty())
        connection.setPullSpeed (key, value);
}

void TrackerPanel::deviceSelected (const Midi::DeviceView* device, const Tracker* tracker)
{
    // An unusable selection leaves the earlier copy in place and relies on the disabled controls:
    // refreshControls() then returns before it sets anything.
    const bool usable = device != nullptr && device->connected && ! device->isBootloader && tracker != nullptr;

    if (usable)
    {
        const Lock l (shownLock);
        shownTracker.emplace (*tracker);
    }

    setControlsEnabled (usable);

    {
        const Lock l (shownLock);
        controlsUpToDate = false;
    }

    startTimer (refreshTimer, refreshDelayMs);
}

void TrackerPanel::setControlsEnabled (bool enabled)
{
    BasePanel::setControlsEnabled (enabled);

    // refreshControls() does nothing while the controls are disabled, so the last tracker's status
    // would otherwise stay on display.
    if (! enabled)
        getLabel (statusLabel)->setText ({}, juce::dontSendNotification);
}

//==============================================================================
bool TrackerPanel::copyIfShown (const Tracker& tracker, bool settingsChanged)
{
    // The names are compared and the record replaced under one lock. Otherwise deviceSelected()
    // could switch trackers in between, and a report from the earlier one would overwrite the new
    // copy.
    const Lock l (shownLock);

    if (std::strcmp (tracker.name, shownTracker->name) != 0)
        return false;

    shownTracker.emplace (tracker);
    // Lowered but not raised here: a plain report that arrives before the tick must not cancel the
    // refresh a settings change asked for.
    if (settingsChanged)
        controlsUpToDate = false;
    return true;
}

void TrackerPanel::showReport (const Tracker& tracker)
{
    if (copyIfShown (tracker, false))
        startTimer (refreshTimer, refreshDelayMs);
}

void TrackerPanel::travelModeChanged (const Tracker& tracker)
{
    if (copyIfShown (tracker, true))
        startTimer (refreshTimer, refreshDelayMs);
}

void TrackerPanel::timerCallback (int timerId)
{
    if (timerId == refreshTimer)
        refreshControls();
    else
        BasePanel::timerCallback (timerId);
}

void TrackerPanel::refreshControls()
{
    // Stopped before the copy is read. A report arriving later starts the timer again and gets its
    // own tick; stopping at the end could cancel that start and leave the report unshown.
    stopTimer (refreshTimer);

    if (! areControlsEnabled())
        return;

    std::optional<Tracker> shown;
    bool upToDate;
    {
        const Lock l (shownLock);
        shown.emplace (*shownTracker);
        upToDate = controlsUpToDate;
        // Raised under the same lock as the copy is taken, so a settings change that comes just
        // afterwards lowers it again and is not lost.
        controlsUpToDate = true;
    }

    if (! upToDate)
    {
        // Without a notification, since a click handler run from here would send the tracker's own
        // settings back to it as commands.
        const auto set = [this] (int toggle, bool on) { getToggle (toggle)->setToggleState (on, juce::dontSendNotification); };
        const auto mode = shown->travelMode.load();

        set (cableLeftToggle, ! shown->cableOnRight);
        set (cableRightToggle, shown->cableOnRight);
        set (compassToggle, shown->compassOn);
        set (pullToggle, shown->centralPullOn);
        set (shakeToggle, shown->shakeToZero);
        set (travelOffToggle, mode == TravelMode::Off);
        set (travelSlowToggle, mode == TravelMode::Slow);
        set (travelFastToggle, mode == TravelMode::Fast);
        getSlider (pullSpeedSlider)->setValue (shown->pullSpeed);
    }

    const auto state = shown->compassState.load();
    if (const auto* text = compassStatusText (state))
        getLabel (statusLabel)->setText (text, juce::dontSendNotification);

    // Runs on ticks without a settings change too, so the button comes back as soon as a report
    // shows any state other than calibrating.
    getTextButton (calibrateButton)->setEnabled (state != CompassState::Calibrating);
}

Tracker TrackerPanel::getShownTracker() const
{
    const Lock l (shownLock);
    return Tracker (*shownTracker);
}

juce::String TrackerPanel::shownKey() const
{
    const Lock l (shownLock);
    return shownTracker->getName();
}

const char* TrackerPanel::compassStatusText (CompassState state) noexcept
{
    switch (state)
    {
        case CompassState::Off:         return "[ OFF ]";
        case CompassState::Calibrating: return "CALIBRATING";
        case CompassState::Succeeded:   return "SUCCEEDED";
        case CompassState::Failed:      return "FAILED";
        case CompassState::GoodData:    return "GOOD DATA";
        case CompassState::BadData:     return "BAD DATA";
        default:                        return nullptr;
    }
}
}
