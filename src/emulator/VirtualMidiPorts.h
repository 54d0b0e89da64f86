#pragma once

#include "midi/MidiPorts.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Emulator
{
    // In-process MIDI ports that stand in for the system's. Emulated devices plug in and out
    // at run time; each plugged device shows one input and one output with identifiers that
    // never repeat. What a device sends is queued like a driver's buffer and delivered to the
    // open inputs either on a thread of this object's own (threaded) or on the thread that
    // calls flush() (synchronous, for deterministic tests).
    //
    // Like a driver's, the threaded buffer is bounded: a message that finds it full is dropped
    // and counted, as a program that falls behind its devices loses what they send.
    class VirtualMidiPorts final : public Midi::MidiPorts
    {
    public:
        enum class Delivery { threaded, synchronous };

        // Messages the threaded buffer holds at most (the synchronous one is unbounded: its
        // tests deliver when they choose).
        static constexpr size_t bufferCapacity = 1024;

        explicit VirtualMidiPorts (Delivery delivery = Delivery::threaded);
        ~VirtualMidiPorts() override;

        // Messages dropped because the buffer was full.
        long droppedMessages() const noexcept       { return dropped.load(); }

        // Receives what the program sends to a device's output. Called on the sender's thread.
        using DeviceHandler = std::function<void (const juce::MidiMessage&)>;

        // Plugs in a device whose input and output appear under these names. Returns its handle.
        int plug (const juce::String& inputName, const juce::String& outputName, DeviceHandler handler);

        // Both ports vanish from the lists. Once this returns, the handler is not running and
        // will not run again; messages the device sent before are still delivered, as a driver
        // delivers what it has buffered.
        void unplug (int device);

        // Device to program; any thread. False when the device is not plugged.
        bool sendFromDevice (int device, const juce::MidiMessage& message);

        // Synchronous delivery: delivers everything queued (including what gets queued meanwhile)
        // on this thread. Threaded delivery: waits until everything queued so far was delivered.
        void flush();

        juce::String inputIdentifier (int device) const;
        juce::String outputIdentifier (int device) const;

        // An extra input or output that belongs to no device (another maker's gear, say).
        void addForeignPort (const juce::String& name, bool isInput);

        //==============================================================================
        juce::Array<Midi::PortInfo> getAvailableInputs() override;
        juce::Array<Midi::PortInfo> getAvailableOutputs() override;
        std::unique_ptr<Midi::MidiInputPort> openInput (const juce::String& identifier, Midi::MidiPortCallback* callback) override;
        std::unique_ptr<Midi::MidiOutputPort> openOutput (const juce::String& identifier) override;

    private:
        class Input;
        class Output;

        struct Endpoint
        {
            std::mutex callLock;        // held while the handler runs
            DeviceHandler handler;      // cleared on unplug, under callLock
        };

        struct Plugged
        {
            int handle;
            Midi::PortInfo input, output;
            std::shared_ptr<Endpoint> endpoint;     // null for a foreign port
        };

        struct Pending
        {
            juce::String inputIdentifier;
            juce::MidiMessage message;
        };

        const Plugged* findPlugged (int handle) const;
        juce::Array<Midi::PortInfo> listed (Midi::PortInfo Plugged::* side) const;
        void deliver (const Pending& pending);
        bool deliverNext();
        void deliveryLoop();
        void stopInput (Input& input);
        void removeInput (Input& input);

        const Delivery delivery;

        mutable std::mutex lock;                    // guards everything below
        std::vector<Plugged> plugged;
        std::vector<Input*> openInputs;
        std::deque<Pending> queue;
        std::atomic<long> dropped { 0 };
        int nextHandle = 1;
        bool delivering = false;
        bool quit = false;
        std::condition_variable queueChanged;

        std::mutex deliveryLock;                    // held while a callback runs
        std::atomic<std::thread::id> deliveringThread {};
        std::thread deliveryThread;
    };
}
