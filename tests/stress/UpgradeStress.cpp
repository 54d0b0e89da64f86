#include "support/EmulatedTrackers.h"
#include "midi/MidiScanner.h"
#include "midi/TrackerConnection.h"
#include "midi/TrackerMessages.h"
#include "upgrade/FirmwareImage.h"
#include "upgrade/UpgradeManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

// Whole upgrades with every thread of the real program: the ports deliver on their own thread
// (the MIDI input thread, where ACKs send the next packet), the units run on their real-time
// drivers, and this thread plays the message thread: it scans, ticks the time-outs and starts
// the upgrades. Two trackers are upgraded one after the other while a third streams beside
// them. Meant to run under ThreadSanitizer.
//
// No outcome may hang on how fast the machine is: the manager's wait for "READY" is a flush of
// the ports (the bootloader's answer has arrived when it returns), and time-outs are ticked
// only once every reply sent so far has been delivered, so a slow machine never makes a device
// look silent.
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

        Midi::UpgradeState last (const juce::String& serial)
        {
            const auto s = of (serial);
            return s.empty() ? Midi::UpgradeState::Idle : (Midi::UpgradeState) (s.back() - '0');
        }
    };
}

TEST (UpgradeStress, RealTimeUpgradesBesideAStreamingTracker)
{
    using Clock = std::chrono::steady_clock;

    juce::ScopedJuceInitialiser_GUI juce;
    test::EmulatedTrackers emulated (test::EmulatedTrackers::Delivery::threaded);
    auto& ports = emulated.ports;
    Midi::MidiScanner scanner { ports };
    scanner.watchHeadTrackerPorts();
    Midi::TrackerConnection connection { scanner };
    Midi::UpgradeManager manager { scanner, connection.lendUpgradeChannel(), [&ports] (int) { ports.flush(); } };
    States states;
    manager.addListener (&states);

    Emulator::HeadTrackerInfo outOfDate;
    outOfDate.firmware = "0.55 (2021-02-16)";
    for (int i = 1; i <= 3; ++i)
        emulated.addUnit ("300.00" + juce::String (i), outOfDate).startRealTime();

    // Steps the message thread's work until `until` holds; the bound only catches a hang.
    const auto run = [&] (auto until, const char* what)
    {
        const auto end = Clock::now() + std::chrono::minutes (2);
        while (! until())
        {
            ASSERT_LT (Clock::now(), end) << what << " never happened";
            scanner.scan();
            ports.flush();
            manager.deliverNews();      // what the message loop would do

            // A restart is the unit's driver's to carry out, at its own pace: no time-out runs
            // while one is awaited.
            bool awaitingRestart = false;
            for (const juce::String serial : { "300.001", "300.002" })
                for (auto state : { Midi::UpgradeState::WaitingForBootloader, Midi::UpgradeState::Restarting })
                    awaitingRestart = awaitingRestart || states.last (serial) == state;
            if (! awaitingRestart)
                manager.tick();

            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    };

    run ([&] { return scanner.findDevice ("300.003") != nullptr && scanner.findDevice ("300.001") != nullptr
                      && scanner.findDevice ("300.002") != nullptr; }, "the three trackers being found");
    connection.sendStreamConfiguration ("300.003", 2, true, true);

    for (const juce::String serial : { "300.001", "300.002" })
    {
        for (const auto* image : { &bootloaderImage, &firmwareImage })
        {
            auto* device = scanner.findDevice (serial);
            ASSERT_NE (device, nullptr) << serial;
            const auto before = states.of (serial);
            manager.startUpgrade (*device, image->headerText, image->payload, image->headerLength, image->payloadLength, true);
            run ([&] { return states.of (serial).size() >= before.size() + 4; }, "an upgrade's four steps");
            EXPECT_EQ (states.of (serial).substr (before.size()), "1234") << serial;
        }

        run ([&] { auto* d = scanner.findDevice (serial); return d != nullptr && d->info.valueFor ('m') == "0.72 (2024-09-09)"; },
             "the upgraded tracker reporting its new firmware");
        auto* device = scanner.findDevice (serial);
        ASSERT_NE (device, nullptr);
        EXPECT_EQ (device->info.valueFor ('m'), "0.72 (2024-09-09)");
    }

    EXPECT_EQ (states.of ("300.003"), "");

    for (auto& unit : emulated.units)
        unit->stopRealTime();
    scanner.closeAll();
}
