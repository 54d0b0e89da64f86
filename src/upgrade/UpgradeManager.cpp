#include "UpgradeManager.h"

#include <algorithm>

namespace Midi
{
    struct UpgradeManager::UpgradeJob
    {
        juce::String serial;
        juce::String name;
        UpgradeHandshake handshake;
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
            actions.push_back ([this, m = std::move (message)] { owner.channel.send (deviceKey, m); });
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

        using Event = UpgradeHandshake::Event;
    }

    //==============================================================================
    UpgradeManager::UpgradeManager (MidiScanner& s, TrackerConnection::UpgradeChannel c, Wait w)
        : scanner (s),
          channel (c),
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
        return job != nullptr ? job->handshake.getState() : UpgradeState::Idle;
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
            job->handshake.restoreState (savedState);

        return *job;
    }

    UpgradeHandshake::Outcome UpgradeManager::run (UpgradeJob& job, const Event& event, Outbox& out, const MidiScanner::Device* device)
    {
        auto outcome = job.handshake.step (event);

        for (auto& effect : outcome.effects)
        {
            using Kind = UpgradeHandshake::Effect::Kind;

            switch (effect.kind)
            {
                case Kind::send:
                    out.send (std::move (effect.message));
                    break;

                case Kind::state:
                    out.tell ([serial = job.serial, name = job.name, s = effect.state] (Listener& l) { l.upgradeStateChanged (serial, name, s); });
                    break;

                case Kind::progress:
                    out.tell ([serial = job.serial, name = job.name, p = effect.progress] (Listener& l) { l.upgradeProgressChanged (serial, name, p); });
                    break;

                case Kind::deviceBack:
                    jassert (device != nullptr);
                    if (device != nullptr)
                        announceConnected (job, *device, out);
                    break;
            }
        }

        out.startsTimeOut = out.startsTimeOut || outcome.startsTimeOut;

        using Identity = UpgradeHandshake::Identity;

        switch (outcome.identity)
        {
            case Identity::unchanged:
                break;

            case Identity::forgetIfThis:
                if (savedName == job.name && savedSerial == job.serial)
                    clearRememberedIdentity();
                break;

            case Identity::forget:
                clearRememberedIdentity();
                break;

            case Identity::remember:
                savedName = job.name;
                savedSerial = job.serial;
                savedState = job.handshake.getState();
                break;
        }

        outcome.effects.clear();
        return outcome;
    }

    void UpgradeManager::clearRememberedIdentity()
    {
        savedName = {};
        savedSerial = {};
        savedState = UpgradeState::Idle;
    }

    //==============================================================================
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
        const UpgradeImage image { headerText, payload, headerLength, payloadLength, isImage, backAsTracker };

        const bool transferNow = locked (device.key, [&] (Outbox& out)
        {
            auto* job = findJob (device);
            return job != nullptr
                && run (*job, { Event::Kind::start, device.isBootloader != 0, nullptr, 0, &image }, out).beginTransfer;
        });

        if (transferNow)
            beginTransfer (device);
    }

    // The handshake's three steps towards the payload, with the waits between them. The waits
    // happen with the lock released: the bootloader's answer is handled on the MIDI input
    // thread meanwhile.
    void UpgradeManager::beginTransfer (const MidiScanner::Device& device)
    {
        const auto stepJob = [this, &device] (Event::Kind kind)
        {
            return locked (device.key, [&] (Outbox& out)
            {
                auto* job = findJob (device);
                if (job != nullptr)
                    run (*job, { kind }, out);
                return job != nullptr;
            });
        };

        if (! stepJob (Event::Kind::sendInfo))
            return;

        wait (5);
        stepJob (Event::Kind::askReady);
        wait (readyWaitMilliseconds);
        stepJob (Event::Kind::readyWaitOver);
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
            return run (job, { Event::Kind::deviceBack, device->isBootloader != 0 }, out).beginTransfer;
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

            const auto outcome = run (*job, { Event::Kind::deviceGone }, out);
            out.tell ([serial = job->serial, name = job->name] (Listener& l) { l.upgradeDeviceDisconnected (serial, name); });

            // A job that waits for its device's restart stays; the others go with the device.
            if (outcome.identity != UpgradeHandshake::Identity::remember)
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

            const auto outcome = run (*job, { Event::Kind::reply, device.isBootloader != 0, data, length }, out, &device);

            if (outcome.unhandled && ! unhandledListeners.empty())
                out.tellUnhandled ([serial = job->serial, name = job->name, message] (Listener& l)
                {
                    l.upgradeMessageUnhandled (serial, name, message);
                });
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
                run (*job, { Event::Kind::tick }, out);
                running = running || job->handshake.isTimingOut();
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
