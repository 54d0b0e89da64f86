#pragma once

#include "DeviceInfo.h"
#include "FileDump.h"
#include "MidiPorts.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace Midi
{
    struct TrackerRecord;

    // Owns every MIDI port the program uses. Each scan looks at the ports the system lists,
    // opens those whose names mark them as a head tracker or a tracker's bootloader, asks one
    // unidentified output per scan for its device info text, pairs it with the input the answer
    // arrives on, and announces the device so formed under its key (its serial number, or its
    // input's identifier when it has none). Every message from an identified device goes to the
    // listeners; messages to a device are sent by key.
    //
    // Threads: scan(), findDevice(), the announcements, Device::disconnect/reconnect and
    // closeAll() run on the message thread. Incoming messages arrive on the MIDI input thread.
    // send() may be called from either.
    class MidiScanner
    {
    public:
        // Only the tracker connection can make one, so every message the program sends a
        // device goes through the connection; the scanner itself sends only its info requests.
        class SendKey
        {
            friend class TrackerConnection;
            SendKey() noexcept {}
        };

        struct Device;

        // An open input, which takes its own deliveries: the receiving path knows the port
        // and its device without searching for them.
        struct InputPort : private MidiPortCallback
        {
            std::unique_ptr<MidiInputPort> input;   // null when closed
            int mark = 0;                           // 2 = not listed in this scan, 1 = listed, 0 = opened in this scan
            int isBootloader = 0;
            DeviceInfo info;                        // the info text arriving on this input
            juce::String identifier;
            MidiScanner* owner = nullptr;

            // The device formed with this port, and whether the port is still in the scanner's
            // list (a detached one delivers nothing more). Written under the scanner's lock; a
            // device's own messages read them without it.
            std::atomic<const Device*> device { nullptr };
            std::atomic<bool> listed { true };

            // Opens the port again, replacing any old one, and starts it when it opened.
            // Message thread.
            void reopen();

            // Opens this input with its deliveries coming here; null when it cannot be opened.
            std::unique_ptr<MidiInputPort> open();

        private:
            void handleIncomingMidiMessage (MidiInputPort*, const juce::MidiMessage& message) override;
        };

        struct OutputPort
        {
            // Shared only so that a send running on another thread keeps a port alive while the
            // message thread closes it.
            std::shared_ptr<MidiOutputPort> output;
            int mark = 0;
            bool identified = false;                // a device has been formed with this output
            juce::String identifier;
            MidiScanner* owner = nullptr;

            void reopen();                          // message thread
        };

        // An identified device. It lives from its info reply to the end of the scan that sees
        // one of its ports vanish, and never while its input can still deliver.
        struct Device
        {
            juce::String key;
            bool hasSerial = false;
            bool gone = false;                      // message thread only
            std::uint8_t isBootloader = 0;
            DeviceInfo info;
            InputPort* inputPort = nullptr;
            OutputPort* outputPort = nullptr;
            std::atomic<bool> connected { true };

            // The tracker connection's record for this device, set while it keeps one, so that
            // a message finds it without a search or a lock.
            mutable std::atomic<TrackerRecord*> trackerRecord { nullptr };

            // Closes both ports; the scan then leaves them closed. Message thread.
            void disconnect();

            // Opens the closed ports again; returns whether the device is connected afterwards.
            // Message thread.
            bool reconnect();

            MidiScanner* owner = nullptr;
        };

        struct Listener
        {
            virtual ~Listener() = default;

            // Message thread, from the scan: a device was identified in an earlier scan.
            virtual void deviceConnected (const juce::String& key) = 0;

            // Message thread, from the scan: a port of the device vanished. Its ports are closed
            // right after the listeners have heard this.
            virtual void deviceDisconnected (const juce::String& key) = 0;

            // MIDI input thread: every message from an identified device, SysEx or not. Keep it
            // short; never take juce::MessageManagerLock here.
            virtual void messageReceived (const Device&, const juce::MidiMessage&) {}
        };

        // Uses these ports, which must outlive the scanner: the system's (JuceMidiPorts) or
        // virtual ones, always chosen by whoever builds the scanner.
        explicit MidiScanner (MidiPorts& ports);

        ~MidiScanner();

        // Name prefixes, matched case-sensitively at the start of a port name, or after the
        // "N- " Windows puts in front of the second and later ports of one name. Fill them in
        // before the first scan.
        juce::StringArray trackerPortNames;
        juce::StringArray bootloaderPortNames;

        // What the ports of head trackers and of their bootloaders are called.
        static constexpr const char* headTrackerPortName = "Head Tracker";
        static constexpr const char* bootloaderPortName = "Quorvane Bootloader";

        // Looks for head trackers and bootloaders on their ports.
        void watchHeadTrackerPorts()
        {
            trackerPortNames.add (headTrackerPortName);
            bootloaderPortNames.add (bootloaderPortName);
        }

        // Listeners are added before the first scan and stay for the scanner's life; at the
        // front when atFront is set.
        void addListener (Listener* listener, bool atFront = false);

        // The first device with exactly this key, or null. Message thread; the pointer stays
        // valid until the next scan.
        Device* findDevice (const juce::String& key);

        // To the device with this key, or to every connected device when the key is empty.
        // Unknown, disconnected or output-less devices get nothing. Returns how many devices it
        // went to. Any thread.
        int send (SendKey, const juce::String& key, const juce::MidiMessage& message);

        // The same for a head tracker's own commands (settings, zero, streams): a device running
        // its bootloader gets nothing, as it takes only the upgrade's File Dump. Returns how many
        // devices it went to. Any thread.
        int sendToTrackers (SendKey, const juce::String& key, const juce::MidiMessage& message);

        // One scan: what the owner's 400 ms timer runs. Message thread.
        void scan();

        // Stops every input (waiting for a delivery in progress), closes every port and forgets
        // every device without announcing anything. Whoever owns the listeners calls this before
        // destroying them; the destructor calls it too. Message thread.
        void closeAll();

    private:
        // MIDI input thread: one message from this port.
        void receive (InputPort& port, const juce::MidiMessage& message);

        int send (const juce::String& key, const juce::MidiMessage& message, bool trackersOnly);

        int portKind (const juce::String& name) const;
        void openInputs();
        void openOutputs();
        void markGoneDevices (bool inputs);
        void askNextOutput();
        void announce (juce::StringArray& queue, void (Listener::*notify) (const juce::String&));
        void removeGoneDevices();
        void identify (InputPort& port);

        InputPort* findInput (const juce::String& identifier);
        OutputPort* findOutput (const juce::String& identifier);
        Device* findDeviceLocked (const juce::String& key);

        MidiPorts& ports;
        const juce::MidiMessage infoRequest { FileDump::deviceInfoRequest() };

        // Shared between the scan (message thread) and the receiving path (MIDI input thread).
        // Held only for list work, never while a listener is called, a message is sent or an
        // input is stopped. A record is freed only after the input that could reach it has been
        // stopped, so the receiving path may use a device it found after letting go of the lock.
        std::mutex lock;
        FileDumpReceiver receiver;
        juce::String queryTarget;
        std::vector<std::unique_ptr<Device>> devices;
        std::vector<std::unique_ptr<InputPort>> inputs;
        std::vector<std::unique_ptr<OutputPort>> outputs;
        juce::StringArray connectQueue;
        juce::StringArray disconnectQueue;

        // Written before the first scan only, then read without a lock.
        std::vector<Listener*> listeners;

        JUCE_DECLARE_NON_COPYABLE (MidiScanner)
    };
}
