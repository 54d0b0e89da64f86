/*
 * Joins virtual MIDI ports, a real scanner and emulated trackers into one fixture, so that tests
 * can drive the link step by step without hardware. A test plugs a device in, ticks the fixture,
 * and reads the outcome from the scanner or from a recorder that stamps events with the number of
 * the scan they came in. The fixture does not register the recorder as a listener, so a test that
 * wants events must add it first.
 */
#pragma once

#include "midi/MidiScanner.h"
#include "midi/TrackerConnection.h"
#include "support/EmulatedTrackers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace test
{
    // Writes down what the scanner tells it, as "+key" and "-key", with the scan it came in.
    struct ScanRecorder : Midi::MidiScanner::Listener
    {
        std::vector<std::string> events;
        std::vector<int> scans;
        int* currentScan = nullptr;
        std::vector<juce::MidiMessage> messages;
        std::vector<juce::String> messageKeys;

        void deviceConnected (const juce::String& key) override      { add ("+" + key); }
        void deviceDisconnected (const juce::String& key) override   { add ("-" + key); }

        void messageReceived (const Midi::MidiScanner::Device& d, const juce::MidiMessage& m) override
        {
            messages.push_back (m);
            messageKeys.push_back (d.key);
        }

        void add (const juce::String& e)
        {
            events.push_back (e.toStdString());
            // Without a counter to read, the event is stamped -1, which no real scan has, since
            // tick() counts from 1.
            scans.push_back (currentScan != nullptr ? *currentScan : -1);
        }
    };

    // Virtual ports delivering synchronously, a scanner over them and emulated trackers to plug in.
    // A tick is one scan followed by the delivery of everything the devices answered.
    class LinkTest : public ::testing::Test
    {
    protected:
        LinkTest()
        {
            scanner.watchHeadTrackerPorts();
            recorder.currentScan = &numScans;
        }

        ~LinkTest() override
        {
            // Closes the scanner's ports while the devices, the recorder and the counter still
            // exist; only then may the devices go.
            scanner.closeAll();
            emulated.devices.clear();
        }

        Emulator::EmulatedHeadTracker& addTracker (const juce::String& serial, bool plugIn = true)
        {
            return emulated.addTracker (serial, {}, plugIn);
        }

        Emulator::PluggedDevice& addDevice (const juce::String& portName, const juce::String& serial)
        {
            return emulated.addDevice (portName, serial);
        }

        static Emulator::HeadTrackerDevice& trackerOf (Emulator::EmulatedDevice& d)
        {
            // The cast is unchecked: the caller must know that the device really is a head tracker
            // device.
            return static_cast<Emulator::HeadTrackerDevice&> (d);
        }

        void tick (int times = 1)
        {
            for (int i = 0; i < times; ++i)
            {
                // Counted before the step, so whatever the first scan announces is recorded as
                // scan 1.
                ++numScans;
                emulated.step (scanner);
            }
        }

        void advance (double seconds)   { emulated.advance (seconds); }

        test::EmulatedTrackers emulated;
        Emulator::VirtualMidiPorts& ports { emulated.ports };
        Midi::MidiScanner scanner { ports };
        ScanRecorder recorder;
        int numScans = 0;
        std::vector<std::unique_ptr<Emulator::PluggedDevice>>& devices { emulated.devices };
    };
}
