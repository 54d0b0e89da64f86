#pragma once

#include "DeviceInfo.h"

namespace Midi
{
    // What the program outside the MIDI layer knows of a device: a copy taken on the message
    // thread, with no way to its ports. The connection describes a device by its key.
    struct DeviceView
    {
        juce::String key;
        bool hasSerial = false;
        bool connected = false;         // its ports are open
        bool isBootloader = false;
        DeviceInfo info;                // its info text: kind, serial number, versions
    };
}
