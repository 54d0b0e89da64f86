#pragma once

#include "UpgradeHandshake.h"

#include "midi/MidiScanner.h"
#include "midi/TrackerConnection.h"

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>

namespace Midi
{
    // Installs a firmware image into a head tracker: asks the tracker to restart into its
    // bootloader, sends the image's header text and then its payload as MIDI File Dumps, one
    // packet per ACK, asks the bootloader to run the new program, and reports every step.
    // Keeps one job per device it has seen; a device away for a restart finds its job again
    // by serial number (or, without one, by the first line of its info text).
    //
    // Each job's handshake is an UpgradeHandshake; this class runs its steps and carries out
    // what they decide. Messages go out through the channel the tracker connection lends it.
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

        // Registers with the scanner, and sends through the connection's channel. The 100 ms
        // time-out timer runs only while some step waits.
        UpgradeManager (MidiScanner& scanner, TrackerConnection::UpgradeChannel channel, Wait wait = {});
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

        static constexpr int ticksPerTimeout = UpgradeHandshake::ticksPerTimeout;
        static constexpr int maxTicksPerStep = UpgradeHandshake::maxTicksPerStep;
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

        // Carries out what a step of the job's handshake decided: sends and news go into the
        // outbox, the remembered identity changes at once. `device`: where the step's message
        // came from, when it came from one.
        UpgradeHandshake::Outcome run (UpgradeJob& job, const UpgradeHandshake::Event& event, Outbox& out,
                                       const MidiScanner::Device* device = nullptr);

        void announceConnected (UpgradeJob& job, const MidiScanner::Device& device, Outbox& out);
        void beginTransfer (const MidiScanner::Device& device);
        void clearRememberedIdentity();

        MidiScanner& scanner;
        TrackerConnection::UpgradeChannel channel;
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
