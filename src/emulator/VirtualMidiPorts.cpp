/*
 * Stands in for the system's MIDI ports, in memory. The two directions differ: what the program
 * sends runs the device's handler at once on the sender's thread, while what a device sends is
 * queued and reaches the inputs' callbacks later, from the delivery thread or from flush(). One
 * lock guards the port list, the open inputs and the queue, and is let go before a handler or
 * callback runs, so that these may call back into the ports. Two further locks, one per endpoint
 * and one for deliveries, let unplugging and stopping wait for a call in progress.
 */
#include "VirtualMidiPorts.h"

#include <algorithm>

namespace Emulator
{
    class VirtualMidiPorts::Input final : public Midi::MidiInputPort
    {
    public:
        Input (VirtualMidiPorts& o, const juce::String& id, Midi::MidiPortCallback* cb)
            : owner (o), identifier (id), callback (cb) {}

        ~Input() override
        {
            // Stopping comes first, as deliver() may have collected this pointer for a callback in
            // progress.
            stop();
            owner.removeInput (*this);
        }

        void start() override
        {
            const std::lock_guard<std::mutex> l (owner.lock);
            started = true;
        }

        void stop() override    { owner.stopInput (*this); }

        VirtualMidiPorts& owner;
        const juce::String identifier;
        Midi::MidiPortCallback* const callback;
        bool started = false;       // guarded by owner.lock
    };

    class VirtualMidiPorts::Output final : public Midi::MidiOutputPort
    {
    public:
        // Shares the endpoint with the plugged entry, so an output left open after an unplug still
        // has a lock to take; its sends then find no handler and are lost.
        explicit Output (std::shared_ptr<Endpoint> e) : endpoint (std::move (e)) {}

        void sendMessageNow (const juce::MidiMessage& message) override
        {
            // Held for the whole call, which is what unplug() waits for. A handler must therefore
            // not unplug its own device: that would lock the same mutex again.
            const std::lock_guard<std::mutex> l (endpoint->callLock);
            if (endpoint->handler)
                endpoint->handler (message);
        }

    private:
        const std::shared_ptr<Endpoint> endpoint;
    };

    //==============================================================================
    VirtualMidiPorts::VirtualMidiPorts (Delivery d) : delivery (d)
    {
        if (delivery == Delivery::threaded)
            deliveryThread = std::thread ([this] { deliveryLoop(); });
    }

    VirtualMidiPorts::~VirtualMidiPorts()
    {
        {
            const std::lock_guard<std::mutex> l (lock);
            // Set under the lock, so that the delivery thread cannot miss it between testing its
            // condition and going to sleep. Messages still queued in threaded mode are not
            // delivered.
            quit = true;
        }
        queueChanged.notify_all();

        if (deliveryThread.joinable())
            deliveryThread.join();

        jassert (openInputs.empty());   // inputs must not outlive their ports
    }

    int VirtualMidiPorts::plug (const juce::String& inputName, const juce::String& outputName, DeviceHandler handler)
    {
        auto endpoint = std::make_shared<Endpoint>();
        endpoint->handler = std::move (handler);

        const std::lock_guard<std::mutex> l (lock);
        // The identifiers are built from the handle, which is not reused: handle 3 gives
        // "virtual-in-3" and "virtual-out-3", and plugging the same device again gives new ones
        // under the same names.
        const int handle = nextHandle++;
        plugged.push_back ({ handle,
                             { inputName, "virtual-in-" + juce::String (handle) },
                             { outputName, "virtual-out-" + juce::String (handle) },
                             std::move (endpoint) });
        return handle;
    }

    void VirtualMidiPorts::addForeignPort (const juce::String& name, bool isInput)
    {
        const std::lock_guard<std::mutex> l (lock);
        const int handle = nextHandle++;
        const Midi::PortInfo port { name, "virtual-foreign-" + juce::String (handle) };
        // The other side keeps an empty identifier, by which listed() leaves it out. With no
        // endpoint there is no device behind the port.
        plugged.push_back ({ handle, isInput ? port : Midi::PortInfo(), isInput ? Midi::PortInfo() : port, nullptr });
    }

    void VirtualMidiPorts::unplug (int device)
    {
        std::shared_ptr<Endpoint> endpoint;
        {
            const std::lock_guard<std::mutex> l (lock);
            auto it = std::find_if (plugged.begin(), plugged.end(), [device] (const Plugged& p) { return p.handle == device; });
            if (it == plugged.end())
                return;
            endpoint = std::move (it->endpoint);
            plugged.erase (it);
        }

        // The main lock is released by now. A handler in progress may need it for
        // sendFromDevice(), so waiting for the handler with that lock held would leave each
        // waiting for the other.
        if (endpoint != nullptr)
        {
            // Waits for a send that is inside the handler right now.
            const std::lock_guard<std::mutex> l (endpoint->callLock);
            endpoint->handler = nullptr;
        }
    }

    // Call with the lock held; the pointer is good only until the list changes or the lock is
    // released.
    const VirtualMidiPorts::Plugged* VirtualMidiPorts::findPlugged (int handle) const
    {
        for (const auto& p : plugged)
            if (p.handle == handle)
                return &p;
        return nullptr;
    }

    bool VirtualMidiPorts::sendFromDevice (int device, const juce::MidiMessage& message)
    {
        {
            const std::lock_guard<std::mutex> l (lock);
            const auto* p = findPlugged (device);
            if (p == nullptr)
                return false;

            // The limit holds only in threaded mode. In synchronous mode the queue grows until
            // flush() empties it, so nothing is dropped however much a device sends in between.
            if (delivery == Delivery::threaded && queue.size() >= bufferCapacity)
            {
                ++dropped;
                return true;    // the device cannot tell: its message is simply lost
            }

            // The message carries the identifier rather than the handle, so one queued before an
            // unplug still reaches an input that stayed open.
            queue.push_back ({ p->input.identifier, message });
        }
        // The delivery thread and callers of flush() wait on the same condition; waking just one
        // could wake the wrong one.
        queueChanged.notify_all();
        return true;
    }

    juce::String VirtualMidiPorts::inputIdentifier (int device) const
    {
        const std::lock_guard<std::mutex> l (lock);
        const auto* p = findPlugged (device);
        return p != nullptr ? p->input.identifier : juce::String();
    }

    juce::String VirtualMidiPorts::outputIdentifier (int device) const
    {
        const std::lock_guard<std::mutex> l (lock);
        const auto* p = findPlugged (device);
        return p != nullptr ? p->output.identifier : juce::String();
    }

    // The member pointer picks the input or output side, so that both lists share one loop.
    juce::Array<Midi::PortInfo> VirtualMidiPorts::listed (Midi::PortInfo Plugged::* side) const
    {
        const std::lock_guard<std::mutex> l (lock);
        juce::Array<Midi::PortInfo> result;
        for (const auto& p : plugged)
            if ((p.*side).identifier.isNotEmpty())
                result.add (p.*side);
        return result;
    }

    juce::Array<Midi::PortInfo> VirtualMidiPorts::getAvailableInputs()     { return listed (&Plugged::input); }
    juce::Array<Midi::PortInfo> VirtualMidiPorts::getAvailableOutputs()    { return listed (&Plugged::output); }

    std::unique_ptr<Midi::MidiInputPort> VirtualMidiPorts::openInput (const juce::String& identifier, Midi::MidiPortCallback* callback)
    {
        const std::lock_guard<std::mutex> l (lock);
        const bool listed = std::any_of (plugged.begin(), plugged.end(),
                                         [&] (const Plugged& p) { return p.input.identifier == identifier; });
        // An empty identifier would otherwise match the unused input side of a foreign output.
        if (! listed || identifier.isEmpty())
            return {};

        auto input = std::make_unique<Input> (*this, identifier, callback);
        openInputs.push_back (input.get());
        return input;
    }

    // A foreign output opens like any other but gets an endpoint of its own without a handler, so
    // what is sent to it goes nowhere.
    std::unique_ptr<Midi::MidiOutputPort> VirtualMidiPorts::openOutput (const juce::String& identifier)
    {
        const std::lock_guard<std::mutex> l (lock);
        for (const auto& p : plugged)
            if (identifier.isNotEmpty() && p.output.identifier == identifier)
                return std::make_unique<Output> (p.endpoint != nullptr ? p.endpoint : std::make_shared<Endpoint>());
        return {};
    }

    //==============================================================================
    void VirtualMidiPorts::stopInput (Input& input)
    {
        {
            const std::lock_guard<std::mutex> l (lock);
            input.started = false;
        }

        // A callback running now finishes before stop() returns, unless stop() is called from
        // that very callback.
        if (std::this_thread::get_id() != deliveringThread.load())
        {
            // Taking the lock is the wait itself. On the delivering thread deliver() already holds
            // it, and locking it again would never return.
            const std::lock_guard<std::mutex> wait (deliveryLock);
        }
    }

    void VirtualMidiPorts::removeInput (Input& input)
    {
        const std::lock_guard<std::mutex> l (lock);
        openInputs.erase (std::remove (openInputs.begin(), openInputs.end(), &input), openInputs.end());
    }

    void VirtualMidiPorts::deliver (const Pending& pending)
    {
        // Inputs cannot be destroyed while deliveryLock is held (their stop() waits for it),
        // so the pointers collected here stay valid for the calls.
        const std::lock_guard<std::mutex> d (deliveryLock);
        deliveringThread = std::this_thread::get_id();

        Input* targets[8];
        int numTargets = 0;
        {
            // Only the collecting needs this lock. The callbacks run without it, so they can send,
            // open ports or stop inputs.
            const std::lock_guard<std::mutex> l (lock);
            for (auto* input : openInputs)
                if (input->started && input->identifier == pending.inputIdentifier && numTargets < 8)
                    targets[numTargets++] = input;
        }

        for (int i = 0; i < numTargets; ++i)
            targets[i]->callback->handleIncomingMidiMessage (targets[i], pending.message);

        // In synchronous mode this is the thread that called flush(). If its id stayed here, a
        // later stop() on it would skip the wait even while another thread delivers.
        deliveringThread = std::thread::id();
    }

    bool VirtualMidiPorts::deliverNext()
    {
        Pending next;
        {
            const std::lock_guard<std::mutex> l (lock);
            if (queue.empty())
                return false;
            next = std::move (queue.front());
            queue.pop_front();
            // Set in the same locked step as the removal, so that flush() never sees an empty
            // queue while its last message is still on the way to a callback.
            delivering = true;
        }

        deliver (next);

        {
            const std::lock_guard<std::mutex> l (lock);
            delivering = false;
        }
        queueChanged.notify_all();
        return true;
    }

    void VirtualMidiPorts::deliveryLoop()
    {
        for (;;)
        {
            {
                std::unique_lock<std::mutex> l (lock);
                queueChanged.wait (l, [this] { return quit || ! queue.empty(); });
                if (quit)
                    return;
            }

            deliverNext();
        }
    }

    void VirtualMidiPorts::flush()
    {
        if (delivery == Delivery::synchronous)
        {
            // Delivers on the calling thread, including whatever the callbacks cause devices to
            // send meanwhile.
            while (deliverNext()) {}
            return;
        }

        // Must not be called from a callback: the delivery that runs it stays in progress until it
        // returns, so the wait would not end.
        std::unique_lock<std::mutex> l (lock);
        queueChanged.wait (l, [this] { return quit || (queue.empty() && ! delivering); });
    }
}
