/*
 * Passes device events and the user's toggles on to the OSC controller, which takes samples
 * straight from the connection.
 */
#include "TrackerOSCWiring.h"

TrackerOSCWiring::TrackerOSCWiring (Midi::TrackerConnection& trackerConnection, const juce::File& settingsFolder)
    : connection (trackerConnection),
      commands (trackerConnection),
      controller (commands, settingsFolder)
{
    connection.addDeviceListener (this);
    connection.setSampleReceiver (&controller);
}

TrackerOSCWiring::~TrackerOSCWiring()
{
    connection.closePorts();
    connection.setSampleReceiver (nullptr);
}

void TrackerOSCWiring::connectionToggled (const juce::String& key, bool connected)
{
    // Closing ports tells the controller nothing; only deviceDisconnected reports a tracker as
    // gone.
    if (connected)
        controller.configureTracker (key);
}

void TrackerOSCWiring::deviceConnected (const juce::String& key)
{
    // The hold flag is read at each announcement, so changing it leaves earlier trackers alone.
    controller.trackerConnected (key, holdNewTrackers);
}

void TrackerOSCWiring::deviceDisconnected (const juce::String& key)
{
    controller.trackerDisconnected (key);
}
