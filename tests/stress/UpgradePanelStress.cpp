#include "support/EmulatedTrackers.h"
#include "support/TempHome.h"
#include "midi/TrackerMessages.h"
#include "support/WindowContent.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

// Upgrades run from the upgrade panel of the real main component, with every thread of the
// program: the ports deliver on their own thread (the MIDI input thread, where the bootloader's
// answers arrive and the manager queues its news), the units run on their real-time drivers, and
// this thread plays the message thread: it scans, ticks the time-outs, runs the message loop (the
// manager tells the panel's flow its news there) and clicks the panel's buttons. Beside the two units
// being upgraded, two trackers stream orientation and raw data at 100 Hz and are plugged and
// unplugged again and again. Meant to run under ThreadSanitizer: no report, and no hang (every
// wait is bounded and says what never happened).
TEST (UpgradePanelStress, UpgradesFromThePanelBesideStreamingTrackersThatComeAndGo)
{
    using Clock = std::chrono::steady_clock;

    test::TempHome home;
    juce::ScopedJuceInitialiser_GUI juceInit;
    test::EmulatedTrackers emulated (test::EmulatedTrackers::Delivery::threaded);
    auto& ports = emulated.ports;

    Emulator::HeadTrackerInfo outOfDate;
    outOfDate.firmware = "0.50 (2020-11-30)";      // a mandatory upgrade
    const juce::StringArray upgraded { "300.001", "300.002" }, streaming { "300.003", "300.004" };
    for (const auto& serial : upgraded)
        emulated.addUnit (serial, outOfDate).startRealTime();
    for (const auto& serial : streaming)
        emulated.addUnit (serial).startRealTime();

    // The manager's wait for "READY" is a flush of the ports: the answer is in when it returns.
    test::WindowContent content (ports, [&ports] (int) { ports.flush(); });
    auto& main = content.main;
    auto& scanner = main.getScanner();
    auto& panel = main.getUpgradePanel();

    const auto firmwareOf = [&] (const juce::String& serial)
    {
        auto* device = scanner.findDevice (serial);
        return device != nullptr ? device->info.valueFor ('m') : juce::String();
    };

    int round = 0, succeeded = 0, streamingPlugs = 0;
    const auto step = [&]
    {
        ++round;
        scanner.scan();
        ports.flush();

        // A restart is the unit's driver's to carry out at its own pace: no time-out runs while
        // one is awaited.
        const auto phase = panel.getOffer().phase;
        if (phase == Midi::OfferPhase::None)
            main.getUpgradeManager().tick();

        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        main.updateTick();

        for (const auto& serial : streaming)
            main.getTrackerConnection().sendStreamConfiguration (serial, 2, true, true);

        // The streaming trackers come and go.
        if (round % 3 == 0)
        {
            auto& unit = *emulated.units[(size_t) (2 + (round / 3) % 2)];
            unit.stopRealTime();
            if (unit.trackerPorts().isPlugged())
            {
                unit.unplug();
            }
            else
            {
                unit.plug();
                ++streamingPlugs;
            }
            unit.startRealTime();
        }

        // The user: upgrades what is offered, closes what is done, and selects the trackers
        // that still need it.
        if (main.getCurrentPanel() == &panel)
        {
            if (panel.findButton ("upgrade") != nullptr)
            {
                panel.controlButtonClicked (true, 0, false);
            }
            else if (panel.findButton ("close") != nullptr)
            {
                succeeded += panel.getMessage() == Midi::UpgradeMessages::succeeded ? 1 : 0;
                panel.controlButtonClicked (true, 0, false);
            }
        }
        else if (panel.getOffer().phase == Midi::OfferPhase::None)
        {
            for (const auto& serial : upgraded)
                if (firmwareOf (serial) == outOfDate.firmware)
                {
                    const auto device = main.getTrackerConnection().describeDevice (serial);
                    panel.deviceSelected (device ? &*device : nullptr, nullptr);
                }
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    };

    // Three times over: both units are upgraded, then put back to their old firmware.
    const auto end = Clock::now() + std::chrono::minutes (4);
    for (int cycle = 0; cycle < 3; ++cycle)
    {
        while (! (succeeded == 2 * (cycle + 1) && main.getCurrentPanel() == nullptr
                  && firmwareOf (upgraded[0]) == "0.72 (2024-09-09)" && firmwareOf (upgraded[1]) == "0.72 (2024-09-09)"))
        {
            ASSERT_LT (Clock::now(), end) << "cycle " << cycle << ": the two upgrades never finished: " << firmwareOf (upgraded[0])
                                          << ", " << firmwareOf (upgraded[1]) << "; the panel says "" << panel.getMessage().lines[0] << """;
            step();
        }

        for (int i = 0; i < 2; ++i)
        {
            auto& unit = *emulated.units[(size_t) i];
            unit.stopRealTime();
            unit.unplug();
            unit.withTracker ([&] (Emulator::HeadTrackerDevice& d) { d.info.firmware = outOfDate.firmware; });
            unit.plug();
            unit.startRealTime();
        }
    }

    EXPECT_EQ (succeeded, 6);
    EXPECT_GE (streamingPlugs, 2) << "the streaming trackers never came back";
    EXPECT_FALSE (main.getMainPanel().isLocked());

    for (auto& unit : emulated.units)
        unit->stopRealTime();
    scanner.closeAll();
}
