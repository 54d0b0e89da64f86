// Vantorel with two emulated head trackers, which move their heads on their own. Whatever the
// trackers are asked to do shows on the console, so a viewer (or a test) can see a double-click
// on a head reach its tracker.
#include <app/VantorelApplication.h>
#include <emulator/EmulatedTrackerUnit.h>

#include <cstdio>

namespace
{
    const char* const serials[] = { "100.001", "100.002" };
}

class DemoApplication : public vantorelApplication,
                        private juce::Timer
{
public:
    void initialise (const juce::String& commandLine) override
    {
        vantorelApplication::initialise (commandLine);
        if (! isRunning())
            return;

        int number = 1;
        for (const auto* serial : serials)
        {
            Emulator::HeadTrackerInfo info;
            info.serial = serial;
            auto& unit = *units.emplace_back (std::make_unique<Emulator::EmulatedTrackerUnit> (ports, number++, info));
            unit.plug();
            unit.startRealTime();
            zeroCounts.push_back (0);
        }

        std::printf ("Vantorel demo: emulated head trackers %s and %s\n", serials[0], serials[1]);
        std::fflush (stdout);
        startTimer (100);
    }

    void shutdown() override
    {
        stopTimer();
        vantorelApplication::shutdown();

        for (auto& unit : units)
            unit->stopRealTime();

        units.clear();
    }

protected:
    Midi::MidiPorts* getMidiPorts() override    { return &ports; }

    // The demonstration's trackers are its own, so it runs beside the product.
    juce::String getInstanceLockName() override { return "VantorelDemo"; }

private:
    void timerCallback() override
    {
        for (size_t i = 0; i < units.size(); ++i)
        {
            const int zeros = units[i]->withTracker ([] (Emulator::HeadTrackerDevice& d) { return d.zeroCount(); });

            for (; zeroCounts[i] < zeros; ++zeroCounts[i])
            {
                std::printf ("head tracker %s: zeroed\n", serials[i]);
                std::fflush (stdout);
            }
        }
    }

    Emulator::VirtualMidiPorts ports;
    std::vector<std::unique_ptr<Emulator::EmulatedTrackerUnit>> units;
    std::vector<int> zeroCounts;
};

START_JUCE_APPLICATION (DemoApplication)
