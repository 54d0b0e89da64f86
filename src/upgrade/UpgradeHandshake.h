#pragma once

#include "midi/FileDump.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

namespace Midi
{
    enum class UpgradeState : int
    {
        Idle = 0,
        WaitingForBootloader = 1,   // the tracker was asked to restart into its bootloader
        Transferring = 2,
        Restarting = 3,             // the bootloader took the image and was asked to run it
        Succeeded = 4,
        BootloaderNotReady = 5,     // no answer to "READY" within 100 ms
        Failed = 6,                 // NAK, CANCEL, time-out, or unplugged during the transfer
        StillInBootloader = 7       // asked to run the new program, it came back as its bootloader;
                                    // Failed follows at once
    };

    // How far an image's transfer is: its packets the device acknowledged, out of all of them.
    struct UpgradeProgress
    {
        int acknowledged = 0;
        int total = 0;

        int percent() const noexcept        { return total > 0 ? (int) ((juce::int64) acknowledged * 100 / total) : 0; }
        bool operator== (const UpgradeProgress&) const = default;
    };

    // What an upgrade installs. The texts and bytes are not copied: they outlive the upgrade.
    struct UpgradeImage
    {
        const char* headerText = nullptr;
        const std::uint8_t* payload = nullptr;
        int headerLength = 0;
        int payloadLength = 0;
        bool isImage = false;
        bool backAsTracker = true;      // once run, only the tracker's return is success
    };

    // One device's upgrade as a state machine and nothing else: each step takes what happened
    // (a request, a device's return or departure, a reply, a tick of the 100 ms clock) and gives
    // back what to send the device and what to tell, in order. No lock, thread, timer or port:
    // whoever owns it runs the steps one at a time and carries out what they decide.
    class UpgradeHandshake
    {
    public:
        struct Event
        {
            enum class Kind : std::uint8_t
            {
                start,              // install `image`; `fromBootloader`: the device is one already
                sendInfo,           // the transfer begins: the image's header text as "INFO"
                askReady,           // 5 ms later: "READY"
                readyWaitOver,      // 100 ms after that: the payload, or the bootloader was not ready
                deviceBack,         // the device (re)appeared, as its bootloader when `fromBootloader`
                deviceGone,
                reply,              // a File Dump message from the device: `data`, `length` (F0 and F7 off)
                tick                // 100 ms passed
            };

            Kind kind;
            bool fromBootloader = false;
            const std::uint8_t* data = nullptr;
            int length = 0;
            const UpgradeImage* image = nullptr;
        };

        // One thing a step decided, in the order it must be done.
        struct Effect
        {
            enum class Kind : std::uint8_t
            {
                send,               // `message` to the device
                state,              // the job entered `state`
                progress,           // the transfer's `progress`
                deviceBack          // the listeners hear the device as back (a tracker done with a plain transfer)
            };

            Kind kind;
            juce::MidiMessage message {};
            UpgradeState state = UpgradeState::Idle;
            UpgradeProgress progress {};
        };

        // What happens to the identity the owner remembers across a device's restart.
        enum class Identity : std::uint8_t
        {
            unchanged,
            forgetIfThis,           // this upgrade ended: forget it if it is the one remembered
            forget,                 // forget whichever is remembered
            remember                // the device went away to restart: its job waits for it
        };

        struct Outcome
        {
            std::vector<Effect> effects;
            bool startsTimeOut = false;         // a time-out started: ticks must come
            bool beginTransfer = false;         // the device is a bootloader that waits for the image
            bool unhandled = false;             // a reply that is no File Dump message the receiver takes
            Identity identity = Identity::unchanged;
        };

        Outcome step (const Event&);

        UpgradeState getState() const noexcept          { return state; }
        bool isTimingOut() const noexcept               { return timeoutTicks > 0; }

        // Every wait for the device ends: a restart, an answer to "READY" and the ACK of each
        // packet have 2 s. WAIT gives the device 2 s more each time, but never lets one step
        // last past 30 s: room for a slow part erasing its whole flash many times over, while
        // a device that says WAIT for ever still ends in Failed.
        static constexpr int ticksPerTimeout = 20;
        static constexpr int maxTicksPerStep = 300;

        // Taken when the device comes back after a restart the owner remembered.
        void restoreState (UpgradeState s) noexcept     { state = s; }

    private:
        // What a running time-out waits for, and so the only answer that stops it: the device
        // back after a restart, the ACK of the packet just sent, the EOF that answers "READY",
        // or the EOF that ends the payload. With nothing, no answer stops one that still runs.
        enum class Awaiting : std::uint8_t { nothing, restart, ack, ready, endOfFile };

        void start (const Event&, Outcome&);
        void sendInfo (Outcome&);
        void askReady (Outcome&);
        void readyWaitOver (Outcome&);
        void deviceBack (bool isBootloader, Outcome&);
        void deviceGone (Outcome&);
        void reply (const Event&, Outcome&);
        void tick (Outcome&);

        void enter (UpgradeState, Outcome&);
        void reset (Outcome&);
        void await (Awaiting, Outcome&) noexcept;
        void stopWaiting() noexcept;
        void holdOff() noexcept;
        void sendFile (const char* type, const char* name, const std::uint8_t* data, std::uint32_t length, Outcome&);
        void sendNextPacket (Outcome&);
        static void send (juce::MidiMessage, Outcome&);
        static void forget (Identity, Outcome&) noexcept;

        std::uint8_t packetNumber = 0;
        const std::uint8_t* data = nullptr;
        std::uint32_t sentBytes = 0;
        std::uint32_t totalBytes = 0;
        FileDumpReceiver receiver;
        UpgradeState state = UpgradeState::Idle;
        UpgradeImage image;
        bool restartAfterTransfer = false;
        std::uint8_t timeoutTicks = 0;
        Awaiting awaiting = Awaiting::nothing;
        std::uint16_t stepTicksLeft = 0;    // the most the step may last, however often WAIT comes
        bool bootloaderReady = false;       // EOF answered "READY"
        UpgradeProgress progress;           // of the image, while Transferring
    };
}
