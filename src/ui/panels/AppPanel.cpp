/*
 * Shows stored preferences as toggles and writes clicks back to them. The preferences are the only
 * state: a click is stored first, then showChoices reads everything back and sets the toggles. A
 * preference changed elsewhere is shown the same way.
 */
#include "AppPanel.h"

namespace ConfigPanel
{
namespace
{
// The quit pair keeps itself exclusive (group 0); the view pair is JUCE's radio group 1.
constexpr int selfKeptPair = 0;
constexpr int radioPair = 1;
constexpr int plainToggle = -1;

juce::String minimiseText (bool toTray)
{
    return juce::String ("Minimize to ") + (toTray ? "system tray" : "taskbar");
}
}

AppPanel::AppPanel (Preferences& p)
    : BasePanel ("App Settings"),
      preferences (p)
{
    // The toggles must be added in the order of the Toggle enum, as clicks and showChoices find
    // them by creation number.
    auto at = firstControlWithTitle;

    addLabel (at, "When window is closed", Heading);
    addToggle (at, "Quit Vantorel", selfKeptPair);
    addToggle (at, minimiseText (true), selfKeptPair);
    at.y += 2;

    addLabel (at, "Connecting head trackers", Heading);
    addToggle (at, "Start disconnected", plainToggle);
    at.y += 2;

    addLabel (at, "Appearance", Heading);
    addToggle (at, "Draw head from behind", radioPair);
    addToggle (at, "Draw head from above", radioPair);
    at.y += 6;
    addToggle (at, "Dark mode", plainToggle);
    at.y += 2;

    addLabel (at, "Firmware", Heading);
    addToggle (at, "Ignore firmware updates", plainToggle);

    // Each heading moves the cursor by 31 and each toggle by 26; with the gaps it goes from 22 to
    // 340, which gives the 342 of the height constant.
    setSize (width, at.y + 2);

    showChoices();
    applyColours();
    preferences.addListener (this);
}

AppPanel::~AppPanel()
{
    preferences.removeListener (this);
}

void AppPanel::showChoices()
{
    const bool quit = preferences.getQuitOnClose();
    const bool planView = preferences.getPlanView();

    // Each pair shows one boolean from both sides, so exactly one of its toggles is ticked.
    setToggle (quitToggle, quit);
    setToggle (minimiseToggle, ! quit);
    setToggle (startDisconnectedToggle, preferences.getStartDisconnected());
    setToggle (fromBehindToggle, ! planView);
    setToggle (fromAboveToggle, planView);
    setToggle (darkModeToggle, preferences.getDarkMode());
    setToggle (ignoreUpdatesToggle, preferences.getIgnoreUpgrade());
}

void AppPanel::setCloseHidesToTray (bool toTray)
{
    if (auto* toggle = getToggle (minimiseToggle))
        toggle->setButtonText (minimiseText (toTray));
}

//==============================================================================
void AppPanel::controlButtonClicked (bool isTextButton, int index, bool on)
{
    if (isTextButton)
        return;

    // Clicking the choice of a pair already made unticks it for a moment; it is stored again
    // as it was, and showing the choices ticks it again, so a pair can never be emptied.
    switch (index)
    {
        case quitToggle:                preferences.setQuitOnClose (on || preferences.getQuitOnClose()); break;
        // Ticking stores false whatever was there; unticking keeps the stored value, since ! false
        // && stored is just stored.
        case minimiseToggle:            preferences.setQuitOnClose (! on && preferences.getQuitOnClose()); break;
        case startDisconnectedToggle:   preferences.setStartDisconnected (on); break;
        case fromBehindToggle:          preferences.setPlanView (! on && preferences.getPlanView()); break;
        case fromAboveToggle:           preferences.setPlanView (on || preferences.getPlanView()); break;
        case darkModeToggle:            preferences.setDarkMode (on); break;
        case ignoreUpdatesToggle:       preferences.setIgnoreUpgrade (on); break;
        default:                        return;
    }

    // Needed even when the stored value stays the same, because the click has already altered the
    // toggle on screen.
    showChoices();
}

//==============================================================================
void AppPanel::setToggle (int index, bool on)
{
    // Without a notification the change does not come back as a click and store preferences again.
    if (auto* toggle = getToggle (index))
        toggle->setToggleState (on, juce::dontSendNotification);
}
}
