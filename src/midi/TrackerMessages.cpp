#include "TrackerMessages.h"

#include <algorithm>
#include <initializer_list>

namespace TrackerCommand
{
    namespace
    {
        // F0, the manufacturer ID, the body, F7.
        juce::MidiMessage command (std::initializer_list<std::uint8_t> body)
        {
            std::uint8_t bytes[3 + 8];
            std::copy (std::begin (TrackerProtocol::manufacturerId), std::end (TrackerProtocol::manufacturerId), bytes);
            jassert (body.size() <= 8);
            std::copy (body.begin(), body.end(), bytes + 3);
            return juce::MidiMessage::createSysExMessage (bytes, 3 + (int) body.size());
        }

        std::uint8_t travelModeValue (TravelMode mode)
        {
            switch (mode)
            {
                case TravelMode::Slow: return 0x06;
                case TravelMode::Fast: return 0x07;
                case TravelMode::Off:  break;
            }
            return 0x04;
        }
    }

    juce::MidiMessage zero()                         { return command ({ 0x01, 0x00, 0x01 }); }
    juce::MidiMessage travelMode (TravelMode mode)   { return command ({ 0x01, 0x01, travelModeValue (mode) }); }
    juce::MidiMessage readSettings()                 { return command ({ 0x02, 0x03, 0x04, 0x06, 0x11 }); }
    juce::MidiMessage chirality (bool cableOnRight)  { return command ({ 0x00, 0x04, (std::uint8_t) (cableOnRight ? 0x03 : 0x02) }); }
    juce::MidiMessage shakeToZero (bool on)          { return command ({ 0x00, 0x04, (std::uint8_t) (on ? 0x18 : 0x10) }); }
    juce::MidiMessage calibrateCompass()             { return command ({ 0x00, 0x03, 0x44 }); }
    juce::MidiMessage calibrateGyroscopes()          { return command ({ 0x00, 0x02, 0x3c }); }

    juce::MidiMessage compassAndCentralPull (bool compassOn, bool centralPullOn)
    {
        return command ({ 0x00, 0x03, (std::uint8_t) (0x60 + (compassOn ? 0x10 : 0) + (centralPullOn ? 0 : 0x08)) });
    }

    juce::MidiMessage centralPullSpeed (int speedIndex)
    {
        return command ({ 0x00, 0x06, (std::uint8_t) (speedIndex & 0x1f) });
    }

    juce::MidiMessage streamConfiguration (int rateIndex, bool quaternion, bool rawSensorData)
    {
        static constexpr std::uint8_t rates[] { 0x18, 0x08, 0x28 };
        const auto rate = rates[std::clamp (rateIndex, 0, 2)];
        const auto mode = (std::uint8_t) ((quaternion ? 0x05 : 0x01) | (rawSensorData ? 0x20 : 0));
        return command ({ 0x00, 0x00, rate, 0x01, mode, 0x03, 0x40 });
    }
}
