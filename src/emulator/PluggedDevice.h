#pragma once

#include "ClockThread.h"
#include "EmulatedDevice.h"
#include "HeadTrackerDevice.h"
#include "VirtualMidiPorts.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace Emulator
{
    // Plugs an emulated device into virtual ports: one input and one output, both under the
    // same name. What the program sends reaches the device on the sender's thread; what the
    // device sends goes out through the ports' delivery. Time passes when a test calls
    // advance(), or by itself while the real-time driver runs. Every call is thread-safe.
    class PluggedDevice
    {
    public:
        PluggedDevice (VirtualMidiPorts& ports, std::unique_ptr<EmulatedDevice> device, const juce::String& portName);
        virtual ~PluggedDevice();

        // Powers the device on and lets its ports appear (new identifiers every time).
        void plug();

        // The ports vanish; once this returns the device sends nothing more and hears nothing.
        void unplug();

        bool isPlugged() const;
        juce::String getPortName() const        { return portName; }
        juce::String inputIdentifier() const;
        juce::String outputIdentifier() const;

        void advance (double seconds);

        // Advances the device by the real time that passes, every `tick` seconds, on a thread
        // of its own.
        void startRealTime (double tick = 0.002);
        void stopRealTime();

        // Runs f (EmulatedDevice&) with the device, serialised with everything else it does.
        template <typename Function>
        auto withDevice (Function&& f)
        {
            const std::lock_guard<std::mutex> l (lock);
            return f (*device);
        }

    private:
        void fromProgram (const juce::MidiMessage& message);
        void drive (const std::function<void (EmulatedDevice&, Messages&)>& step);

        VirtualMidiPorts& ports;
        const juce::String portName;

        mutable std::mutex lock;                // guards the device and the handle
        std::unique_ptr<EmulatedDevice> device;
        int handle = 0;                         // 0 while unplugged

        ClockThread driver;
    };

    // An emulated head tracker on ports named "Head Tracker <number>".
    class EmulatedHeadTracker final : public PluggedDevice
    {
    public:
        EmulatedHeadTracker (VirtualMidiPorts& ports, int number, HeadTrackerInfo info = {});

        // Runs f (HeadTrackerDevice&) with the tracker, serialised with everything it does.
        template <typename Function>
        auto withTracker (Function&& f)
        {
            return withDevice ([&f] (EmulatedDevice& d) { return f (static_cast<HeadTrackerDevice&> (d)); });
        }
    };
}
