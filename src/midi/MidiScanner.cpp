#include "MidiScanner.h"

#include <algorithm>

namespace Midi
{
    // How the two threads share the scanner.
    //
    // The MIDI input thread finds the port of every incoming message, feeds the info reply into
    // the receiver, forms devices and queues their keys; the message thread scans, announces,
    // and removes devices and ports. Both do their list work under `lock`, briefly. Nothing is
    // called with the lock held: no listener, no send, no start or stop of an input (stopping
    // waits for the MIDI thread, which may be waiting for the lock).
    //
    // After the MIDI thread lets go of the lock it still uses the device it found, to call the
    // listeners. That is safe because records are freed in this order: detach them from the
    // lists under the lock (the MIDI thread can no longer find them), stop the input (which
    // waits for a delivery in progress, the only one that can hold them), then delete.
    // Outputs are shared handles for the same reason: a send may run on the MIDI thread while
    // the message thread closes the port.

    using Lock = std::lock_guard<std::mutex>;

    namespace
    {
        template <typename Record>
        void removeRecord (std::vector<std::unique_ptr<Record>>& list, const Record* record, std::vector<std::unique_ptr<Record>>& into)
        {
            auto it = std::find_if (list.begin(), list.end(), [record] (const auto& r) { return r.get() == record; });
            if (it != list.end())
            {
                into.push_back (std::move (*it));
                list.erase (it);
            }
        }
    }

    //==============================================================================
    std::unique_ptr<MidiInputPort> MidiScanner::InputPort::open()
    {
        return owner->ports.openInput (identifier, this);
    }

    [[gnu::hot]] void MidiScanner::InputPort::handleIncomingMidiMessage (MidiInputPort*, const juce::MidiMessage& message)
    {
        owner->receive (*this, message);
    }

    void MidiScanner::InputPort::reopen()
    {
        auto fresh = open();
        auto* started = fresh.get();
        std::unique_ptr<MidiInputPort> old;
        {
            const Lock l (owner->lock);
            old = std::move (input);
            input = std::move (fresh);
        }

        old.reset();        // stops it first

        if (started != nullptr)
            started->start();
    }

    void MidiScanner::OutputPort::reopen()
    {
        std::shared_ptr<MidiOutputPort> fresh = owner->ports.openOutput (identifier);
        const Lock l (owner->lock);
        output = std::move (fresh);
    }

    void MidiScanner::Device::disconnect()
    {
        std::unique_ptr<MidiInputPort> in;
        std::shared_ptr<MidiOutputPort> out;
        {
            const Lock l (owner->lock);
            if (! connected)
                return;
            connected = false;
            in = std::move (inputPort->input);
            out = std::move (outputPort->output);
        }
        // Both close here, outside the lock; the input's destructor waits for its thread.
    }

    bool MidiScanner::Device::reconnect()
    {
        const auto inputOpen  = [this] { const Lock l (owner->lock); return inputPort->input != nullptr; };
        const auto outputOpen = [this] { const Lock l (owner->lock); return outputPort->output != nullptr; };

        if (! inputOpen())
            inputPort->reopen();

        connected = inputOpen();
        if (! connected)
            return false;

        if (! outputOpen())
            outputPort->reopen();

        connected = outputOpen();
        if (! connected)
        {
            std::unique_ptr<MidiInputPort> in;
            const Lock l (owner->lock);
            in = std::move (inputPort->input);
        }

        return connected;
    }

    //==============================================================================
    MidiScanner::MidiScanner (MidiPorts& p) : ports (p)
    {
    }

    MidiScanner::~MidiScanner()
    {
        closeAll();
    }

    void MidiScanner::closeAll()
    {
        std::vector<std::unique_ptr<Device>> oldDevices;
        std::vector<std::unique_ptr<InputPort>> oldInputs;
        std::vector<std::unique_ptr<OutputPort>> oldOutputs;
        {
            const Lock l (lock);
            oldDevices.swap (devices);
            oldInputs.swap (inputs);
            for (auto& port : oldInputs)
                port->listed = false;
            oldOutputs.swap (outputs);
            connectQueue.clear();
            disconnectQueue.clear();
            queryTarget.clear();
        }

        for (auto& port : oldInputs)
            port->input.reset();
    }

    void MidiScanner::addListener (Listener* listener, bool atFront)
    {
        jassert (listener != nullptr);
        listeners.insert (atFront ? listeners.begin() : listeners.end(), listener);
    }

    //==============================================================================
    MidiScanner::Device* MidiScanner::findDeviceLocked (const juce::String& key)
    {
        for (auto& d : devices)
            if (d->key == key)
                return d.get();
        return nullptr;
    }

    MidiScanner::Device* MidiScanner::findDevice (const juce::String& key)
    {
        const Lock l (lock);
        return findDeviceLocked (key);
    }

    namespace
    {
        template <typename Port>
        Port* findByIdentifier (const std::vector<std::unique_ptr<Port>>& list, const juce::String& identifier)
        {
            for (auto& p : list)
                if (p->identifier == identifier)
                    return p.get();
            return nullptr;
        }
    }

    MidiScanner::InputPort* MidiScanner::findInput (const juce::String& identifier)     { return findByIdentifier (inputs, identifier); }
    MidiScanner::OutputPort* MidiScanner::findOutput (const juce::String& identifier)   { return findByIdentifier (outputs, identifier); }

    int MidiScanner::send (SendKey, const juce::String& key, const juce::MidiMessage& message)
    {
        return send (key, message, false);
    }

    int MidiScanner::sendToTrackers (SendKey, const juce::String& key, const juce::MidiMessage& message)
    {
        return send (key, message, true);
    }

    int MidiScanner::send (const juce::String& key, const juce::MidiMessage& message, bool trackersOnly)
    {
        const auto sendable = [trackersOnly] (const Device& d)
        {
            return d.connected && d.outputPort != nullptr && d.outputPort->output != nullptr && ! (trackersOnly && d.isBootloader != 0);
        };

        if (key.isNotEmpty())
        {
            std::shared_ptr<MidiOutputPort> target;
            {
                const Lock l (lock);
                if (auto* d = findDeviceLocked (key); d != nullptr && sendable (*d))
                    target = d->outputPort->output;
            }

            if (target == nullptr)
                return 0;

            target->sendMessageNow (message);
            return 1;
        }

        std::vector<std::shared_ptr<MidiOutputPort>> targets;
        {
            const Lock l (lock);
            for (auto& d : devices)
                if (sendable (*d))
                    targets.push_back (d->outputPort->output);
        }

        for (auto& target : targets)
            target->sendMessageNow (message);

        return (int) targets.size();
    }

    //==============================================================================
    namespace
    {
        // Windows names the second and later devices of the same name "2- Head Tracker",
        // "3- Head Tracker" and so on: the name without that number.
        juce::String withoutDeviceNumber (const juce::String& name)
        {
            const int dash = name.indexOf ("- ");
            if (dash <= 0 || ! name.substring (0, dash).containsOnly ("0123456789"))
                return name;
            return name.substring (dash + 2);
        }
    }

    int MidiScanner::portKind (const juce::String& portName) const
    {
        const auto name = withoutDeviceNumber (portName);
        const auto matches = [&name] (const juce::StringArray& prefixes)
        {
            return std::any_of (prefixes.begin(), prefixes.end(), [&name] (const juce::String& p) { return name.startsWith (p); });
        };

        if (matches (trackerPortNames))
            return 0;
        if (matches (bootloaderPortNames))
            return 1;
        return -1;
    }

    void MidiScanner::scan()
    {
        {
            const Lock l (lock);
            queryTarget.clear();
            for (auto& p : inputs)
                p->mark = 2;
        }

        openInputs();
        markGoneDevices (true);

        {
            const Lock l (lock);
            for (auto& p : outputs)
                p->mark = 2;
        }

        openOutputs();
        markGoneDevices (false);

        askNextOutput();

        // Departures first, and their records gone, before arrivals: a tracker restarting into
        // its bootloader can vanish and reappear under the same key within one scan, and the
        // listeners must meet the new device, not the one that left.
        announce (disconnectQueue, &Listener::deviceDisconnected);
        removeGoneDevices();
        announce (connectQueue, &Listener::deviceConnected);
    }

    void MidiScanner::openInputs()
    {
        for (const auto& port : ports.getAvailableInputs())
        {
            const int kind = portKind (port.name);
            if (kind < 0)
                continue;

            {
                const Lock l (lock);
                if (auto* existing = findInput (port.identifier))
                {
                    existing->mark = 1;
                    continue;
                }
            }

            auto record = std::make_unique<InputPort>();
            record->isBootloader = kind;
            record->identifier = port.identifier;
            record->owner = this;

            // A port that cannot be opened is simply tried again in the next scan.
            record->input = record->open();
            if (record->input == nullptr)
                continue;

            auto* started = record->input.get();
            {
                const Lock l (lock);
                inputs.push_back (std::move (record));
            }
            started->start();
        }
    }

    void MidiScanner::openOutputs()
    {
        for (const auto& port : ports.getAvailableOutputs())
        {
            if (portKind (port.name) < 0)
                continue;

            {
                const Lock l (lock);
                if (auto* existing = findOutput (port.identifier))
                {
                    existing->mark = 1;
                    continue;
                }
            }

            std::shared_ptr<MidiOutputPort> output = ports.openOutput (port.identifier);
            if (output == nullptr)
                continue;

            auto record = std::make_unique<OutputPort>();
            record->output = std::move (output);
            record->identifier = port.identifier;
            record->owner = this;
            const Lock l (lock);
            outputs.push_back (std::move (record));
        }
    }

    void MidiScanner::markGoneDevices (bool ofInputs)
    {
        const Lock l (lock);

        for (auto& d : devices)
        {
            const int mark = ofInputs ? d->inputPort->mark : d->outputPort->mark;
            if (mark != 2 || d->gone)
                continue;

            // One announcement per device, even when two devices share a key: each of them
            // has its own record with every listener.
            d->gone = true;
            disconnectQueue.add (d->key);
        }
    }

    void MidiScanner::askNextOutput()
    {
        std::shared_ptr<MidiOutputPort> target;
        {
            const Lock l (lock);

            // An output that is no longer listed cannot answer; asking it would hold up every
            // output behind it for good.
            auto it = std::find_if (outputs.begin(), outputs.end(),
                                    [] (const auto& p) { return ! p->identified && p->mark != 2; });
            if (it == outputs.end())
                return;

            receiver.reset();
            queryTarget = (*it)->identifier;
            target = (*it)->output;
        }

        if (target != nullptr)
            target->sendMessageNow (infoRequest);
    }

    void MidiScanner::announce (juce::StringArray& queue, void (Listener::*notify) (const juce::String&))
    {
        for (;;)
        {
            juce::String key;
            {
                const Lock l (lock);
                if (queue.isEmpty())
                    return;
                key = queue[0];
            }

            for (auto* listener : listeners)
                (listener->*notify) (key);

            const Lock l (lock);
            queue.remove (0);       // the MIDI thread only ever appends
        }
    }

    void MidiScanner::removeGoneDevices()
    {
        std::vector<std::unique_ptr<Device>> goneDevices;
        std::vector<std::unique_ptr<InputPort>> goneInputs;
        std::vector<std::unique_ptr<OutputPort>> goneOutputs;
        {
            const Lock l (lock);

            for (size_t i = 0; i < devices.size();)
            {
                if (! devices[i]->gone)
                {
                    ++i;
                    continue;
                }

                removeRecord (inputs, devices[i]->inputPort, goneInputs);
                removeRecord (outputs, devices[i]->outputPort, goneOutputs);
                goneDevices.push_back (std::move (devices[i]));
                devices.erase (devices.begin() + (std::ptrdiff_t) i);
            }

            // Vanished ports that never became part of a device are closed too: left open, a
            // port that comes back under the same identifier would be taken as still open.
            const auto usedByDevice = [this] (const auto* port)
            {
                return std::any_of (devices.begin(), devices.end(), [port] (const auto& d)
                                    { return (const void*) d->inputPort == port || (const void*) d->outputPort == port; });
            };

            for (size_t i = 0; i < inputs.size();)
            {
                if (inputs[i]->mark == 2 && ! usedByDevice (inputs[i].get()))
                    removeRecord (inputs, inputs[i].get(), goneInputs);
                else
                    ++i;
            }

            for (auto& port : goneInputs)
                port->listed = false;

            for (size_t i = 0; i < outputs.size();)
            {
                if (outputs[i]->mark == 2 && ! usedByDevice (outputs[i].get()))
                    removeRecord (outputs, outputs[i].get(), goneOutputs);
                else
                    ++i;
            }
        }

        // Waits for a delivery in progress; only then may the records go.
        for (auto& port : goneInputs)
            port->input.reset();
    }

    //==============================================================================
    [[gnu::hot]] void MidiScanner::receive (InputPort& port, const juce::MidiMessage& message)
    {
        const auto* bytes = message.getRawData();
        const int size = message.getRawDataSize();

        // Only universal SysEx can be part of a File Dump: a device's own messages, every
        // orientation sample among them, go straight on to the listeners.
        const bool mayBeFileDump = size >= 2 && bytes[0] == 0xf0
                                && FileDumpReceiver::mayHandle (bytes + 1, (std::size_t) (size - 2));

        const Device* device = nullptr;

        if (! mayBeFileDump)
        {
            if (! port.listed.load (std::memory_order_acquire))
                return;

            device = port.device.load (std::memory_order_acquire);
        }
        else
        {
            const Lock l (lock);
            if (! port.listed)
                return;

            // A handshake the receiver recognises without a result of its own must not replay
            // the result of the message before it.
            receiver.result = FileDumpReceiver::none;

            if (receiver.handle (bytes + 1, (std::size_t) (size - 2)))
            {
                if (receiver.result == FileDumpReceiver::headerReceived)
                {
                    port.info.reset();
                }
                else if (receiver.result == FileDumpReceiver::packetReceived)
                {
                    port.info.append (receiver.data, receiver.dataLength);
                    if (port.info.isComplete (receiver.fileLength))
                        identify (port);
                }
            }

            device = port.device;
        }

        if (device != nullptr)
            for (auto* listener : listeners)
                listener->messageReceived (*device, message);
    }

    void MidiScanner::identify (InputPort& port)
    {
        auto* output = findOutput (queryTarget);
        if (output == nullptr || output->identified)
            return;

        port.info.parse();

        const auto serial = port.info.valueFor ('#');
        const bool hasSerial = serial.length() > 1;
        const auto key = hasSerial ? serial : port.identifier;

        auto device = std::make_unique<Device>();
        device->key = key;
        device->hasSerial = hasSerial;
        device->isBootloader = (std::uint8_t) port.isBootloader;
        device->info = std::move (port.info);
        device->inputPort = &port;
        device->outputPort = output;
        device->owner = this;
        if (port.device.load() == nullptr && key.isNotEmpty())
            port.device.store (device.get(), std::memory_order_release);    // the first device formed with a port is the one it speaks for
        devices.push_back (std::move (device));

        port.info.reset();
        output->identified = true;

        connectQueue.add (key);     // once per device, as its disconnection is
    }
}
