#pragma once

#include "ConnectionTrackerCommands.h"
#include "OSCControl.h"

#include "midi/MidiScanner.h"
#include "midi/TrackerConnection.h"

// Joins the OSC bridge to the trackers, so that whoever owns this object needs to do nothing
// more for OSC: the controller becomes the connection's sample receiver, so every angle,
// quaternion and raw sample the connection decodes goes out as OSC; trackers that the scanner
// announces or loses get or lose their destinations and are sent their stream configuration;
// remote commands and the bridge's own configuration go to the trackers through the connection.
//
// It listens to the scanner's device events (message thread). Build it before the scanner's
// first scan; the connection must outlive it. The profile file is the one in `settingsFolder`.
class TrackerOSCWiring : private Midi::MidiScanner::Listener
{
public:
    TrackerOSCWiring (Midi::TrackerConnection& connection, const juce::File& settingsFolder);

    // Closes the device ports first, so that no sample arrives while the bridge goes.
    ~TrackerOSCWiring() override;

    OSCControl& getOSCControl() noexcept          { return controller; }

    // When set, newly announced trackers are held disconnected: they get their destinations but
    // no stream configuration until the user connects them. Message thread.
    void setHoldNewTrackersDisconnected (bool held) noexcept   { holdNewTrackers = held; }

    // Message thread: the user closed or reopened a tracker's ports from the main view. A
    // reopened tracker is sent its stream configuration.
    void connectionToggled (const juce::String& key, bool connected);

private:
    // Message thread.
    void deviceConnected (const juce::String& key) override;
    void deviceDisconnected (const juce::String& key) override;

    Midi::TrackerConnection& connection;
    ConnectionTrackerCommands commands;
    OSCControl controller;
    bool holdNewTrackers = false;

    JUCE_DECLARE_NON_COPYABLE (TrackerOSCWiring)
};
