#pragma once

#include "midi/Tracker.h"

#include <juce_core/juce_core.h>

// What the OSC bridge asks of the trackers. The tracker connection implements it; the bridge
// knows nothing else about MIDI. Everything here is called on the message thread, and an
// empty serial number means every connected tracker.
class TrackerCommands
{
public:
    virtual ~TrackerCommands() = default;

    // The zero (re-centre) command. Returns how many trackers it went to: none for a serial
    // number that no connected tracker has.
    virtual int zero (const juce::String& serial) = 0;

    // Stores the mode in the tracker's record (every record for an empty serial number) and
    // sends the travel mode command. Returns how many trackers it went to.
    virtual int setTravelMode (const juce::String& serial, TravelMode mode) = 0;

    // Tells the displays that a tracker's travel mode changed: the addressed tracker's record,
    // or every record for an empty serial number. A serial number without a record is ignored.
    virtual void notifyTravelModeChanged (const juce::String& serial) = 0;

    // Stores the format (quaternion or Euler) and the rate index (0 = 25 Hz, 1 = 50 Hz,
    // 2 = 100 Hz) in the tracker's record and sends it the stream configuration command.
    // Nothing is sent to a tracker that is not connected.
    virtual void sendStreamConfiguration (const juce::String& serial, int rateIndex, bool quaternion, bool rawSensorData) = 0;
};
