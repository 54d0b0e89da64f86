#include "OSCBridgeLink.h"

OSCBridgeLink::OSCBridgeLink (Midi::TrackerConnection& connection)
    : scanner (connection.getScanner()),
      commands (connection),
      controller (commands)
{
    scanner.addListener (this);
    connection.addRawDataListener (this);
}

OSCBridgeLink::~OSCBridgeLink()
{
    scanner.closeAll();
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

void OSCBridgeLink::rawSensorData (const juce::String& name, const float* xyz, std::uint8_t sensor, std::uint8_t)
{
    controller.rawSensorData (name, xyz, sensor);
}

[[gnu::hot]] void OSCBridgeLink::rawAngles (const juce::String& name, float yaw, float pitch, float roll)
{
    controller.anglesReceived (name, yaw, pitch, roll);
}

[[gnu::hot]] void OSCBridgeLink::rawQuaternion (const juce::String& name, float w, float x, float y, float z)
{
    controller.quaternionReceived (name, w, x, y, z);
}
