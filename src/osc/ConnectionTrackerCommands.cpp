/*
 * Hands each request to the connection with its arguments unchanged and returns the connection's
 * int as it is. The header only forward-declares the connection, so its full type is included
 * here.
 */
#include "ConnectionTrackerCommands.h"

#include "midi/TrackerConnection.h"

int ConnectionTrackerCommands::zero (const juce::String& serial)
{
    return connection.zero (serial);
}

int ConnectionTrackerCommands::setTravelMode (const juce::String& serial, TravelMode mode)
{
    return connection.setTravelMode (serial, mode);
}

void ConnectionTrackerCommands::notifyTravelModeChanged (const juce::String& serial)
{
    connection.notifyTravelModeChanged (serial);
}

void ConnectionTrackerCommands::sendStreamConfiguration (const juce::String& serial, int rateIndex, bool quaternion, bool rawSensorData)
{
    connection.sendStreamConfiguration (serial, rateIndex, quaternion, rawSensorData);
}
