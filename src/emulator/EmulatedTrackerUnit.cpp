/*
 * Joins a head tracker and its bootloader into one device that shows itself on one of two sets of
 * ports at a time. Messages that ask for a restart, a wipe or an unplugging only leave a flag
 * behind; advance() lets time pass for the plugged side and then calls settle(), which acts on the
 * flags through switchTo() and unplug(). Settings cross a switch in storedSettings, while the
 * versions live in the tracker's info and are copied to the bootloader each time it is plugged.
 * Time comes either from a caller of advance() or from the driver thread.
 */
#include "EmulatedTrackerUnit.h"

#include <chrono>
#include <cstring>

namespace Emulator
{
    namespace
    {
        // Matches a file dump request by its exact size, 9 bytes of header and type plus the name:
        // "BOOT" needs 13. The size is tested first, so the later reads stay inside the data.
        // Bytes 1 and 4 are not compared, so any value there is accepted.
        bool isRequest (const juce::MidiMessage& m, const char* name)
        {
            if (! m.isSysEx())
                return false;

            const auto* d = m.getSysExData();
            const int n = m.getSysExDataSize();
            const auto length = (int) std::strlen (name);
            return n == 9 + length && d[0] == 0x7e && d[2] == 0x07 && d[3] == 0x03
                && std::memcmp (d + 5, "BIN ", 4) == 0 && std::memcmp (d + 9, name, (size_t) length) == 0;
        }

        // Notes the device's address in its concrete type before ownership moves on to the
        // PluggedDevice. The raw pointer does not own anything and is good only as long as that
        // device lives.
        std::unique_ptr<EmulatedDevice> keep (std::unique_ptr<EmulatedDevice> device, auto*& raw)
        {
            raw = static_cast<std::remove_reference_t<decltype (*raw)>*> (device.get());
            return device;
        }
    }

    void EmulatedTrackerUnit::TrackerSide::powerOn()
    {
        device.powerOn();
        busy = {};
    }

    void EmulatedTrackerUnit::TrackerSide::receive (const juce::MidiMessage& m, Messages& out)
    {
        using Boot = HeadTrackerFaults::Boot;

        if (isRequest (m, "BOOT"))
        {
            switch (device.faults.onBoot)
            {
                case Boot::restart:             bootRequested = true; break;
                // The sender gets its acknowledgement, yet no flag is set, so the unit stays a
                // tracker.
                case Boot::acknowledgeAndStay:  out.push_back (FileDump::handshake (FileDump::ack, 0)); break;
                case Boot::waitForEver:         busy.start (0, out); break;
            }
        }
        else if (isRequest (m, "WIPE"))
            wipeRequested = true;
        else
            device.receive (m, out);
    }

    void EmulatedTrackerUnit::TrackerSide::advance (double seconds, Messages& out)
    {
        device.advance (seconds, out);
        busy.advance (seconds, out);
    }

    EmulatedTrackerUnit::EmulatedTrackerUnit (VirtualMidiPorts& ports, int number, HeadTrackerInfo info)
        : tracker (ports, keep (std::make_unique<TrackerSide> (info), trackerSide), "Head Tracker " + juce::String (number)),
          bootloader (ports, std::make_unique<BootloaderDevice> (info.serial, info.bootloader, info.firmware),
                      "Quorvane Bootloader " + juce::String (number))
    {
    }

    // The driver thread calls advance() on both sides, so it has to end before they are unplugged.
    EmulatedTrackerUnit::~EmulatedTrackerUnit()
    {
        stopRealTime();
        unplug();
    }

    void EmulatedTrackerUnit::plug (bool asBootloader)
    {
        switchTo (asBootloader);
    }

    void EmulatedTrackerUnit::unplug()
    {
        // Settings are saved only while the tracker is the plugged side. Otherwise a "WIPE" sent
        // to the bootloader would be undone: the switch back to the tracker passes through here
        // too and would copy the old settings over the cleared ones.
        if (tracker.isPlugged())
            storedSettings = withTracker ([] (HeadTrackerDevice& d) { return d.getSettings(); });

        tracker.unplug();
        bootloader.unplug();
    }

    // Unplugs one personality and plugs the other, carrying what the device keeps over.
    void EmulatedTrackerUnit::switchTo (bool toBootloader)
    {
        unplug();

        if (toBootloader)
        {
            // It tells the same serial number and versions as the tracker it belongs to.
            auto trackerInfo = withTracker ([] (HeadTrackerDevice& d) { return d.info; });
            withBootloader ([this, &trackerInfo] (BootloaderDevice& b)
            {
                b.serial = trackerInfo.serial;
                b.bootloaderVersion = trackerInfo.bootloader;
                b.firmwareVersion = bootloaderShowsFirmware ? trackerInfo.firmware : juce::String();
            });
            bootloader.plug();
        }
        else
        {
            tracker.plug();
            // The settings go in after plug(), since a powerOn() resets them to their defaults.
            withTracker ([this] (HeadTrackerDevice& d) { d.getSettings() = storedSettings.keptOverRestart(); });
        }

        bootloaderPlugged = toBootloader;
    }

    void EmulatedTrackerUnit::advance (double seconds)
    {
        if (tracker.isPlugged())
            tracker.advance (seconds);
        if (bootloader.isPlugged())
            bootloader.advance (seconds);

        settle();
    }

    void EmulatedTrackerUnit::settle()
    {
        // exchange() reads and clears in one step, so a request is carried out once. The wipe
        // comes before the boot request because switchTo() saves the settings on its way: with
        // both pending, the cleared ones are what gets stored.
        if (trackerSide->wipeRequested.exchange (false))
            withTracker ([] (HeadTrackerDevice& d) { d.getSettings() = {}; });

        if (trackerSide->bootRequested.exchange (false) && tracker.isPlugged())
        {
            switchTo (true);
            return;
        }

        if (! bootloader.isPlugged())
            return;

        // The outcome is copied and its request flags cleared in one withBootloader() call, so
        // none is acted on twice. installedVersion is not cleared.
        const auto outcome = withBootloader ([] (BootloaderDevice& b)
        {
            const auto o = b.outcome;
            b.outcome.runRequested = b.outcome.bootloaderRestartRequested = false;
            b.outcome.wipeRequested = b.outcome.unplugRequested = false;
            return o;
        });

        // No return here, so a wipe can be combined with one of the requests below. Among those,
        // unplugging wins over a bootloader restart, and that wins over "RUN".
        if (outcome.wipeRequested)
            storedSettings = {};

        if (outcome.unplugRequested)
        {
            unplug();
            return;
        }

        if (outcome.bootloaderRestartRequested)
        {
            switchTo (true);
            return;
        }

        if (outcome.runRequested)
        {
            const auto& installed = outcome.installedVersion;
            const bool newBootloader = installed == bootloaderImageLine;

            // An empty version means nothing was installed, and both reported versions stay as
            // they were.
            if (installed.isNotEmpty())
                withTracker ([&] (HeadTrackerDevice& d)
                {
                    if (newBootloader)
                        d.info.bootloader = newBootloaderVersion;
                    else
                        d.info.firmware = installed;
                });

            // Comes after the new version is written, so the tracker is back on its ports already
            // reporting it.
            switchTo (false);
        }
    }

    void EmulatedTrackerUnit::startRealTime()
    {
        driver.start ([this] (ClockThread& thread)
        {
            // Named, so that what the emulated device costs can be told apart from the program's
            // own threads where both run in one process (bench/idle.py).
            juce::Thread::setCurrentThreadName ("emulated unit");

            auto last = ClockThread::Clock::now();
            while (! thread.waitFor (0.002))
            {
                const auto now = ClockThread::Clock::now();
                // The measured time is passed on, not the nominal 2 ms, so late wake-ups don't
                // slow the device's clock: a wake after 5 ms advances it by 0.005 s.
                advance (std::chrono::duration<double> (now - last).count());
                last = now;
            }
        });
    }

    void EmulatedTrackerUnit::stopRealTime()
    {
        driver.stop();
    }
}
