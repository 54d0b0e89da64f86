#pragma once

#include "PreferenceRules.h"

#include "midi/MidiScanner.h"
#include "midi/TrackerConnection.h"
#include "osc/TrackerOSCWiring.h"
#include "platform/MessageLoopTimer.h"
#include "settings/Preferences.h"
#include "upgrade/UpgradeManager.h"
#include "upgrade/UpgradeOfferFlow.h"

#include <functional>

// Everything the program does with head trackers, for the window and the windowless bridge
// alike: the scanner that finds them, the connection that talks to them, the upgrade manager and
// its offer, the OSC bridge with its controller, and the user's stored choices with what they
// do. It is built from what it
// needs from outside (the MIDI ports, how an upgrade waits, the settings folder, the clock), so
// the window, the bridge, the demonstration and the tests each hand it their own.
//
// Message thread, except what the connection and the bridge document for the MIDI input thread.
class TrackerSession : private Midi::MidiScanner::Listener
{
public:
    // Seconds on a steady clock.
    using Clock = std::function<double()>;

    struct Collaborators
    {
        // Must outlive the session.
        Midi::MidiPorts& ports;

        // The folder of the settings file and the profile files.
        juce::File settingsFolder;

        // How the upgrade manager waits for a bootloader; empty to sleep.
        Midi::UpgradeManager::Wait upgradeWait = {};

        // Empty for the system's steady clock.
        Clock clock = {};
    };

    explicit TrackerSession (Collaborators);

    // Stops first, so that nothing from a tracker reaches an object that is going.
    ~TrackerSession() override;

    // The OSC rate (0 = 25 Hz, 1 = 50 Hz, 2 = 100 Hz) and the profile's name ("Disabled" or
    // empty for none) the session starts with.
    struct Choices
    {
        int rateChoice = 0;
        juce::String profileName;
    };

    Choices storedChoices() const   { return { preferences.getRateChoice(), preferences.getProfileName() }; }

    // Loads the profiles and selects the rate and profile, starts listening for remote
    // commands, and scans every scanIntervalMs from then on. The first scan comes from the
    // message loop, so whoever builds on a started session hears of every tracker.
    void start (const Choices&);

    // The same with the stored choices, which the session then follows as they change (see
    // PreferenceRules): the window's way.
    void start();
    bool isStarted() const noexcept { return started; }

    // Stops scanning and closes every port, leaving the trackers streaming as they are. Whoever
    // registered a listener with the scanner, the connection or the bridge calls this before it
    // goes: nothing is delivered after it returns.
    void stop();

    // Closes (false) or reopens (true) a tracker's ports: the main view's toggle. A tracker
    // whose ports opened again is sent its stream configuration.
    void setTrackerConnected (const juce::String& key, bool connected);

    // While set, trackers found from now on are disconnected at once and sent no stream
    // configuration; those already connected stay so.
    void setHoldNewTrackersDisconnected (bool held);

    double now() const                                  { return clock(); }

    Preferences& getPreferences() noexcept              { return preferences; }
    Midi::MidiScanner& getScanner() noexcept            { return scanner; }
    Midi::TrackerConnection& getConnection() noexcept   { return connection; }
    Midi::UpgradeManager& getUpgradeManager() noexcept  { return upgradeManager; }
    Midi::UpgradeOfferFlow& getUpgradeOffer() noexcept  { return upgradeOffer; }
    const PreferenceRules& getPreferenceRules() const noexcept  { return rules; }
    OSCControl& getOSCControl() noexcept      { return link.getOSCControl(); }

    static constexpr int scanIntervalMs = 400;

private:
    // After the connection and the bridge have heard of the device.
    void deviceConnected (const juce::String& key) override;
    void deviceDisconnected (const juce::String&) override {}

    const Clock clock;
    Preferences preferences;
    Midi::MidiScanner scanner;
    Midi::TrackerConnection connection;
    Midi::UpgradeManager upgradeManager;
    TrackerOSCWiring link;
    Midi::UpgradeOfferFlow upgradeOffer { upgradeManager, scanner };
    PreferenceRules rules { *this };
    bool holdNewTrackers = false;
    bool started = false;

    MessageLoopTimer scanTimer { [this] { scanner.scan(); } };

    JUCE_DECLARE_NON_COPYABLE (TrackerSession)
};
