#pragma once

#include "midi/MidiScanner.h"

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>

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

    // Installs a firmware image into a head tracker: asks the tracker to restart into its
    // bootloader, sends the image's header text and then its payload as MIDI File Dumps, one
    // packet per ACK, asks the bootloader to run the new program, and reports every step.
    // Keeps one job per device it has seen; a device away for a restart finds its job again
    // by serial number (or, without one, by the first line of its info text).
    //
    // Threads: startUpgrade(), tick() and the connect and disconnect callbacks run on the
    // message thread; device replies arrive on the MIDI input thread and are handled there.
    // The jobs are guarded by a lock that is never held while sending, waiting or calling a
    // listener. What a reply changes is told on the message thread: the news waits in a queue,
    // in the order it happened, and nothing ever blocks the MIDI input thread for it.
    class UpgradeManager : public MidiScanner::Listener,
                           private juce::Timer,
                           private juce::AsyncUpdater
    {
    public:
        struct Listener
        {
            virtual ~Listener() = default;

            // Message thread. A device appeared or reappeared, or a tracker that finished a
            // transfer is taken as back at once. Told late, a device that has gone meanwhile is
            // not told of.
            virtual void upgradeDeviceConnected (const MidiScanner::Device&, const juce::String& /*serial*/,
                                                 const juce::String& /*name*/, bool /*isBootloader*/) {}

            // Message thread. The device of that job disappeared.
            virtual void upgradeDeviceDisconnected (const juce::String& /*serial*/, const juce::String& /*name*/) {}

            // Message thread. The job entered this state; when a device's reply caused it, some
            // time after the fact, but always after what was told before it.
            virtual void upgradeStateChanged (const juce::String& /*serial*/, const juce::String& /*name*/, UpgradeState) {}

            // Message thread. While Transferring: the image's packets acknowledged so far, told
            // once with none as the transfer starts and then after each acknowledgement, in
            // order with the states.
            virtual void upgradeProgressChanged (const juce::String& /*serial*/, const juce::String& /*name*/, UpgradeProgress) {}

            // MIDI input thread. A message from the device that is neither a File Dump message
            // nor a handshake reply; only for listeners added to hear them.
            virtual void upgradeMessageUnhandled (const juce::String& /*serial*/, const juce::String& /*name*/,
                                                  const juce::MidiMessage&) {}
        };

        // How the manager waits while a bootloader answers (the calling thread sleeps by
        // default); tests pass their own to run the device meanwhile.
        using Wait = std::function<void (int milliseconds)>;

        // Registers with the scanner. The 100 ms time-out timer runs only while some step waits.
        explicit UpgradeManager (MidiScanner& scanner, Wait wait = {});
        ~UpgradeManager() override;

        // Only listeners that ask for them hear of unhandled messages: every orientation sample
        // is one, and nobody else need pay for it.
        void addListener (Listener* listener, bool hearsUnhandledMessages = false);

        // Installs an image into the device. The texts and bytes are not copied: they must
        // outlive the upgrade. Message thread; may block it for about 105 ms when the device
        // is a bootloader already. `backAsTracker`: the installed program, once run, comes back
        // as the tracker, so that a bootloader coming back instead means it did not start (the
        // firmware); clear for an image that may wake up as the bootloader (the program that
        // rewrites the bootloader, which leaves no firmware behind).
        void startUpgrade (const MidiScanner::Device& device, const char* headerText, const std::uint8_t* payload,
                           int headerLength, int payloadLength, bool isImage, bool backAsTracker = true);

        // The 100 ms step: counts down running time-outs, failing the jobs whose time ran out;
        // with none left running it stops the timer. Message thread.
        void tick();
        bool isTimingOut() const noexcept   { return isTimerRunning(); }

        // Tells the listeners what waits for the message thread, in order; the message loop does
        // it otherwise. Message thread.
        void deliverNews();

        // The state of the job of the device with this key (Idle when it has none).
        UpgradeState getState (const juce::String& key);

        // Every wait for the device ends: a restart, an answer to "READY" and the ACK of each
        // packet have 2 s. WAIT gives the device 2 s more each time, but never lets one step
        // last past 30 s: room for a slow part erasing its whole flash many times over, while
        // a device that says WAIT for ever still ends in Failed.
        static constexpr int ticksPerTimeout = 20;
        static constexpr int maxTicksPerStep = 300;
        static constexpr int readyWaitMilliseconds = 100;
        static constexpr int tickMilliseconds = 100;

        // Scanner callbacks.
        void deviceConnected (const juce::String& key) override;
        void deviceDisconnected (const juce::String& key) override;
        void messageReceived (const MidiScanner::Device& device, const juce::MidiMessage& message) override;

    private:
        struct UpgradeJob;
        struct Outbox;

        void timerCallback() override   { tick(); }
        void handleAsyncUpdate() override     { deliverNews(); }
        void runTimeOuts();

        // Runs the action on the message thread: at once (after the news that waits) when called
        // there, otherwise queued for deliverNews().
        void onMessageThread (std::function<void()> action);

        // Runs step (Outbox&) with the jobs locked; what the step put into the outbox is sent
        // and told once the lock is released. Every change of a job goes through here.
        template <typename Step>
        auto locked (const juce::String& deviceKey, Step&& step);

        UpgradeJob* findJob (const MidiScanner::Device& device);
        UpgradeJob& findOrCreateJob (const MidiScanner::Device& device);
        void enter (UpgradeJob& job, UpgradeState state, Outbox& out);
        void reset (UpgradeJob& job);
        void sendFile (UpgradeJob& job, const char* type, const char* name, const std::uint8_t* data, std::uint32_t length, Outbox& out);
        void sendNextPacket (UpgradeJob& job, Outbox& out);
        void tellProgress (UpgradeJob& job, Outbox& out);
        void announceConnected (UpgradeJob& job, const MidiScanner::Device& device, Outbox& out);
        void beginTransfer (const MidiScanner::Device& device);
        void clearRememberedIdentity();

        MidiScanner& scanner;
        Wait wait;
        std::vector<Listener*> listeners, unhandledListeners;

        std::mutex lock;
        std::vector<std::unique_ptr<UpgradeJob>> jobs;
        juce::String savedName, savedSerial;
        UpgradeState savedState = UpgradeState::Idle;
        std::atomic<bool> timing { false };     // the timer runs or is about to

        std::mutex newsLock;
        std::deque<std::function<void()>> news;

        JUCE_DECLARE_NON_COPYABLE (UpgradeManager)
    };
}
