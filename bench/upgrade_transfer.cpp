// A whole firmware transfer (header text, READY, 220 packets each answered by an immediate ACK,
// EOF) from the upgrade manager to the emulated bootloader over synchronous virtual ports. The
// manager's 100 ms wait for READY is replaced by delivering what is pending, so the figure is
// the program's and the emulator's own work.
//
// The same transfer in the running program (the main component with every listener it
// registers, started by the upgrade panel's "Upgrade" button) must cost what the manager alone
// does: the panel only hears a handful of state changes, never the packets.
#include "emulator/EmulatedTrackerUnit.h"
#include "midi/MidiScanner.h"
#include "support/TempHome.h"
#include "support/WindowContent.h"
#include "upgrade/FirmwareImage.h"
#include "upgrade/UpgradeManager.h"

#include <benchmark/benchmark.h>

namespace
{
    struct Counter : Midi::UpgradeManager::Listener
    {
        int restarting = 0;

        void upgradeStateChanged (const juce::String&, const juce::String&, Midi::UpgradeState state) override
        {
            restarting += state == Midi::UpgradeState::Restarting ? 1 : 0;
        }
    };

    Emulator::HeadTrackerInfo bootloaderInfo()
    {
        Emulator::HeadTrackerInfo info;
        info.serial = "100.414";
        return info;
    }

    // Plugs the unit in as its bootloader and has the scanner identify and announce it (one
    // scan each); null (the benchmark skipped) when it is not found.
    const Midi::MidiScanner::Device* findBootloader (Emulator::EmulatedTrackerUnit& unit, Midi::MidiScanner& scanner,
                                                     Emulator::VirtualMidiPorts& ports, benchmark::State& state)
    {
        unit.plug (true);
        for (int i = 0; i < 3; ++i)
        {
            scanner.scan();
            ports.flush();
        }

        const auto* device = scanner.findDevice ("100.414");
        if (device == nullptr)
            state.SkipWithError ("the emulated bootloader was not identified");
        return device;
    }

    void wholeFirmwareTransfer (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        Emulator::VirtualMidiPorts ports { Emulator::VirtualMidiPorts::Delivery::synchronous };
        Midi::MidiScanner scanner { ports };
        scanner.watchHeadTrackerPorts();
        Midi::TrackerConnection connection { scanner };
        Midi::UpgradeManager manager { scanner, connection.lendUpgradeChannel(), [&ports] (int) { ports.flush(); } };
        Counter counter;
        manager.addListener (&counter);

        Emulator::EmulatedTrackerUnit unit { ports, 1, bootloaderInfo() };
        const auto* device = findBootloader (unit, scanner, ports, state);
        if (device == nullptr)
            return;

        const auto& image = firmwareImage;
        for (auto _ : state)
        {
            manager.startUpgrade (*device, image.headerText, image.payload, image.headerLength, image.payloadLength, true);
            ports.flush();
        }

        if (counter.restarting != (int) state.iterations())
            state.SkipWithError ("a transfer did not complete");

        state.SetBytesProcessed ((int64_t) state.iterations() * image.payloadLength);
        scanner.closeAll();
    }

    void wholeFirmwareTransferFromTheWindow (benchmark::State& state)
    {
        test::TempHome home;
        juce::ScopedJuceInitialiser_GUI juce;
        Emulator::VirtualMidiPorts ports { Emulator::VirtualMidiPorts::Delivery::synchronous };
        Emulator::EmulatedTrackerUnit unit { ports, 1, bootloaderInfo() };
        test::WindowContent content (ports, [&ports] (int) { ports.flush(); });
        auto& main = content.main;
        auto& scanner = main.getScanner();
        const auto* device = findBootloader (unit, scanner, ports, state);
        if (device == nullptr)
            return;

        auto& panel = main.getUpgradePanel();
        const auto view = main.getTrackerConnection().describeDevice (device->key);
        for (auto _ : state)
        {
            // A reinstall offered for the selected bootloader, laid out as the window shows it.
            state.PauseTiming();
            panel.getFlow().setReinstallRequested (true);
            panel.deviceSelected (view ? &*view : nullptr, nullptr);
            panel.showOffer();
            state.ResumeTiming();

            panel.controlButtonClicked (true, 0, false);     // what a click on "Upgrade" calls
            ports.flush();

            // The bootloader was asked to run the new firmware; the panel is closed again.
            state.PauseTiming();
            if (panel.getMessage().lines[0] != "Restarting ...")
            {
                state.SkipWithError (("the transfer ended in: " + panel.getMessage().lines[0]).toRawUTF8());
                break;
            }
            panel.getFlow().upgradeStateChanged ("100.414", "headtrk", Midi::UpgradeState::Failed);
            panel.controlButtonClicked (true, 0, false);     // Close
            state.ResumeTiming();
        }

        state.SetBytesProcessed ((int64_t) state.iterations() * firmwareImage.payloadLength);
        scanner.closeAll();
    }
}

BENCHMARK (wholeFirmwareTransfer)->Unit (benchmark::kMillisecond);
BENCHMARK (wholeFirmwareTransferFromTheWindow)->Unit (benchmark::kMillisecond);
