#pragma once

#include "EmulatedDevice.h"
#include "midi/FileDump.h"

#include <cstdint>
#include <vector>

namespace Emulator
{
    // The CRC-32 (IEEE 802.3) that an image's header text carries for its payload.
    std::uint32_t crc32 (const std::uint8_t* data, std::size_t size) noexcept;

    // Ways to make the emulated bootloader misbehave. Packet numbers count the payload's data
    // packets from 0; -1 means never.
    struct BootloaderFaults
    {
        int nakAtPacket = -1;
        int waitAtPacket = -1;          // answers WAIT every second, and ACKs after waitSeconds
        double waitSeconds = 1.0;
        int waitForEverAtPacket = -1;   // answers WAIT every second and never ACKs
        int cancelAtPacket = -1;        // answers CANCEL instead of ACK
        int unplugAtPacket = -1;        // asks to be unplugged instead of answering
        double readyDelay = 0.0;        // seconds before EOF answers "READY"

        // afterPayload: the last packet is ACKed but no EOF follows.
        enum class Silence { never, afterInfo, afterReady, afterPacket, afterPayload, afterRun };
        Silence silence = Silence::never;
        int silentFromPacket = 0;       // with afterPacket: the first payload packet left unanswered

        // What "RUN" brings about: the new program starts (the unit comes back as its tracker);
        // or the bootloader acknowledges it and stays; or it answers WAIT every second and
        // stays; or it restarts into itself, as when the new program will not start.
        enum class Run { restart, acknowledgeAndStay, waitForEver, restartIntoBootloader };
        Run onRun = Run::restart;
    };

    // What an emulated bootloader takes and what it is asked to do, for the unit that owns it.
    struct BootloaderOutcome
    {
        juce::String installedVersion;  // the "m" line of the header text of the last good image
        bool runRequested = false;
        bool bootloaderRestartRequested = false;
        bool wipeRequested = false;
        bool unplugRequested = false;
    };

    // The device side of a firmware upgrade: a tracker's bootloader. It answers the device info
    // request, takes an image's header text as the file "INFO", answers "READY" with EOF, takes
    // the payload ("IMAGE" or "PLAIN") with an ACK for every packet while checking packet order,
    // checksums, the total length and the CRC-32 that the header text's "~" line gives, and ends
    // with EOF when all is good or NAK when not. "RUN" and "WIPE" are left to its owner.
    class BootloaderDevice final : public EmulatedDevice
    {
    public:
        BootloaderDevice (juce::String serial, juce::String bootloaderVersion, juce::String firmwareVersion);

        juce::String serial, bootloaderVersion, firmwareVersion;    // firmware may be empty
        BootloaderFaults faults;
        BootloaderOutcome outcome;

        void powerOn() override;
        void receive (const juce::MidiMessage& message, Messages& out) override;
        void advance (double seconds, Messages& out) override;

        // What it received, for tests.
        int payloadPacketsTaken() const noexcept    { return payloadPackets; }
        bool isSilent() const noexcept              { return silent; }

    private:
        enum class File { none, info, payload };

        void answer (const juce::MidiMessage& message, Messages& out, double delay = 0.0);
        void takeHeader (const std::uint8_t* d, int n, Messages& out);
        void takePacket (const std::uint8_t* d, int n, Messages& out);
        void takeRequest (const juce::String& name, Messages& out);
        void finishPayload (Messages& out);
        void goSilentIf (BootloaderFaults::Silence when);

        struct Delayed { double due; juce::MidiMessage message; };

        double time = 0.0;
        std::vector<Delayed> delayed;
        bool silent = false;
        BusyReply busy;

        File file = File::none;
        std::uint32_t announcedLength = 0;
        FileDumpReceiver receiver;
        std::vector<std::uint8_t> infoText, payload;
        int payloadPackets = 0;
        bool infoGood = false;
    };
}
