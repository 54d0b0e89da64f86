#include "OSCBridgeLink.h"

OSCBridgeLink::OSCBridgeLink (Midi::TrackerConnection& trackerConnection, const juce::File& settingsFolder)
    : connection (trackerConnection),
      scanner (trackerConnection.getScanner()),
      commands (trackerConnection),
      controller (commands, settingsFolder)
{
    scanner.addListener (this);
    connection.setSampleReceiver (&controller);
}

OSCBridgeLink::~OSCBridgeLink()
{
    scanner.closeAll();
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
