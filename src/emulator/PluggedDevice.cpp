/*
 * Joins an emulated device to a pair of virtual ports. What the program sends and the time that
 * passes both end in drive(), which runs the device under one lock and puts what it produced in
 * the ports' queue. The handle under that lock decides whether the device runs at all: while it is
 * 0, messages and time alike pass it by.
 */
#include "PluggedDevice.h"

#include <chrono>

namespace Emulator
{
    PluggedDevice::PluggedDevice (VirtualMidiPorts& p, std::unique_ptr<EmulatedDevice> d, const juce::String& name)
        : ports (p), portName (name), device (std::move (d))
    {
    }

    PluggedDevice::~PluggedDevice()
    {
        // The driver's thread calls advance() on this object and the ports' handler points back to
        // it, so both must end before the members go.
        stopRealTime();
        unplug();
    }

    void PluggedDevice::plug()
    {
        if (isPlugged())
            return;

        const int h = ports.plug (portName, portName, [this] (const juce::MidiMessage& m) { fromProgram (m); });

        // The ports are already listed by now. A message that arrives before the handle is set
        // finds 0 in drive() and is ignored, so the device hears nothing before its power-on.
        const std::lock_guard<std::mutex> l (lock);
        device->powerOn();
        handle = h;
    }

    void PluggedDevice::unplug()
    {
        int h = 0;
        {
            const std::lock_guard<std::mutex> l (lock);
            // From here on drive() does nothing; a second unplug() gets 0 and leaves the ports
            // alone.
            std::swap (h, handle);
        }

        // Not under our lock: the ports wait here for a send that is inside fromProgram().
        if (h != 0)
            ports.unplug (h);
    }

    bool PluggedDevice::isPlugged() const
    {
        const std::lock_guard<std::mutex> l (lock);
        return handle != 0;
    }

    juce::String PluggedDevice::inputIdentifier() const
    {
        const std::lock_guard<std::mutex> l (lock);
        return ports.inputIdentifier (handle);
    }

    juce::String PluggedDevice::outputIdentifier() const
    {
        const std::lock_guard<std::mutex> l (lock);
        return ports.outputIdentifier (handle);
    }

    void PluggedDevice::fromProgram (const juce::MidiMessage& message)
    {
        drive ([&message] (EmulatedDevice& d, Messages& out) { d.receive (message, out); });
    }

    void PluggedDevice::advance (double seconds)
    {
        drive ([seconds] (EmulatedDevice& d, Messages& out) { d.advance (seconds, out); });
    }

    // Runs one step of the device while it is plugged in, and sends what it produced. The lock
    // stays held while sending, so that what the device sends keeps its order.
    void PluggedDevice::drive (const std::function<void (EmulatedDevice&, Messages&)>& step)
    {
        Messages out;
        const std::lock_guard<std::mutex> l (lock);
        if (handle == 0)
            return;

        step (*device, out);
        for (const auto& m : out)
            ports.sendFromDevice (handle, m);
    }

    void PluggedDevice::startRealTime (double tick)
    {
        driver.start ([this, tick] (ClockThread& thread)
        {
            auto last = ClockThread::Clock::now();
            while (! thread.waitFor (tick))
            {
                const auto now = ClockThread::Clock::now();
                // The measured time counts, not the tick: a 2 ms wait that takes 5 ms advances the
                // device by 5 ms.
                advance (std::chrono::duration<double> (now - last).count());
                last = now;
            }
        });
    }

    void PluggedDevice::stopRealTime()
    {
        driver.stop();
    }

    //==============================================================================
    EmulatedHeadTracker::EmulatedHeadTracker (VirtualMidiPorts& p, int number, HeadTrackerInfo info)
        : PluggedDevice (p, std::make_unique<HeadTrackerDevice> (std::move (info)), "Head Tracker " + juce::String (number))
    {
    }
}
