#pragma once

#include "MidiScanner.h"
#include "Tracker.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace Midi
{
    // The one object through which the program talks to head trackers: it keeps a Tracker
    // record per connected device, decodes every message from a device into it, fans the
    // results out to its listeners, and sends the commands that change a tracker's settings.
    class TrackerConnection : public MidiScanner::Listener,
                              public Tracker::Listener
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

        // The first record whose name is exactly `key`, or null. Message thread; the pointer
        // stays valid until the device is announced as gone.
        Tracker* findTracker (const juce::String& key);
        int getNumTrackers();

        MidiScanner& getScanner() noexcept      { return scanner; }

        //==============================================================================
        // Commands, from the message thread: every message the program sends a tracker on
        // someone's behalf goes out here. Each updates the record first where it has one,
        // then sends; an empty key sends to every connected device.
        void zero (const juce::String& key);
        void setCableOnRight (const juce::String& key, bool right);
        void setTravelMode (const juce::String& key, TravelMode mode);     // with an empty key, only when there are trackers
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

        // From the decoder, on the MIDI input thread (travelModeChanged also from the OSC
        // bridge on the message thread, with an existing record).
        void anglesReceived (Tracker&, float yaw, float pitch, float roll) override;
        void quaternionReceived (Tracker&, float w, float x, float y, float z) override;
        void matrixReceived (Tracker&, const float* m9) override;
        void rawDataReceived (Tracker&, const float* xyz3, std::uint8_t sensor, std::uint8_t extra) override;
        void stateChanged (Tracker&) override;
        void gyroCalibrationDone (Tracker&) override;
        void travelModeChanged (Tracker&) override;
        void markCountChanged (Tracker&) override;

    private:
        struct Record
        {
            explicit Record (const juce::String& key) : tracker (key), name (tracker.hasName (key) ? key : tracker.getName()) {}

            Tracker tracker;

            // Made once, so that no sample has to build a string. The key itself where the record
            // holds all of it: listeners then receive a copy of the text they were told of when
            // the device connected, which they can recognise without reading it.
            const juce::String name;
        };

        Record* findRecordLocked (const juce::String& key);
        void freeRetiredRecords();

        MidiScanner& scanner;
        Tracker::Listener* const decoderListener = this;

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
