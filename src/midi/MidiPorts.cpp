#include "MidiPorts.h"

// juce_audio_devices.h brings in the graphics module whenever it is part of the build, and with
// it constants whose initialisers would link the graphics code (and its image and font
// libraries) into every program that opens MIDI ports, the windowless bridge too. The MIDI
// classes use nothing of it.
#undef JUCE_MODULE_AVAILABLE_juce_graphics
#define JUCE_MODULE_AVAILABLE_juce_graphics 0
#include <juce_audio_devices/juce_audio_devices.h>

#include <mutex>
#include <thread>

namespace Midi
{
    namespace
    {
        juce::Array<PortInfo> toPortInfos (const juce::Array<juce::MidiDeviceInfo>& devices)
        {
            juce::Array<PortInfo> result;
            for (const auto& d : devices)
                result.add ({ d.name, d.identifier });
            return result;
        }

        // JUCE's own stop() only switches delivery off on some platforms (ALSA among them) and
        // returns while a callback may still be running; only deleting the input waits for it.
        // The scanner relies on stop() waiting, so the wrapper brackets every callback with a
        // lock that stop() takes once delivery is off.
        class JuceInput final : public MidiInputPort,
                                private juce::MidiInputCallback
        {
        public:
            JuceInput (const juce::String& identifier, MidiPortCallback* cb)
                : callback (cb),
                  input (juce::MidiInput::openDevice (identifier, this))
            {
            }

            ~JuceInput() override
            {
                stop();
                input.reset();      // waits for the driver's delivery lock as well
            }

            bool isOpen() const noexcept        { return input != nullptr; }

            void start() override
            {
                {
                    const std::lock_guard<std::mutex> lock (callbackLock);
                    enabled = true;
                }
                input->start();
            }

            void stop() override
            {
                if (input != nullptr)
                    input->stop();

                if (std::this_thread::get_id() == deliveringThread.load())
                {
                    enabled = false;    // called from our own callback: it cannot wait for itself
                    return;
                }

                const std::lock_guard<std::mutex> lock (callbackLock);
                enabled = false;
            }

        private:
            void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
            {
                const std::lock_guard<std::mutex> lock (callbackLock);
                if (! enabled)
                    return;

                deliveringThread = std::this_thread::get_id();
                callback->handleIncomingMidiMessage (this, message);
                deliveringThread = std::thread::id();
            }

            MidiPortCallback* const callback;
            std::mutex callbackLock;
            bool enabled = false;                               // guarded by callbackLock
            std::atomic<std::thread::id> deliveringThread {};
            std::unique_ptr<juce::MidiInput> input;
        };

        // Not safe to send from two threads at once: see SerialisedOutput.
        class JuceOutput final : public MidiOutputPort
        {
        public:
            explicit JuceOutput (std::unique_ptr<juce::MidiOutput> o) : output (std::move (o)) {}

            void sendMessageNow (const juce::MidiMessage& message) override
            {
                output->sendMessageNow (message);
            }

        private:
            std::unique_ptr<juce::MidiOutput> output;
        };

        std::mutex juceSendLock;     // one for all of JUCE's outputs: they share the backend
    }

    SerialisedOutput::SerialisedOutput (std::unique_ptr<MidiOutputPort> o, std::mutex& l)
        : output (std::move (o)), backendLock (l)
    {
    }

    void SerialisedOutput::sendMessageNow (const juce::MidiMessage& message)
    {
        const std::lock_guard<std::mutex> guard (backendLock);
        output->sendMessageNow (message);
    }

    juce::Array<PortInfo> JuceMidiPorts::getAvailableInputs()
    {
        return toPortInfos (juce::MidiInput::getAvailableDevices());
    }

    juce::Array<PortInfo> JuceMidiPorts::getAvailableOutputs()
    {
        return toPortInfos (juce::MidiOutput::getAvailableDevices());
    }

    std::unique_ptr<MidiInputPort> JuceMidiPorts::openInput (const juce::String& identifier, MidiPortCallback* callback)
    {
        auto input = std::make_unique<JuceInput> (identifier, callback);
        if (! input->isOpen())
            return {};
        return input;
    }

    std::unique_ptr<MidiOutputPort> JuceMidiPorts::openOutput (const juce::String& identifier)
    {
        if (auto output = juce::MidiOutput::openDevice (identifier))
            return std::make_unique<SerialisedOutput> (std::make_unique<JuceOutput> (std::move (output)), juceSendLock);
        return {};
    }
}
