#pragma once

#include "TrackerCommands.h"

namespace Midi { class TrackerConnection; }

// What the OSC bridge asks of the trackers, passed on to the tracker connection, which carries
// it out. Message thread, like everything the bridge asks.
class ConnectionTrackerCommands final : public TrackerCommands
{
public:
    // The connection must outlive this object.
    explicit ConnectionTrackerCommands (Midi::TrackerConnection& trackerConnection) noexcept
        : connection (trackerConnection) {}

    int zero (const juce::String& serial) override;
    int setTravelMode (const juce::String& serial, TravelMode mode) override;
    void notifyTravelModeChanged (const juce::String& serial) override;
    void sendStreamConfiguration (const juce::String& serial, int rateIndex, bool quaternion, bool rawSensorData) override;

private:
    Midi::TrackerConnection& connection;
};
