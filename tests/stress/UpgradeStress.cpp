#include "emulator/EmulatedTrackerUnit.h"
#include "midi/MidiScanner.h"
#include "midi/TrackerMessages.h"
#include "upgrade/FirmwareImage.h"
#include "upgrade/UpgradeManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

// Whole upgrades in real time: the ports deliver on their own thread (the MIDI input thread,
// where ACKs send the next packet), the units run on their real-time drivers, and this thread
// plays the message thread: it scans, ticks the time-outs and starts the upgrades, and sleeps
// 100 ms for real while each bootloader answers "READY". Two trackers are upgraded one after
// the other while a third streams beside them. Meant to run under ThreadSanitizer.
namespace
{
    struct States : Midi::UpgradeManager::Listener
    {
        std::mutex lock;
        std::map<juce::String, std::string> seen;

        void upgradeStateChanged (const juce::String& serial, const juce::String&, Midi::UpgradeState state) override
        {
            const std::lock_guard<std::mutex> l (lock);
            seen[serial] += std::to_string ((int) state);
        }

        std::string of (const juce::String& serial)
        {
            const std::lock_guard<std::mutex> l (lock);
            return seen[serial];
        }
    };
}

TEST (UpgradeStress, RealTimeUpgradesBesideAStreamingTracker)
{
    using Clock = std::chrono::steady_clock;

    juce::ScopedJuceInitialiser_GUI juce;
    Emulator::VirtualMidiPorts ports;
    Midi::MidiScanner scanner { ports };
    scanner.trackerPortNames.add ("Head Tracker");
    scanner.bootloaderPortNames.add ("Quorvane Bootloader");
    Midi::UpgradeManager manager { scanner };
    States states;
    manager.addListener (&states);

    std::vector<std::unique_ptr<Emulator::EmulatedTrackerUnit>> units;
    for (int i = 1; i <= 3; ++i)
    {
        Emulator::HeadTrackerInfo info;
        info.serial = "300.00" + juce::String (i);
        info.firmware = "0.55 (2021-02-16)";
        units.push_back (std::make_unique<Emulator::EmulatedTrackerUnit> (ports, i, info));
        units.back()->plug();
        units.back()->startRealTime();
    }

    auto nextTick = Clock::now();
    const auto run = [&] (auto until, double seconds)
    {
        const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (seconds));
        while (! until() && Clock::now() < end)
        {
            scanner.scan();
            if (Clock::now() >= nextTick)
            {
                manager.tick();
                nextTick += std::chrono::milliseconds (100);
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    };

    run ([&] { return scanner.findDevice ("300.003") != nullptr && scanner.findDevice ("300.001") != nullptr
                      && scanner.findDevice ("300.002") != nullptr; }, 10.0);
    scanner.send ("300.003", TrackerCommand::streamConfiguration (2, true, true));

    for (const juce::String serial : { "300.001", "300.002" })
    {
        for (const auto* image : { &bootloaderImage, &firmwareImage })
        {
            auto* device = scanner.findDevice (serial);
            ASSERT_NE (device, nullptr) << serial;
            const auto before = states.of (serial);
            manager.startUpgrade (*device, image->headerText, image->payload, image->headerLength, image->payloadLength, true);
            run ([&] { return states.of (serial).size() >= before.size() + 4; }, 30.0);
            EXPECT_EQ (states.of (serial).substr (before.size()), "1234") << serial;
        }

        run ([&] { auto* d = scanner.findDevice (serial); return d != nullptr && d->info.valueFor ('m') == "0.72 (2024-09-09)"; }, 5.0);
        auto* device = scanner.findDevice (serial);
        ASSERT_NE (device, nullptr);
        EXPECT_EQ (device->info.valueFor ('m'), "0.72 (2024-09-09)");
    }

    EXPECT_EQ (states.of ("300.003"), "");

    for (auto& unit : units)
        unit->stopRealTime();
    scanner.closeAll();
}
