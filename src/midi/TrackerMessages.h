#pragma once

#include "Tracker.h"

#include <juce_audio_basics/juce_audio_basics.h>

// The commands the program sends to a tracker. Each returns the whole message, F0 to F7.
namespace TrackerCommand
{
    juce::MidiMessage zero();
    juce::MidiMessage travelMode (TravelMode mode);
    juce::MidiMessage readSettings();                                   // properties 3, 4, 6 and 17
    juce::MidiMessage chirality (bool cableOnRight);
    juce::MidiMessage shakeToZero (bool on);
    juce::MidiMessage compassAndCentralPull (bool compassOn, bool centralPullOn);
    juce::MidiMessage calibrateCompass();
    juce::MidiMessage centralPullSpeed (int speedIndex);
    juce::MidiMessage calibrateGyroscopes();

    // rateIndex 0 = 25 Hz, 1 = 50 Hz, 2 = 100 Hz (others are taken as the nearest of these).
    juce::MidiMessage streamConfiguration (int rateIndex, bool quaternion, bool rawSensorData);

    // File Dump requests: a tracker restarts into its bootloader; a bootloader wipes the
    // tracker's stored settings, answers EOF when it is ready for an image, or runs the
    // program it holds.
    juce::MidiMessage restartIntoBootloader();
    juce::MidiMessage wipeSettings();
    juce::MidiMessage askReady();
    juce::MidiMessage runProgram();
}
