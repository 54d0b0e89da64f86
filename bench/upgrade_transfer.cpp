// A whole firmware transfer (header text, READY, 220 packets each answered by an immediate ACK,
// EOF) from the upgrade manager to the emulated bootloader over synchronous virtual ports. The
// manager's 100 ms wait for READY is replaced by delivering what is pending, so the figure is
// the program's and the emulator's own work.
#include "emulator/EmulatedTrackerUnit.h"
#include "midi/MidiScanner.h"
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

    void wholeFirmwareTransfer (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        Emulator::VirtualMidiPorts ports { Emulator::VirtualMidiPorts::Delivery::synchronous };
        Midi::MidiScanner scanner { ports };
        scanner.watchHeadTrackerPorts();
        Midi::UpgradeManager manager { scanner, [&ports] (int) { ports.flush(); } };
        Counter counter;
        manager.addListener (&counter);

        Emulator::HeadTrackerInfo info;
        info.serial = "100.414";
        Emulator::EmulatedTrackerUnit unit { ports, 1, info };
        unit.plug (true);
        for (int i = 0; i < 2; ++i)
        {
            scanner.scan();
            ports.flush();
        }

        const auto* device = scanner.findDevice ("100.414");
        if (device == nullptr)
        {
            state.SkipWithError ("the emulated bootloader was not identified");
            return;
        }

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
}

BENCHMARK (wholeFirmwareTransfer)->Unit (benchmark::kMillisecond);
