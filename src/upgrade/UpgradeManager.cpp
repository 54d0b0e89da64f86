#include "UpgradeManager.h"

#include "midi/TrackerMessages.h"

namespace Midi
{
    struct UpgradeManager::UpgradeJob
    {
        // What a running time-out waits for, and so the only answer that stops it: the device
        // back after a restart, the ACK of the packet just sent, the EOF that answers "READY",
        // or the EOF that ends the payload. With nothing, no answer stops one that still runs.
        enum class Awaiting : std::uint8_t { nothing, restart, ack, ready, endOfFile };

        std::uint8_t packetNumber = 0;
        const std::uint8_t* data = nullptr;
        std::uint32_t sentBytes = 0;
        std::uint32_t totalBytes = 0;
        FileDumpReceiver receiver;
        juce::String serial;
        juce::String name;
        UpgradeState state = UpgradeState::Idle;
        bool isImage = false;
        bool restartAfterTransfer = false;
        bool backAsTracker = false;         // after "RUN", only the tracker's return is success
        std::uint8_t timeoutTicks = 0;
        const char* headerText = nullptr;
        const std::uint8_t* payload = nullptr;
        std::uint8_t headerLength = 0;
        std::int32_t payloadLength = 0;
        Awaiting awaiting = Awaiting::nothing;
        std::uint16_t stepTicksLeft = 0;    // the most the step may last, however often WAIT comes
        bool bootloaderReady = false;       // EOF answered "READY"
        UpgradeProgress progress;           // of the image, while Transferring

        // Starts the step's time-out; the outbox gets the timer going once the lock is released.
        void await (Awaiting what, Outbox& out) noexcept;

        void stopWaiting() noexcept
        {
            awaiting = Awaiting::nothing;
            timeoutTicks = 0;
            stepTicksLeft = 0;
        }

        // WAIT: the device is busy and asks for more time; the time-out starts again, but
        // never runs past the step's deadline.
        void holdOff() noexcept
        {
            if (timeoutTicks > 0)
                timeoutTicks = (std::uint8_t) juce::jmin<int> (ticksPerTimeout, stepTicksLeft);
        }

        // One tick of the time-out; true when the time ran out with it.
        bool countDown() noexcept
        {
            if (timeoutTicks == 0)
                return false;

            --stepTicksLeft;
            if (--timeoutTicks > 0)
                return false;

            stopWaiting();
            return true;
        }
    };

    // What a step decided to send to its device and to tell the listeners, in order. Built
    // while the lock is held and carried out by its destructor: declared before the lock
    // guard, it runs after the guard has released the lock.
    struct UpgradeManager::Outbox
    {
        UpgradeManager& owner;
        juce::String deviceKey;
        std::vector<std::function<void()>> actions;
        bool startsTimeOut = false;

        ~Outbox()
        {
            for (auto& action : actions)
                action();

            if (startsTimeOut)
                owner.runTimeOuts();
        }

        void send (juce::MidiMessage message)
        {
            actions.push_back ([this, m = std::move (message)] { owner.scanner.send (deviceKey, m); });
        }

        // The listeners hear it on the message thread.
        void tell (std::function<void (Listener&)> call)
        {
            actions.push_back ([&o = owner, c = std::move (call)]
            {
                o.onMessageThread ([&o, c] { tellAll (o.listeners, c); });
            });
        }

        // Where the message arrived: every orientation sample comes this way.
        void tellUnhandled (std::function<void (Listener&)> call)
        {
            actions.push_back ([&o = owner, c = std::move (call)] { tellAll (o.unhandledListeners, c); });
        }

        static void tellAll (const std::vector<Listener*>& whom, const std::function<void (Listener&)>& call)
        {
            for (auto* l : whom)
                call (*l);
        }
    };

    void UpgradeManager::UpgradeJob::await (Awaiting what, Outbox& out) noexcept
    {
        awaiting = what;
        timeoutTicks = ticksPerTimeout;
        stepTicksLeft = maxTicksPerStep;
        out.startsTimeOut = true;
    }

    template <typename Step>
    auto UpgradeManager::locked (const juce::String& deviceKey, Step&& step)
    {
        Outbox out { *this, deviceKey, {} };
        std::lock_guard<std::mutex> guard (lock);
        return step (out);
    }

    namespace
    {
        juce::String firstLineOf (const MidiScanner::Device& device)
        {
            return device.info.lines.empty() ? juce::String() : device.info.lines.front().value;
        }

        juce::String serialOf (const MidiScanner::Device& device)
        {
            static const juce::String none ("none");
            return device.hasSerial ? device.key : none;
        }

        bool isHandshake (const std::uint8_t* data, int length, std::uint8_t subId)
        {
            return length == 4 && data[0] == 0x7e && data[1] == 0x00 && data[2] == subId;
        }
    }

    //==============================================================================
    UpgradeManager::UpgradeManager (MidiScanner& s, Wait w)
        : scanner (s),
          wait (w ? std::move (w) : Wait ([] (int ms) { juce::Thread::sleep (ms); }))
    {
        scanner.addListener (this);
    }

    UpgradeManager::~UpgradeManager()
    {
        cancelPendingUpdate();
        stopTimer();
    }

    void UpgradeManager::addListener (Listener* listener, bool hearsUnhandledMessages)
    {
        listeners.push_back (listener);

        if (hearsUnhandledMessages)
            unhandledListeners.push_back (listener);
    }

    UpgradeState UpgradeManager::getState (const juce::String& key)
    {
        auto* device = scanner.findDevice (key);
        const std::lock_guard<std::mutex> guard (lock);
        auto* job = device != nullptr ? findJob (*device) : nullptr;
        return job != nullptr ? job->state : UpgradeState::Idle;
    }

    //==============================================================================
    // A device is matched to its job by serial number. The first line of the info text names
    // the kind of device, the same for every tracker, so it only matches where a serial number
    // is missing on either side: two trackers never share a job.
    UpgradeManager::UpgradeJob* UpgradeManager::findJob (const MidiScanner::Device& device)
    {
        const auto serial = serialOf (device);
        const auto name = firstLineOf (device);

        for (auto& job : jobs)
            if (device.hasSerial && job->serial == serial)
                return job.get();

        for (auto& job : jobs)
            if ((! device.hasSerial || job->serial == "none") && job->name == name)
                return job.get();

        return nullptr;
    }

    UpgradeManager::UpgradeJob& UpgradeManager::findOrCreateJob (const MidiScanner::Device& device)
    {
        auto* job = findJob (device);

        if (job == nullptr)
        {
            jobs.push_back (std::make_unique<UpgradeJob>());
            job = jobs.back().get();
            job->name = firstLineOf (device);
            job->serial = serialOf (device);
        }

        if (savedName == job->name && savedSerial == job->serial)
            job->state = savedState;

        return *job;
    }

    void UpgradeManager::enter (UpgradeJob& job, UpgradeState state, Outbox& out)
    {
        job.state = state;
        out.tell ([serial = job.serial, name = job.name, state] (Listener& l) { l.upgradeStateChanged (serial, name, state); });
    }

    // A job reset by NAK or CANCEL has ended its upgrade: if it was the one remembered across
    // a restart, it is forgotten, so that its device's next appearance starts nothing by itself.
    void UpgradeManager::reset (UpgradeJob& job)
    {
        if (savedName == job.name && savedSerial == job.serial)
            clearRememberedIdentity();

        auto serial = std::move (job.serial);
        auto name = std::move (job.name);
        job = UpgradeJob();
        job.serial = std::move (serial);
        job.name = std::move (name);
    }

    void UpgradeManager::clearRememberedIdentity()
    {
        savedName = {};
        savedSerial = {};
        savedState = UpgradeState::Idle;
    }

    //==============================================================================
    void UpgradeManager::sendNextPacket (UpgradeJob& job, Outbox& out)
    {
        const auto n = juce::jmin<std::uint32_t> (job.totalBytes - job.sentBytes, FileDump::maxPacketBytes);

        // Everything is out: the device's EOF is due, and a device that never sends it must
        // not leave the job waiting for ever.
        if (n == 0)
        {
            job.await (UpgradeJob::Awaiting::endOfFile, out);
            return;
        }

        out.send (FileDump::dataPacket (job.packetNumber, job.data + job.sentBytes, (int) n));
        job.sentBytes += n;
        job.packetNumber = (std::uint8_t) ((job.packetNumber + 1) & 0x7f);
        job.receiver.reset();
        job.await (UpgradeJob::Awaiting::ack, out);
    }

    void UpgradeManager::tellProgress (UpgradeJob& job, Outbox& out)
    {
        out.tell ([serial = job.serial, name = job.name, p = job.progress] (Listener& l) { l.upgradeProgressChanged (serial, name, p); });
    }

    void UpgradeManager::sendFile (UpgradeJob& job, const char* type, const char* name,
                                   const std::uint8_t* data, std::uint32_t length, Outbox& out)
    {
        job.packetNumber = 0;
        job.sentBytes = 0;
        job.data = data;
        job.totalBytes = length;
        out.send (FileDump::header (type, length, name));
        sendNextPacket (job, out);
    }

    // Told from the MIDI input thread, the device may be gone by the time the message thread
    // gets to it: it is looked up again by key there.
    void UpgradeManager::announceConnected (UpgradeJob& job, const MidiScanner::Device& device, Outbox& out)
    {
        out.tell ([this, key = device.key, serial = job.serial, name = firstLineOf (device), boot = device.isBootloader != 0] (Listener& l)
        {
            if (auto* found = scanner.findDevice (key))
                l.upgradeDeviceConnected (*found, serial, name, boot);
        });
    }

    //==============================================================================
    void UpgradeManager::startUpgrade (const MidiScanner::Device& device, const char* headerText, const std::uint8_t* payload,
                                       int headerLength, int payloadLength, bool isImage, bool backAsTracker)
    {
        const bool transferNow = locked (device.key, [&] (Outbox& out)
        {
            auto* job = findJob (device);
            if (job == nullptr)
                return false;

            job->headerText = headerText;
            job->payload = payload;
            job->headerLength = (std::uint8_t) juce::jlimit (0, 255, headerLength);
            job->payloadLength = juce::jmax (0, payloadLength);
            job->isImage = isImage;
            job->restartAfterTransfer = true;
            job->backAsTracker = backAsTracker;

            if (device.isBootloader != 0)
                return true;

            job->await (UpgradeJob::Awaiting::restart, out);
            enter (*job, UpgradeState::WaitingForBootloader, out);
            out.send (TrackerCommand::restartIntoBootloader());
            return false;
        });

        if (transferNow)
            beginTransfer (device);
    }

    // The bootloader gets the image's header text as the file "INFO", is asked whether it is
    // "READY", and has 100 ms to answer with EOF before the payload follows. The wait happens
    // with the lock released: the answer is handled on the MIDI input thread meanwhile.
    void UpgradeManager::beginTransfer (const MidiScanner::Device& device)
    {
        const bool sentInfo = locked (device.key, [&] (Outbox& out)
        {
            auto* job = findJob (device);
            if (job != nullptr)
                sendFile (*job, "TEXT", "INFO", reinterpret_cast<const std::uint8_t*> (job->headerText), job->headerLength, out);
            return job != nullptr;
        });

        if (! sentInfo)
            return;

        wait (5);

        locked (device.key, [&] (Outbox& out)
        {
            if (auto* job = findJob (device))
            {
                out.send (FileDump::request ("BIN ", "READY"));
                job->bootloaderReady = false;
                job->await (UpgradeJob::Awaiting::ready, out);
            }
        });

        wait (readyWaitMilliseconds);

        locked (device.key, [&] (Outbox& out)
        {
            auto* job = findJob (device);
            if (job == nullptr)
                return;

            if (job->bootloaderReady)
            {
                enter (*job, UpgradeState::Transferring, out);
                job->progress = { 0, (job->payloadLength + FileDump::maxPacketBytes - 1) / FileDump::maxPacketBytes };
                tellProgress (*job, out);
                sendFile (*job, "BIN ", job->isImage ? "IMAGE" : "PLAIN", job->payload, (std::uint32_t) job->payloadLength, out);
            }
            else if (job->awaiting == UpgradeJob::Awaiting::ready)
            {
                // Too late now: an EOF after this is not taken, and the time-out armed with
                // "READY" runs out.
                job->awaiting = UpgradeJob::Awaiting::nothing;
                enter (*job, UpgradeState::BootloaderNotReady, out);
            }

            // Otherwise a NAK or CANCEL ended the job meanwhile.
        });
    }

    //==============================================================================
    void UpgradeManager::deviceConnected (const juce::String& key)
    {
        auto* device = scanner.findDevice (key);
        if (device == nullptr)
            return;

        const bool shouldBeginTransfer = locked (key, [&] (Outbox& out)
        {
            auto& job = findOrCreateJob (*device);
            announceConnected (job, *device, out);

            // Only the restart a job waits for stops its time-out: any other device that turns up
            // under the same serial number leaves a running step as it was.
            const bool awaited = job.state == UpgradeState::WaitingForBootloader || job.state == UpgradeState::Restarting;
            if (! awaited)
                return false;

            job.stopWaiting();
            const bool isBootloader = device->isBootloader != 0;

            if (job.state == UpgradeState::WaitingForBootloader && isBootloader)
                return true;

            if (job.state == UpgradeState::WaitingForBootloader)
            {
                // The tracker came back as itself, not as its bootloader: the restart it was
                // asked for did not happen, and an image must never go to a running tracker.
                enter (job, UpgradeState::Failed, out);
                reset (job);
                clearRememberedIdentity();
            }
            else if (isBootloader && job.backAsTracker)
            {
                // Asked to run the new firmware, it came back as its bootloader: the program did
                // not start, whatever the bootloader said of the image.
                enter (job, UpgradeState::StillInBootloader, out);
                enter (job, UpgradeState::Failed, out);
                reset (job);
                clearRememberedIdentity();
            }
            else
            {
                job.state = UpgradeState::Succeeded;
                clearRememberedIdentity();
                enter (job, UpgradeState::Succeeded, out);
            }
            return false;
        });

        if (shouldBeginTransfer)
            beginTransfer (*device);
    }

    void UpgradeManager::deviceDisconnected (const juce::String& key)
    {
        auto* device = scanner.findDevice (key);
        if (device == nullptr)
            return;

        locked (key, [&] (Outbox& out)
        {
            auto* job = findJob (*device);
            if (job == nullptr)
                return;

            if (job->state == UpgradeState::Transferring)
            {
                enter (*job, UpgradeState::Failed, out);
                reset (*job);
            }

            out.tell ([serial = job->serial, name = job->name] (Listener& l) { l.upgradeDeviceDisconnected (serial, name); });

            if (job->state == UpgradeState::WaitingForBootloader || job->state == UpgradeState::Restarting)
            {
                savedName = job->name;
                savedSerial = job->serial;
                savedState = job->state;
                return;
            }

            clearRememberedIdentity();
            jobs.erase (std::find_if (jobs.begin(), jobs.end(), [job] (auto& j) { return j.get() == job; }));
        });
    }

    [[gnu::hot]] void UpgradeManager::messageReceived (const MidiScanner::Device& device, const juce::MidiMessage& message)
    {
        const bool isSysEx = message.getRawDataSize() >= 2 && message.getRawData()[0] == 0xf0;
        const auto* data = isSysEx ? message.getRawData() + 1 : nullptr;
        const int length = isSysEx ? message.getRawDataSize() - 2 : 0;

        // A device's own messages, every orientation sample among them, concern no upgrade:
        // they are passed on as they are, with no lock taken and nothing copied.
        if (! FileDumpReceiver::mayHandle (data, (size_t) length))
        {
            if (! unhandledListeners.empty())
            {
                const auto serial = serialOf (device);
                const auto name = firstLineOf (device);
                for (auto* l : unhandledListeners)
                    l->upgradeMessageUnhandled (serial, name, message);
            }
            return;
        }

        locked (device.key, [&] (Outbox& out)
        {
            auto* job = findJob (device);
            if (job == nullptr)
                return;

            // Only what this message says counts: a handshake the receiver leaves unclassified must
            // not make the previous answer act a second time.
            auto& receiver = job->receiver;
            const auto previous = receiver.result;
            receiver.result = FileDumpReceiver::none;

            if (! receiver.handle (data, (size_t) length))
            {
                receiver.result = previous;
                if (! unhandledListeners.empty())
                    out.tellUnhandled ([serial = job->serial, name = job->name, message] (Listener& l)
                    {
                        l.upgradeMessageUnhandled (serial, name, message);
                    });
                return;
            }

            // An ACK or EOF that the running step does not wait for changes nothing: a device
            // acknowledging "BOOT" or "RUN" and staying where it is must still run out of time.
            using Awaiting = UpgradeJob::Awaiting;

            switch (receiver.result)
            {
                case FileDumpReceiver::ackReceived:
                    if (job->awaiting != Awaiting::ack)
                        break;

                    job->stopWaiting();
                    if (job->state == UpgradeState::Transferring)
                    {
                        ++job->progress.acknowledged;
                        tellProgress (*job, out);
                        sendNextPacket (*job, out);
                    }
                    break;

                case FileDumpReceiver::nakReceived:
                    enter (*job, UpgradeState::Failed, out);
                    reset (*job);
                    break;

                case FileDumpReceiver::endOfFileReceived:
                    if (job->awaiting == Awaiting::ready)
                    {
                        // The bootloader is ready: beginTransfer() sends the payload.
                        job->stopWaiting();
                        job->bootloaderReady = true;
                    }
                    else if (job->awaiting != Awaiting::endOfFile)
                    {
                        break;
                    }
                    else if (! job->restartAfterTransfer)
                    {
                        job->stopWaiting();
                        enter (*job, UpgradeState::Succeeded, out);
                        clearRememberedIdentity();
                    }
                    else
                    {
                        if (device.isBootloader != 0)
                            out.send (FileDump::request ("BIN ", "RUN"));
                        else
                            announceConnected (*job, device, out);

                        job->await (Awaiting::restart, out);
                        enter (*job, UpgradeState::Restarting, out);
                    }
                    break;

                case FileDumpReceiver::none:
                    receiver.result = previous;

                    // WAIT: the device needs longer; CANCEL: it gives up on the transfer.
                    if (isHandshake (data, length, FileDump::wait))
                    {
                        job->holdOff();
                    }
                    else if (isHandshake (data, length, FileDump::cancel))
                    {
                        enter (*job, UpgradeState::Failed, out);
                        reset (*job);
                    }
                    break;

                default:
                    break;      // dump headers and data packets from the device need nothing here
            }
        });
    }

    //==============================================================================
    void UpgradeManager::tick()
    {
        bool running = false;

        locked ({}, [&] (Outbox& out)
        {
            for (auto& job : jobs)
            {
                if (job->countDown())
                    enter (*job, UpgradeState::Failed, out);

                running = running || job->timeoutTicks > 0;
            }

            // Cleared under the lock: a step that starts a time-out after this sees it cleared
            // once the lock is released, and starts the timer again.
            if (! running)
                timing.store (false);
        });

        if (! running)
            stopTimer();
    }

    // Any thread. The first time-out after a quiet spell starts the timer on the message thread,
    // as a MIDI input thread must not wait for the timers' lock.
    void UpgradeManager::runTimeOuts()
    {
        if (timing.exchange (true))
            return;

        onMessageThread ([this]
        {
            if (timing.load())
                startTimer (tickMilliseconds);
        });
    }

    void UpgradeManager::onMessageThread (std::function<void()> action)
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
        {
            deliverNews();
            action();
            return;
        }

        {
            const std::lock_guard<std::mutex> guard (newsLock);
            news.push_back (std::move (action));
        }

        triggerAsyncUpdate();
    }

    void UpgradeManager::deliverNews()
    {
        for (;;)
        {
            std::function<void()> next;
            {
                const std::lock_guard<std::mutex> guard (newsLock);
                if (news.empty())
                    return;

                next = std::move (news.front());
                news.pop_front();
            }

            next();
        }
    }
}
