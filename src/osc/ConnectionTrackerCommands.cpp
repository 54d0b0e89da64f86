#include "ConnectionTrackerCommands.h"

#include "midi/TrackerConnection.h"
#include "midi/TrackerMessages.h"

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
    // Records come and go on this thread only, so the one found stays valid here.
    auto* record = connection.findTracker (serial);
    if (record == nullptr)
        return;

    record->usesQuaternion = quaternion ? 1 : 0;
    record->rateIndex = rateIndex;
    connection.getScanner().send (serial, TrackerCommand::streamConfiguration (rateIndex, quaternion, rawSensorData));
}
