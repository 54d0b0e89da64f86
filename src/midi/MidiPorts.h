#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>

namespace juce { class MidiMessage; }

namespace Midi
{
    // One MIDI port the system lists: its name and an identifier that stays the same while the
    // port stays plugged in.
    struct PortInfo
    {
        juce::String name;
        juce::String identifier;
    };

    class MidiInputPort;

    // Receives what an open input delivers.
    struct MidiPortCallback
    {
        virtual ~MidiPortCallback() = default;

        // Called on the input's delivery thread (the MIDI input thread), never on the message
        // thread. Keep it short; never stop or delete an input from here.
        virtual void handleIncomingMidiMessage (MidiInputPort* source, const juce::MidiMessage& message) = 0;
    };

    // An open input port. It delivers nothing until started.
    class MidiInputPort
    {
    public:
        virtual ~MidiInputPort() = default;     // stops first

        virtual void start() = 0;

        // Once this returns, no callback for this input is running and none will run until the
        // next start(). Call it from any thread but the delivery thread.
        virtual void stop() = 0;
    };

    // An open output port.
    class MidiOutputPort
    {
    public:
        virtual ~MidiOutputPort() = default;

        // Sends at once, on the caller's thread. Safe to call from several threads at a time.
        virtual void sendMessageNow (const juce::MidiMessage& message) = 0;
    };

    // The MIDI devices of the system: what the scanner uses of them and no more.
    class MidiPorts
    {
    public:
        virtual ~MidiPorts() = default;

        virtual juce::Array<PortInfo> getAvailableInputs() = 0;
        virtual juce::Array<PortInfo> getAvailableOutputs() = 0;

        // Null when the port cannot be opened (gone, busy, unknown identifier).
        virtual std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier, MidiPortCallback* callback) = 0;
        virtual std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) = 0;
    };

    // Ports that pass every call on to others (which must outlive them): the base of wrappers,
    // which override only what they add.
    class ForwardingPorts : public MidiPorts
    {
    public:
        explicit ForwardingPorts (MidiPorts& inner) : ports (inner) {}

        juce::Array<PortInfo> getAvailableInputs() override     { return ports.getAvailableInputs(); }
        juce::Array<PortInfo> getAvailableOutputs() override    { return ports.getAvailableOutputs(); }

        std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier, MidiPortCallback* callback) override
        {
            return ports.openInput (identifier, callback);
        }

        std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override   { return ports.openOutput (identifier); }

    protected:
        MidiPorts& ports;
    };

    // Lets outputs that share one backend send one at a time. The caller's thread sends, with
    // the backend's lock held for the send alone.
    class SerialisedOutput final : public MidiOutputPort
    {
    public:
        SerialisedOutput (std::unique_ptr<MidiOutputPort> output, std::mutex& backendLock);

        void sendMessageNow (const juce::MidiMessage& message) override;

    private:
        std::unique_ptr<MidiOutputPort> output;
        std::mutex& backendLock;
    };

    // The operating system's MIDI devices, through JUCE.
    //
    // JUCE's ALSA outputs all write to one sequencer handle and take no lock of their own, while
    // the program sends from the message thread (commands) and from the MIDI input thread
    // (upgrade packets): every output is a SerialisedOutput over one lock. Listing and opening
    // ports stay on the message thread, where JUCE guards its port table against delivery with
    // a lock of its own; taking ours there as well would invert the order with a send made
    // from inside a delivery.
    class JuceMidiPorts final : public MidiPorts
    {
    public:
        juce::Array<PortInfo> getAvailableInputs() override;
        juce::Array<PortInfo> getAvailableOutputs() override;
        std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier, MidiPortCallback* callback) override;
        std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override;
    };
}
