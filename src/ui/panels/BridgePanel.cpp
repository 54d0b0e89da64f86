/*
 * Shows the OSC bridge's state and turns clicks into preferences or bridge calls. Rate and profile
 * are stored as preferences, while teaching, reloading and the shown tracker go straight to the
 * controller. The constructor lays out the controls, fills them from the controller and only then
 * starts to listen. The live figures have a timer of their own, which showingChanged starts and
 * stops.
 */
#include "BridgePanel.h"

#include <osc/Profile.h>
#include <platform/DesktopOpener.h>
#include <settings/Preferences.h>

namespace ConfigPanel
{
namespace
{
constexpr int rateGroup = 1;
}

BridgePanel::BridgePanel (OSCControl& c, Preferences& p, DesktopOpener& o)
    : BasePanel ("OSC Bridge Settings"),
      controller (c),
      preferences (p),
      opener (o)
{
    // The order of creation fixes the numbers by which the code below finds toggles, buttons and
    // labels, so a new control must fit the constants.
    auto at = firstControlWithTitle;
    addLabel (at, "Tracking rate", Heading);
    for (const auto* rate : { "25Hz", "50Hz", "100Hz" })
        addToggle (at, rate, rateGroup);

    addLabel (at, "Profile", Heading);
    addComboBox (at, {});

    // The three status lines sit close together, a little indented.
    at.x += 8;
    addLabel (at, {}, Body);
    at.y -= 5;
    addLabel (at, {}, Body);
    at.y -= 3;
    addLabel (at, {}, Body);

    at = { firstControlWithTitle.x, at.y + 6 };
    // Taken before the button moves the cursor down, so the status shares its row: the button
    // covers x 32 to 88 and the label starts at 94.
    auto teachStatusAt = at + juce::Point<int> (90, 2);
    addTextButton (at, "Teach", 56);
    addLabel (teachStatusAt, {}, Body);

    // The same trick puts two buttons side by side: Refresh covers x 32 to 100, and Show file
    // starts at 116.
    auto showFileAt = at + juce::Point<int> (84, 0);
    addTextButton (at, "Refresh", 68);
    addTextButton (showFileAt, "Show file", 80);

    addLabel (at, "Live figures", Heading);
    at.x += 8;
    for (int i = 0; i < LiveFigures::numLines; ++i)
    {
        addLabel (at, {}, Body);
        at.y -= 5;
    }
    at.x = firstControlWithTitle.x;

    // Labels right of the left edge would reach past the panel.
    for (int line = addressLine; line < firstFiguresLine + LiveFigures::numLines; ++line)
        if (line != figuresHeading)
            getLabel (line)->setSize (width - getLabel (line)->getX(), getLabel (line)->getHeight());

    setSize (width, at.y + 10);
    // Each figures line adds 22 to the height, so a change to numLines must be matched in the
    // height constant.
    jassert (getHeight() == height);

    // The rate choice serves directly as a toggle number, so it must be 0 to 2. Without a
    // notification, showing it does not configure the trackers.
    getToggle (controller.getRateChoice())->setToggleState (true, juce::dontSendNotification);
    fillChooser();
    storeProfile();
    showStatus();
    applyColours();

    // Comes last, so that the bridge's calls find every control in place.
    controller.addListener (this);
}

BridgePanel::~BridgePanel()
{
    controller.removeListener (this);
}

//==============================================================================
void BridgePanel::controlButtonClicked (bool isTextButton, int index, bool on)
{
    if (! isTextButton)
    {
        // The button already on sends the configuration again all the same; the choice is
        // stored either way.
        if (! on)
            controller.configureAllTrackers();

        // The rates are the panel's only toggles, so the number is the choice itself: 0 for 25Hz,
        // 1 for 50Hz, 2 for 100Hz.
        preferences.setRateChoice (index);
        return;
    }

    switch (index)
    {
        case teachButton:       controller.advanceTeach(); break;
        case refreshButton:     refresh(); break;
        case showFileButton:    showProfileFile(); break;
        default:                break;
    }
}

void BridgePanel::controlComboChanged (int, int item)
{
    // Item 0 is "Disabled". The chooser then shows what the bridge selected by that name.
    preferences.setProfileName (getChooser().getItemText (item));
    // Set without a notification, or the correction would come back to this hook as a new choice.
    getChooser().setSelectedItemIndex (controller.getSelectedIndex() + 1, juce::dontSendNotification);
}

void BridgePanel::deviceSelected (const Midi::DeviceView* device, const Tracker* tracker)
{
    // The device's key comes first, the tracker's name stands in when there is no device, and with
    // neither the string is empty.
    controller.setShownTracker (device != nullptr ? device->key
                              : tracker != nullptr ? tracker->getName()
                              : juce::String());
}

// The window may be narrower than the panel: the figures are squeezed to what shows rather than
// cut off.
void BridgePanel::fitFigures()
{
    // Without a parent the full panel width counts. In a parent 200 wide, a label at x 12 becomes
    // 188 wide.
    const auto shown = getParentComponent() != nullptr ? juce::jmin (width, getParentWidth()) : width;
    for (int i = 0; i < LiveFigures::numLines; ++i)
    {
        auto* label = getLabel (firstFiguresLine + i);
        label->setSize (shown - label->getX(), label->getHeight());
    }
}

void BridgePanel::timerCallback (int timerId)
{
    // The base class runs the deferred repaint on its own timer, which would never be stopped if
    // its ticks were not passed on.
    if (timerId != figuresTimer)
        return BasePanel::timerCallback (timerId);

    const auto now = juce::Time::getMillisecondCounterHiRes();
    // Uses the time really elapsed, as timer ticks can come late: 250 ms since the last tick is
    // passed on as 0.25 seconds.
    refreshFigures ((now - lastFiguresTick) / 1000.0);
    lastFiguresTick = now;
}

//==============================================================================
void BridgePanel::showingChanged (bool isShowingNow)
{
    // Repeated reports of the same state change nothing, so they neither restart the figures nor
    // shift the time of the last tick.
    if (isShowingNow == figures.isRunning())
        return;

    if (isShowingNow)
    {
        figures.start();
        // Reset on each start, so that the first step does not count the time the panel was
        // hidden.
        lastFiguresTick = juce::Time::getMillisecondCounterHiRes();
        startTimer (figuresTimer, figuresIntervalMs);
    }
    else
    {
        stopTimer (figuresTimer);
        figures.stop();
    }
}

void BridgePanel::refreshFigures (double seconds)
{
    figures.step (seconds);

    const auto& lines = figures.getLines();
    for (int i = 0; i < LiveFigures::numLines; ++i)
        getLabel (firstFiguresLine + i)->setText (lines[(size_t) i], juce::dontSendNotification);
}

//==============================================================================
void BridgePanel::refresh()
{
    // The reload must come first, as the chooser and the stored name are both taken from what the
    // controller holds afterwards.
    controller.reload();
    fillChooser();
    storeProfile();
}

void BridgePanel::showProfileFile()
{
    const auto file = controller.getProfileFile();
    if (! opener.showFile (file))
        showUnopened ("No program was found to show the profile file (xdg-open, from the package "
                      "xdg-utils). It is here:", file.getFullPathName());
}

void BridgePanel::fillChooser()
{
    auto& chooser = getChooser();
    chooser.clear (juce::dontSendNotification);
    chooser.addItemList (controller.getChooserNames(), 1);
    // The chooser has "Disabled" ahead of the profiles, so profile 2 is item 3, and -1, for no
    // profile, becomes item 0.
    chooser.setSelectedItemIndex (controller.getSelectedIndex() + 1, juce::dontSendNotification);
}

void BridgePanel::showStatus()
{
    using Status = OSCControl::StatusLine;
    getLabel (addressLine)->setText (controller.getStatus (Status::address), juce::dontSendNotification);
    getLabel (sendingLine)->setText (controller.getStatus (Status::sending), juce::dontSendNotification);
    getLabel (listeningLine)->setText (controller.getStatus (Status::listening), juce::dontSendNotification);
    getLabel (teachLine)->setText (controller.getStatus (Status::teach), juce::dontSendNotification);
    // The button follows the bridge along with the text, so it changes only when the status is
    // shown anew.
    getTextButton (teachButton)->setEnabled (controller.isTeachAvailable());
}

// The choice as the chooser shows it, so that a profile gone from the file is stored as
// "Disabled".
void BridgePanel::storeProfile()
{
    preferences.setProfileName (controller.getSelectedIndex() >= 0 ? controller.getSelectedName() : juce::String());
}
}
