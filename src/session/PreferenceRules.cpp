#include "PreferenceRules.h"

#include "TrackerSession.h"

PreferenceRules::PreferenceRules (TrackerSession& s)
    : session (s),
      preferences (s.getPreferences())
{
}

PreferenceRules::~PreferenceRules()
{
    if (following)
    {
        session.getUpgradeOffer().removeListener (this);
        preferences.removeListener (this);
    }
}

void PreferenceRules::follow()
{
    if (following)
        return;

    following = true;

    using Choice = Preferences::Choice;
    for (auto choice : { Choice::startDisconnected, Choice::ignoreUpgrade })
        preferenceChanged (choice);

    preferences.addListener (this);
    session.getUpgradeOffer().addListener (this);
}

PreferenceRules::CloseAction PreferenceRules::closeButtonAction (bool trayShown) const
{
    if (preferences.getQuitOnClose())
        return CloseAction::quit;

    return trayShown ? CloseAction::hideToTray : CloseAction::minimise;
}

void PreferenceRules::preferenceChanged (Preferences::Choice choice)
{
    switch (choice)
    {
        case Preferences::Choice::startDisconnected:
            // Trackers already connected stay so; only those found from now on are held.
            session.setHoldNewTrackersDisconnected (preferences.getStartDisconnected());
            break;

        case Preferences::Choice::ignoreUpgrade:
            session.getUpgradeOffer().setIgnoreUpdates (preferences.getIgnoreUpgrade());
            break;

        case Preferences::Choice::rate:
            session.getOSCControl().setRateChoice (preferences.getRateChoice());
            break;

        case Preferences::Choice::profile:
            selectStoredProfile();
            break;

        // Read when the close button is pressed, and by the window's appearance.
        case Preferences::Choice::quitOnClose:
        case Preferences::Choice::planView:
        case Preferences::Choice::darkMode:
            break;
    }
}

// By name, as at start; the profile already selected under that name stays, so that choosing
// it again neither resets Teach nor sends the trackers their configuration again.
void PreferenceRules::selectStoredProfile()
{
    auto& controller = session.getOSCControl();
    const auto& name = preferences.getProfileName();
    const auto wanted = name == Preferences::noProfileName ? juce::String() : name;

    if (controller.getSelectedName() == wanted && (wanted.isNotEmpty() || controller.getSelectedIndex() < 0))
        return;

    const int index = wanted.isEmpty() ? -1 : controller.getChooserNames().indexOf (wanted, false, 1) - 1;
    controller.selectProfile (juce::jmax (-1, index), false);
}

void PreferenceRules::upgradeUpdatesIgnored()
{
    preferences.setIgnoreUpgrade (true);
}
