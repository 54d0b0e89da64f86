#pragma once

#include "settings/Preferences.h"
#include "upgrade/UpgradeOfferFlow.h"

class TrackerSession;

// What the user's stored choices do to a tracker session, in one place for every program that
// holds one: trackers found while "Start disconnected" is on are held disconnected, optional
// upgrades are offered unless they are ignored, and the OSC side sends at the stored rate with
// the stored profile. The other way, "Ignore" on an upgrade offer is stored as a choice, and
// the window's close button does what the stored choice says.
//
// A session follows the choices once it is asked to (the window's does, from its start);
// vantorel-bridge takes the rate and profile once, with its command line over them, and never
// writes the settings file.
//
// Message thread only.
class PreferenceRules : private Preferences::Listener,
                        private Midi::UpgradeOfferFlow::Listener
{
public:
    // The session must outlive this object.
    explicit PreferenceRules (TrackerSession& session);
    ~PreferenceRules() override;

    // Carries out the choices that are not taken at start (holding new trackers, ignoring
    // upgrades) as they are now, then every choice as it changes. Once is enough.
    void follow();
    bool isFollowing() const noexcept           { return following; }

    // What the window's close button does.
    enum class CloseAction
    {
        quit,
        hideToTray,
        minimise        // where no tray shows the icon, a hidden window would have no way back
    };

    CloseAction closeButtonAction (bool trayShown) const;

private:
    // Preferences::Listener.
    void preferenceChanged (Preferences::Choice) override;

    // Midi::UpgradeOfferFlow::Listener.
    void upgradeUpdatesIgnored() override;

    void selectStoredProfile();

    TrackerSession& session;
    Preferences& preferences;
    bool following = false;

    JUCE_DECLARE_NON_COPYABLE (PreferenceRules)
};
