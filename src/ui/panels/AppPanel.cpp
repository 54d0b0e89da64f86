#include "AppPanel.h"

#include <settings/AppSettings.h>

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

AppPanel::AppPanel (Listener* l, FirmwareListener* firmware, AppSettings& s)
    : BasePanel ("App Settings"),
      listener (l),
      firmwareListener (firmware),
      settings (s)
{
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

    setSize (width, at.y + 2);

    loadSettings();
    applyColours();
}

void AppPanel::loadSettings()
{
    quitOnClose = settings.quitOnClose();
    startDisconnected = settings.startDisconnected();
    planView = settings.planView();
    darkMode = ! settings.lightMode();
    ignoreUpgrade = settings.ignoreUpgrade();

    setToggle (quitToggle, quitOnClose);
    setToggle (minimiseToggle, ! quitOnClose);
    setToggle (startDisconnectedToggle, startDisconnected);
    setToggle (fromBehindToggle, ! planView);
    setToggle (fromAboveToggle, planView);
    setToggle (darkModeToggle, darkMode);
    setToggle (ignoreUpdatesToggle, ignoreUpgrade);

    // Only what differs from the defaults the rest of the program starts with.
    if (listener != nullptr)
    {
        if (quitOnClose)        listener->quitOnCloseChanged (true);
        if (startDisconnected)  listener->startDisconnectedChanged (true);
        if (planView)           listener->planViewChanged (true);
        if (! darkMode)         listener->darkModeChanged (false);
    }

    if (ignoreUpgrade && firmwareListener != nullptr)
        firmwareListener->firmwareOptionChanged (FirmwareOption::IgnoreUpdates, true);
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

    switch (index)
    {
        case quitToggle:
            if (on)
                quitOnClose = true;
            quitChoiceMade();
            break;

        case minimiseToggle:
            if (on)
                quitOnClose = false;
            quitChoiceMade();
            break;

        case startDisconnectedToggle:
            startDisconnected = on;
            if (listener != nullptr)
                listener->startDisconnectedChanged (on);
            settings.setInt (AppSettings::startDisconnectedKey, on ? 1 : 0);
            setToggle (startDisconnectedToggle, startDisconnected);
            break;

        case fromBehindToggle:
            if (on)
                planView = false;
            viewChoiceMade();
            break;

        case fromAboveToggle:
            if (on)
                planView = true;
            viewChoiceMade();
            break;

        case darkModeToggle:
            darkMode = on;
            if (listener != nullptr)
                listener->darkModeChanged (on);
            settings.setInt (AppSettings::lightModeKey, on ? 0 : 1);
            break;

        case ignoreUpdatesToggle:
            ignoreUpgrade = on;
            if (firmwareListener != nullptr)
                firmwareListener->firmwareOptionChanged (FirmwareOption::IgnoreUpdates, on);
            settings.setInt (AppSettings::ignoreUpgradeKey, on ? AppSettings::ignoreUpgradeValue : 0);
            break;

        default:
            break;
    }
}

// Clicking the choice already made unticks it for a moment; setting both toggles from the
// member ticks it again, so the pair can never be emptied.
void AppPanel::quitChoiceMade()
{
    if (listener != nullptr)
        listener->quitOnCloseChanged (quitOnClose);
    settings.setInt (AppSettings::quitOnCloseKey, quitOnClose ? 1 : 0);
    setToggle (quitToggle, quitOnClose);
    setToggle (minimiseToggle, ! quitOnClose);
}

void AppPanel::viewChoiceMade()
{
    if (listener != nullptr)
        listener->planViewChanged (planView);
    settings.setInt (AppSettings::planViewKey, planView ? 1 : 0);
    setToggle (fromBehindToggle, ! planView);
    setToggle (fromAboveToggle, planView);
}

void AppPanel::firmwareOptionChanged (FirmwareOption option, bool value)
{
    if (option != FirmwareOption::IgnoreUpdates || value == ignoreUpgrade)
        return;

    ignoreUpgrade = value;
    setToggle (ignoreUpdatesToggle, value);
    settings.setInt (AppSettings::ignoreUpgradeKey, value ? AppSettings::ignoreUpgradeValue : 0);
}

//==============================================================================
void AppPanel::setToggle (int index, bool on)
{
    if (auto* toggle = getToggle (index))
        toggle->setToggleState (on, juce::dontSendNotification);
}
}
