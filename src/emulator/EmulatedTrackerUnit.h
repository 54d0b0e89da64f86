#pragma once

#include "BootloaderDevice.h"
#include "PluggedDevice.h"

#include <atomic>

namespace Emulator
{
    // One emulated tracker together with its bootloader. It starts as a head tracker on ports
    // "Head Tracker <n>". "BOOT" makes those ports vanish and "Quorvane Bootloader <n>" appear;
    // the bootloader's "RUN" turns it back into the tracker, now reporting the version it
    // installed. The faults of either side may keep it where it is, or bring the bootloader
    // back after "RUN". "WIPE" (to either) resets the stored settings, which otherwise
    // survive restarts (all but the travel mode, which a tracker starts without).
    //
    // The switch happens in advance() (or on the real-time driver), never inside the call that
    // asked for it, just as a real device restarts a moment after it was told to.
    class EmulatedTrackerUnit
    {
    public:
        EmulatedTrackerUnit (VirtualMidiPorts& ports, int number, HeadTrackerInfo info = {});
        ~EmulatedTrackerUnit();

        // The unit appears as a tracker, or as a bootloader (a tracker that starts in it).
        void plug (bool asBootloader = false);
        void unplug();

        bool inBootloader() const noexcept      { return bootloaderPlugged; }

        // Whether the bootloader's info text carries the firmware version (some leave it out).
        bool bootloaderShowsFirmware = true;

        // An image whose main line is `bootloaderImageLine` is a new bootloader: once it is in,
        // the unit reports `newBootloaderVersion` as its bootloader and keeps its firmware. Any
        // other image is firmware, and its main line becomes the firmware version.
        juce::String bootloaderImageLine { "9.99 (blug)" };
        juce::String newBootloaderVersion { "1.18 (2023-03-20)" };

        // Lets time pass for whichever personality is plugged, then carries out a restart or an
        // unplugging that it asked for.
        void advance (double seconds);

        void startRealTime();
        void stopRealTime();

        // Runs f with the tracker's or the bootloader's behaviour, serialised with what it does.
        template <typename Function>
        auto withTracker (Function&& f)     { return tracker.withDevice ([&f] (EmulatedDevice& d) { return f (static_cast<TrackerSide&> (d).device); }); }

        template <typename Function>
        auto withBootloader (Function&& f)  { return bootloader.withDevice ([&f] (EmulatedDevice& d) { return f (static_cast<BootloaderDevice&> (d)); }); }

        PluggedDevice& trackerPorts() noexcept      { return tracker; }
        PluggedDevice& bootloaderPorts() noexcept   { return bootloader; }

    private:
        // The head tracker, with the two requests that concern the unit as a whole.
        struct TrackerSide final : EmulatedDevice
        {
            explicit TrackerSide (HeadTrackerInfo info) : device (std::move (info)) {}

            HeadTrackerDevice device;
            BusyReply busy;
            std::atomic<bool> bootRequested { false }, wipeRequested { false };

            void powerOn() override;
            void receive (const juce::MidiMessage& m, Messages& out) override;
            void advance (double seconds, Messages& out) override;
        };

        void settle();
        void switchTo (bool toBootloader);

        TrackerSide* trackerSide;
        PluggedDevice tracker, bootloader;
        HeadTrackerDevice::Settings storedSettings;
        std::atomic<bool> bootloaderPlugged { false };

        ClockThread driver;
    };
}
