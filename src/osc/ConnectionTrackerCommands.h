#pragma once

#include "TrackerCommands.h"

namespace Midi { class TrackerConnection; }

// What the OSC bridge asks of the trackers, carried out by the tracker connection. Message
// thread, like everything the bridge asks.
class ConnectionTrackerCommands final : public TrackerCommands
{
public:
    // The connection must outlive this object.
    explicit ConnectionTrackerCommands (Midi::TrackerConnection& trackerConnection) noexcept
        : connection (trackerConnection) {}

    void zero (const juce::String& serial) override;
    void setTravelMode (const juce::String& serial, TravelMode mode) override;
    void notifyTravelModeChanged (const juce::String& serial) override;

    // Only for a tracker that has a record: its record takes the format and the rate first.
    void sendStreamConfiguration (const juce::String& serial, int rateIndex, bool quaternion, bool rawSensorData) override;

private:
    Midi::TrackerConnection& connection;
};
