#pragma once

#include "DeviceView.h"
#include "MidiScanner.h"
#include "Tracker.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Midi
{
    // What a sample receiver gave for one tracker when it connected, handed back with each of
    // the tracker's samples: the receiver finds the tracker's output by it without a search.
    struct SampleHandle
    {
        static constexpr std::uint32_t none = 0xffffffffu;

        std::uint32_t slot = none;
        std::uint32_t generation = 0;       // tells a reused slot from the one handed out before
    };

    // A connected device's record: the decoder's state for it and what its samples are handed on
    // with. Its device finds it through MidiScanner::Device::trackerRecord.
    struct TrackerRecord
    {
        explicit TrackerRecord (const juce::String& key) : tracker (key), name (tracker.hasName (key) ? key : tracker.getName()) {}

        Tracker tracker;

        // Made once, so that no sample has to build a string.
        const juce::String name;

        // From the sample receiver, on the message thread, before the device finds the record.
        SampleHandle handle;
    };

    // The one object through which the program talks to head trackers: it keeps a Tracker
    // record per connected device, decodes every message from a device into it, fans the
    // results out to its listeners, and sends the commands that change a tracker's settings.
    class TrackerConnection : public MidiScanner::Listener
    {
    public:
        // Called on the MIDI input thread. `matrix` is an Orientation: 9 floats, row-major.
        struct OrientationListener
        {
            virtual ~OrientationListener() = default;
            virtual void orientationChanged (const juce::String& /*name*/, const float* /*matrix*/) {}
        };

        // Called on the MIDI input thread once a sample is in the record's OrientationBuffer:
        // for whoever draws from the buffer and only needs to know when to draw again.
        // Nothing is computed for it.
        struct MotionListener
        {
            virtual ~MotionListener() = default;
            virtual void trackerMoved (const Tracker&) = 0;

            // A raw sensor sample, as received, with the record it belongs to: whoever shows one
            // tracker's samples tells it by the record's address instead of its name.
            virtual void rawSampleReceived (const Tracker&, const float* /*xyz*/, std::uint8_t /*sensor*/) {}
        };

        // Called on the MIDI input thread, with the values as received.
        struct RawDataListener
        {
            virtual ~RawDataListener() = default;
            virtual void rawSensorData (const juce::String& /*name*/, const float* /*xyz*/, std::uint8_t /*sensor*/, std::uint8_t /*extra*/) {}
            virtual void rawAngles (const juce::String& /*name*/, float /*yaw*/, float /*pitch*/, float /*roll*/) {}
            virtual void rawQuaternion (const juce::String& /*name*/, float /*w*/, float /*x*/, float /*y*/, float /*z*/) {}
        };

        // The one receiver that sends every orientation and raw sample on (the OSC bridge). It
        // gives each tracker a handle when the tracker connects and gets it back with each
        // sample, with the time the sample's message arrived (steady clock, InputArrival::nowNs)
        // when it wants arrival times, else 0. Samples: MIDI input thread; the rest: message thread.
        struct SampleReceiver
        {
            virtual ~SampleReceiver() = default;

            virtual SampleHandle trackerOpened (const juce::String& name) = 0;
            virtual void trackerClosed (SampleHandle) = 0;

            // Read once per message, before decoding it.
            virtual bool wantsArrivalTimes() const noexcept = 0;

            virtual void anglesReceived (SampleHandle, float yaw, float pitch, float roll, std::int64_t arrivalNs) noexcept = 0;
            virtual void quaternionReceived (SampleHandle, float w, float x, float y, float z, std::int64_t arrivalNs) noexcept = 0;
            virtual void rawSensorData (SampleHandle, const float* xyz, std::uint8_t sensor) noexcept = 0;
        };

        // Called on the MIDI input thread with the record after the report has updated it;
        // travelModeChanged also on the message thread when the OSC bridge changes a mode.
        struct PropertyListener
        {
            virtual ~PropertyListener() = default;
            virtual void stateChanged (const Tracker&) {}
            virtual void gyroCalibrationDone (const Tracker&) {}
            virtual void travelModeChanged (const Tracker&) {}
            virtual void markCountChanged (const Tracker&) {}
        };

        // Registers itself at the front of the scanner's listeners.
        explicit TrackerConnection (MidiScanner& scanner);

        // Closes the scanner's ports first, so that nothing is delivered to a listener that is
        // about to go.
        ~TrackerConnection() override;

        // Listeners are added at start-up, before the scanner's first scan, and never removed.
        void addOrientationListener (OrientationListener* listener);
        void addMotionListener (MotionListener* listener);
        void addRawDataListener (RawDataListener* listener);
        void addPropertyListener (PropertyListener* listener);

        // For whoever follows the devices beside the connection (the OSC side): their
        // announcements and messages, after the connection has heard them. Added before the
        // scanner's first scan, never removed.
        void addDeviceListener (MidiScanner::Listener* listener)     { scanner.addListener (listener); }

        // Stops and closes every port, as ~TrackerConnection does: for an owner of a listener
        // that goes before the connection. Message thread.
        void closePorts()                                            { scanner.closeAll(); }

        // Set before the scanner's first scan (trackers already connected get no handle), and
        // cleared only once no input can deliver; null for none.
        void setSampleReceiver (SampleReceiver* receiver) noexcept     { sampleReceiver = receiver; }

        // The first record whose name is exactly `key`, or null. Message thread; the pointer
        // stays valid until the device is announced as gone.
        Tracker* findTracker (const juce::String& key);
        int getNumTrackers();

        // What the program may know of the first device with exactly this key, or nothing.
        // Message thread.
        std::optional<DeviceView> describeDevice (const juce::String& key);

        //==============================================================================
        // The upgrade's own way to a device: the one path that reaches a device running its
        // bootloader with something other than the two File Dump requests below. Lent to the
        // upgrade manager; copies share the connection, which must outlive them.
        class UpgradeChannel
        {
        public:
            // To the device with this key, bootloader or tracker; an unknown, closed or empty key
            // gets nothing. Returns how many devices it went to. Any thread.
            int send (const juce::String& key, const juce::MidiMessage& message) const;

        private:
            friend class TrackerConnection;
            explicit UpgradeChannel (TrackerConnection& c) noexcept : connection (&c) {}

            TrackerConnection* connection;
        };

        UpgradeChannel lendUpgradeChannel() noexcept    { return UpgradeChannel (*this); }

        //==============================================================================
        // Commands, from the message thread: every message the program sends a tracker on
        // someone's behalf goes out here. Each updates the record first where it has one,
        // then sends; an empty key sends to every connected device. A device running its
        // bootloader gets none of a tracker's commands, only the two File Dump requests below.
        // zero() and setTravelMode() return how many devices the command went to.
        int zero (const juce::String& key);
        void setCableOnRight (const juce::String& key, bool right);
        int setTravelMode (const juce::String& key, TravelMode mode);      // with an empty key, only when there are trackers
        void setCompass (const juce::String& key, bool compassOn, bool pullOn);
        void setShakeToZero (const juce::String& key, bool on);
        void setPullSpeed (const juce::String& key, int speedIndex);       // the record keeps what the wire carries
        void calibrateCompass (const juce::String& key);
        void calibrateGyroscopes (const juce::String& key);

        // Only to a tracker that has a record: the record takes the format and the rate first.
        void sendStreamConfiguration (const juce::String& key, int rateIndex, bool quaternion, bool rawSensorData);

        // Addressed to one device each; an empty key sends nothing. A tracker restarts into its
        // bootloader; a bootloader wipes the tracker's stored settings.
        void restartIntoBootloader (const juce::String& key);
        void wipeSettings (const juce::String& key);

        // Closes (false) or opens again (true) the ports of the device with this key; the scans
        // leave a closed device closed. Returns whether the device is connected afterwards
        // (false for an unknown key).
        bool setConnected (const juce::String& key, bool connected);

        // Tells the property listeners that a travel mode was changed from outside (a remote
        // command): travelModeChanged for the first record named `key`, or for every record
        // when the key is empty. Keys without a record are ignored. Message thread.
        void notifyTravelModeChanged (const juce::String& key);

        //==============================================================================
        // From the scanner.
        void deviceConnected (const juce::String& key) override;
        void deviceDisconnected (const juce::String& key) override;
        void messageReceived (const MidiScanner::Device& device, const juce::MidiMessage& message) override;

        // A report's results for the property listeners, from the decoder on the MIDI input
        // thread (travelModeChanged also from the OSC bridge on the message thread, with an
        // existing record).
        void stateChanged (Tracker&);
        void gyroCalibrationDone (Tracker&);
        void travelModeChanged (Tracker&);
        void markCountChanged (Tracker&);

    private:
        using Record = TrackerRecord;
        class Decoding;

        Record* findRecordLocked (const juce::String& key);
        int sendToDevice (const juce::String& key, const juce::MidiMessage& message);
        int sendToTrackers (const juce::String& key, const juce::MidiMessage& message);
        void freeRetiredRecords();

        MidiScanner& scanner;
        SampleReceiver* sampleReceiver = nullptr;

        // The records are shared between the message thread, which adds and removes them, and
        // the MIDI input thread, which finds a message's record through its device's
        // `trackerRecord` and decodes into it, without the lock. A removed record is therefore
        // only retired (after its device's pointer to it is cleared); it is freed once no decode
        // is running (`decoding` seen at zero after the removal), since a decode that starts
        // later can no longer find it.
        std::mutex recordsLock;
        std::vector<std::unique_ptr<Record>> trackers;
        std::vector<std::unique_ptr<Record>> retired;
        std::atomic<int> decoding { 0 };

        std::vector<OrientationListener*> orientationListeners;
        std::vector<MotionListener*> motionListeners;
        std::vector<RawDataListener*> rawDataListeners;
        std::vector<PropertyListener*> propertyListeners;

        JUCE_DECLARE_NON_COPYABLE (TrackerConnection)
    };
}
