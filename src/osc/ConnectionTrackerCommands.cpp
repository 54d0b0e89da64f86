#include "ConnectionTrackerCommands.h"

#include "midi/TrackerConnection.h"

void ConnectionTrackerCommands::zero (const juce::String& serial)
{
    connection.zero (serial);
}

void ConnectionTrackerCommands::setTravelMode (const juce::String& serial, TravelMode mode)
{
    connection.setTravelMode (serial, mode);
}

void ConnectionTrackerCommands::notifyTravelModeChanged (const juce::String& serial)
{
    connection.notifyTravelModeChanged (serial);
}

void ConnectionTrackerCommands::sendStreamConfiguration (const juce::String& serial, int rateIndex, bool quaternion, bool rawSensorData)
{
    connection.sendStreamConfiguration (serial, rateIndex, quaternion, rawSensorData);
}
