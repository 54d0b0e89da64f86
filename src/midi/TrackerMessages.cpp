/*
 * Builds the SysEx messages sent to a tracker, in two families. Property messages put a class byte
 * and property bytes into command(), which frames them; write() sits on top of it for a single
 * property and picks the class. File Dump messages bypass both and come whole from
 * FileDump::request(). Nothing here sends or keeps anything, so each call gives an independent
 * message.
 */
#include "TrackerMessages.h"

#include "FileDump.h"

#include <algorithm>
#include <initializer_list>

namespace TrackerCommand
{
    namespace
    {
        using namespace TrackerProtocol;

        // F0, the manufacturer ID, the body, F7.
        juce::MidiMessage command (std::initializer_list<std::uint8_t> body)
        {
            // Room for the three ID bytes and eight of body. The longest body built here is
            // streamConfiguration()'s, at seven.
            std::uint8_t bytes[3 + 8];
            std::copy (std::begin (manufacturerId), std::end (manufacturerId), bytes);
            jassert (body.size() <= 8);
            std::copy (body.begin(), body.end(), bytes + 3);
            // createSysExMessage() adds F0 and F7 itself, so neither may be in the buffer.
            return juce::MidiMessage::createSysExMessage (bytes, 3 + (int) body.size());
        }

        // One property write, in the class that reaches the property's number.
        juce::MidiMessage write (std::uint8_t property, std::uint8_t value)
        {
            // The high class counts from firstHighProperty: that property itself goes out as 0,
            // the next as 1.
            if (property >= firstHighProperty)
                return command ({ writeHighClass, (std::uint8_t) (property - firstHighProperty), value });

            return command ({ writeClass, property, value });
        }

        std::uint8_t travelModeValue (TravelMode mode)
        {
            switch (mode)
            {
                case TravelMode::Slow: return 0x06;
                case TravelMode::Fast: return 0x07;
                case TravelMode::Off:  break;
            }
            // Off shares this return with any value outside the enum, so a bad cast turns travel
            // mode off.
            return 0x04;
        }
    }

    juce::MidiMessage zero()                         { return write (zeroProperty, 0x01); }
    juce::MidiMessage travelMode (TravelMode mode)   { return write (travelModeProperty, travelModeValue (mode)); }

    juce::MidiMessage readSettings()
    {
        return command ({ readClass, statusProperty, chiralityProperty, pullSpeedProperty, travelModeProperty });
    }

    // The chirality property also holds shake to zero (bits 3-4); each command leaves the other
    // field zero, which the tracker leaves as it is.
    juce::MidiMessage chirality (bool cableOnRight)  { return write (chiralityProperty, cableOnRight ? 0x03 : 0x02); }
    // 0x10 is set in both values, so that "off" still differs from an untouched, zero field; 0x08
    // carries the choice.
    juce::MidiMessage shakeToZero (bool on)          { return write (chiralityProperty, on ? 0x18 : 0x10); }

    juce::MidiMessage calibrateCompass()             { return write (statusProperty, 0x44); }
    juce::MidiMessage calibrateGyroscopes()          { return write (gyroCalibrationProperty, 0x3c); }

    juce::MidiMessage compassAndCentralPull (bool compassOn, bool centralPullOn)
    {
        // The 0x08 bit is inverted: it is set when central pull is off. Both on gives 0x70, both
        // off 0x68.
        return write (statusProperty, (std::uint8_t) (0x60 + (compassOn ? 0x10 : 0) + (centralPullOn ? 0 : 0x08)));
    }

    juce::MidiMessage centralPullSpeed (int speedIndex)
    {
        // An index too large for the field loses its high bits here; it is not clamped as
        // rateIndex is below.
        return write (pullSpeedProperty, (std::uint8_t) (speedIndex & pullSpeedMask));
    }

    juce::MidiMessage streamConfiguration (int rateIndex, bool quaternion, bool rawSensorData)
    {
        static constexpr std::uint8_t rates[] { 0x18, 0x08, 0x28 };
        const auto rate = rates[std::clamp (rateIndex, 0, 2)];
        const auto format = (std::uint8_t) ((quaternion ? 0x05 : 0x01) | (rawSensorData ? 0x20 : 0));
        // Three property and value pairs share one message, which write() cannot build, as it
        // takes a single pair.
        return command ({ writeClass, streamRateProperty, rate, streamFormatProperty, format, statusProperty, 0x40 });
    }

    juce::MidiMessage restartIntoBootloader()        { return FileDump::request ("BIN ", "BOOT"); }
    juce::MidiMessage wipeSettings()                 { return FileDump::request ("BIN ", "WIPE"); }
    juce::MidiMessage askReady()                     { return FileDump::request ("BIN ", "READY"); }
    juce::MidiMessage runProgram()                   { return FileDump::request ("BIN ", "RUN"); }
}
