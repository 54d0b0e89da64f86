/*
 * Ties a tracker connection to the controller, registering it for samples and passing on device
 * events.
 */
#include "OSCBridgeLink.h"

OSCBridgeLink::OSCBridgeLink (Midi::TrackerConnection& trackerConnection, const juce::File& settingsFolder)
    : connection (trackerConnection),
      commands (trackerConnection),
      controller (commands, settingsFolder)
{
    connection.addDeviceListener (this);
    connection.setSampleReceiver (&controller);
}

OSCBridgeLink::~OSCBridgeLink()
{
    // Ports close while the controller is still registered; the pointer is then cleared so the
    // connection does not keep one to a destroyed member.
    connection.closePorts();
    connection.setSampleReceiver (nullptr);
}

void OSCBridgeLink::connectionToggled (const juce::String& key, bool connected)
{
    if (connected)
        controller.configureTracker (key);
}

void OSCBridgeLink::deviceConnected (const juce::String& key)
{
    controller.trackerConnected (key, holdNewTrackers);
}

void OSCBridgeLink::deviceDisconnected (const juce::String& key)
{
    controller.trackerDisconnected (key);
}
