#pragma once

#include "emulator/EmulatedTrackerUnit.h"
#include "emulator/PluggedDevice.h"
#include "midi/MidiScanner.h"

#include <memory>
#include <vector>

namespace test
{
    // Virtual ports with emulated head trackers to plug into them, numbered in the order they
    // were made. Delivery is synchronous unless asked otherwise: what the devices send arrives
    // when a test calls flush(), step() or advance(), on the test's thread.
    struct EmulatedTrackers
    {
        using Delivery = Emulator::VirtualMidiPorts::Delivery;

        explicit EmulatedTrackers (Delivery delivery = Delivery::synchronous) : ports (delivery) {}

        // A tracker with this serial number (and otherwise the given info), plugged in unless
        // told not to.
        Emulator::EmulatedHeadTracker& addTracker (const juce::String& serial, Emulator::HeadTrackerInfo info = {}, bool plugIn = true)
        {
            info.serial = serial;
            auto tracker = std::make_unique<Emulator::EmulatedHeadTracker> (ports, nextNumber++, info);
            auto& ref = *tracker;
            devices.push_back (std::move (tracker));
            if (plugIn)
                ref.plug();
            return ref;
        }

        // A head tracker's behaviour under any port name, plugged in.
        Emulator::PluggedDevice& addDevice (const juce::String& portName, const juce::String& serial)
        {
            Emulator::HeadTrackerInfo info;
            info.serial = serial;
            ++nextNumber;
            auto& device = *devices.emplace_back (std::make_unique<Emulator::PluggedDevice> (ports, std::make_unique<Emulator::HeadTrackerDevice> (info), portName));
            device.plug();
            return device;
        }

        // A unit that can restart into its bootloader; plugged in as a tracker or as its
        // bootloader.
        Emulator::EmulatedTrackerUnit& addUnit (const juce::String& serial, Emulator::HeadTrackerInfo info = {}, bool asBootloader = false)
        {
            info.serial = serial;
            auto& unit = *units.emplace_back (std::make_unique<Emulator::EmulatedTrackerUnit> (ports, nextNumber++, info));
            unit.plug (asBootloader);
            return unit;
        }

        // One scan and the delivery of everything the devices answered, `times` times over.
        void step (Midi::MidiScanner& scanner, int times = 1)
        {
            for (int i = 0; i < times; ++i)
            {
                scanner.scan();
                ports.flush();
            }
        }

        // Steps until `done` holds; false when `maxSteps` steps were not enough. A device is
        // identified in one step and announced in the next, one new device a step.
        template <typename Condition>
        bool stepUntil (Midi::MidiScanner& scanner, Condition done, int maxSteps = 40)
        {
            for (int i = 0; i < maxSteps && ! done(); ++i)
                step (scanner);
            return done();
        }

        // Lets the devices' time pass and delivers what they sent meanwhile.
        void advance (double seconds)
        {
            for (auto& d : devices)
                d->advance (seconds);
            for (auto& u : units)
                u->advance (seconds);
            ports.flush();
        }

        Emulator::VirtualMidiPorts ports;
        std::vector<std::unique_ptr<Emulator::PluggedDevice>> devices;       // trackers among them
        std::vector<std::unique_ptr<Emulator::EmulatedTrackerUnit>> units;
        int nextNumber = 1;
    };
}
