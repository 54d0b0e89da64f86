#include "TrackerConnection.h"

#include "TrackerMessages.h"

namespace Midi
{
    using Lock = std::lock_guard<std::mutex>;

    namespace
    {
        // The name of the record being decoded on this thread, for the listeners' calls.
        thread_local const juce::String* decodingName = nullptr;
    }

    TrackerConnection::TrackerConnection (MidiScanner& s) : scanner (s)
    {
        scanner.addListener (this, true);
    }

    TrackerConnection::~TrackerConnection()
    {
        scanner.closeAll();
        freeRetiredRecords();
    }

    void TrackerConnection::addOrientationListener (OrientationListener* l)   { orientationListeners.push_back (l); }
    void TrackerConnection::addMotionListener (MotionListener* l)             { motionListeners.push_back (l); }
    void TrackerConnection::addRawDataListener (RawDataListener* l)           { rawDataListeners.push_back (l); }
    void TrackerConnection::addPropertyListener (PropertyListener* l)         { propertyListeners.push_back (l); }

    //==============================================================================
    TrackerConnection::Record* TrackerConnection::findRecordLocked (const juce::String& key)
    {
        for (auto& r : trackers)
            if (r->tracker.hasName (key))
                return r.get();
        return nullptr;
    }

    Tracker* TrackerConnection::findTracker (const juce::String& key)
    {
        const Lock l (recordsLock);
        auto* r = findRecordLocked (key);
        return r != nullptr ? &r->tracker : nullptr;
    }

    int TrackerConnection::getNumTrackers()
    {
        const Lock l (recordsLock);
        return (int) trackers.size();
    }

    void TrackerConnection::freeRetiredRecords()
    {
        std::vector<std::unique_ptr<Record>> done;
        {
            const Lock l (recordsLock);
            if (retired.empty() || decoding.load() != 0)
                return;
            done.swap (retired);
        }
    }

    //==============================================================================
    void TrackerConnection::deviceConnected (const juce::String& key)
    {
        {
            auto record = std::make_unique<Record> (key);
            if (auto* device = scanner.findDevice (key))
                device->trackerRecord.store (record.get());

            const Lock l (recordsLock);
            trackers.push_back (std::move (record));
        }

        freeRetiredRecords();
        scanner.send (key, TrackerCommand::readSettings());
    }

    void TrackerConnection::deviceDisconnected (const juce::String& key)
    {
        // No message finds the record from now on; one that found it before is counted in
        // `decoding`, which keeps the record from being freed under it.
        if (auto* device = scanner.findDevice (key))
            device->trackerRecord.store (nullptr);

        {
            const Lock l (recordsLock);
            for (auto it = trackers.begin(); it != trackers.end(); ++it)
            {
                if ((*it)->tracker.hasName (key))
                {
                    retired.push_back (std::move (*it));
                    trackers.erase (it);
                    break;
                }
            }
        }

        freeRetiredRecords();
    }

    [[gnu::hot]] void TrackerConnection::messageReceived (const MidiScanner::Device& device, const juce::MidiMessage& message)
    {
        const auto* bytes = message.getRawData();
        const int size = message.getRawDataSize();

        if (size < 2 || bytes[0] != 0xf0)
            return;

        // Counted before the lookup, so that a record retired after the lookup is seen in use.
        decoding.fetch_add (1);
        auto* record = static_cast<Record*> (device.trackerRecord.load());

        if (record != nullptr)
        {
            decodingName = &record->name;
            decodeTrackerMessage (decoderListener, record->tracker, bytes + 1, (std::size_t) (size - 2));
            decodingName = nullptr;
        }

        decoding.fetch_sub (1);
    }

    //==============================================================================
    namespace
    {
        // Calls `use` with the name of the record being decoded on this thread, or else with
        // the tracker's own. By reference: a copy would cost two atomic reference count changes
        // per sample.
        template <typename Use>
        void withNameOf (const Tracker& tracker, Use&& use)
        {
            if (decodingName != nullptr)
                use (*decodingName);
            else
                use (tracker.getName());
        }
    }

    [[gnu::hot]] void TrackerConnection::anglesReceived (Tracker& tracker, float yaw, float pitch, float roll)
    {
        withNameOf (tracker, [&] (const juce::String& name)
        {
            // The matrix costs six sines and cosines: only made when someone listens for it.
            if (! orientationListeners.empty())
            {
                const auto matrix = Orientation::fromAngles (yaw, pitch, roll);
                for (auto* l : orientationListeners)
                    l->orientationChanged (name, matrix.m);
            }

            for (auto* l : rawDataListeners)
                l->rawAngles (name, yaw, pitch, roll);
        });

        for (auto* l : motionListeners)
            l->trackerMoved (tracker);
    }

    [[gnu::hot]] void TrackerConnection::quaternionReceived (Tracker& tracker, float w, float x, float y, float z)
    {
        withNameOf (tracker, [&] (const juce::String& name)
        {
            if (! orientationListeners.empty())
            {
                const auto matrix = Orientation::fromQuaternion (w, x, y, z);
                for (auto* l : orientationListeners)
                    l->orientationChanged (name, matrix.m);
            }

            for (auto* l : rawDataListeners)
                l->rawQuaternion (name, w, x, y, z);
        });

        for (auto* l : motionListeners)
            l->trackerMoved (tracker);
    }

    void TrackerConnection::matrixReceived (Tracker& tracker, const float* m9)
    {
        withNameOf (tracker, [&] (const juce::String& name)
        {
            for (auto* l : orientationListeners)
                l->orientationChanged (name, m9);
        });

        for (auto* l : motionListeners)
            l->trackerMoved (tracker);
    }

    void TrackerConnection::rawDataReceived (Tracker& tracker, const float* xyz3, std::uint8_t sensor, std::uint8_t extra)
    {
        for (auto* l : motionListeners)
            l->rawSampleReceived (tracker, xyz3, sensor);

        withNameOf (tracker, [&] (const juce::String& name)
        {
            for (auto* l : rawDataListeners)
                l->rawSensorData (name, xyz3, sensor, extra);
        });
    }

    void TrackerConnection::stateChanged (Tracker& t)          { for (auto* l : propertyListeners) l->stateChanged (t); }
    void TrackerConnection::gyroCalibrationDone (Tracker& t)   { for (auto* l : propertyListeners) l->gyroCalibrationDone (t); }
    void TrackerConnection::travelModeChanged (Tracker& t)     { for (auto* l : propertyListeners) l->travelModeChanged (t); }
    void TrackerConnection::markCountChanged (Tracker& t)      { for (auto* l : propertyListeners) l->markCountChanged (t); }

    //==============================================================================
    void TrackerConnection::zero (const juce::String& key)
    {
        scanner.send (key, TrackerCommand::zero());
    }

    void TrackerConnection::setCableOnRight (const juce::String& key, bool right)
    {
        if (auto* t = findTracker (key))
            t->cableOnRight = right;

        scanner.send (key, TrackerCommand::chirality (right));
    }

    void TrackerConnection::setTravelMode (const juce::String& key, TravelMode mode)
    {
        if (key.isEmpty())
        {
            {
                const Lock l (recordsLock);
                if (trackers.empty())
                    return;
                for (auto& r : trackers)
                    r->tracker.travelMode = mode;
            }
            scanner.send ({}, TrackerCommand::travelMode (mode));
            return;
        }

        if (auto* t = findTracker (key))
            t->travelMode = mode;

        scanner.send (key, TrackerCommand::travelMode (mode));
    }

    void TrackerConnection::setCompass (const juce::String& key, bool compassOn, bool pullOn)
    {
        if (auto* t = findTracker (key))
        {
            t->compassOn = compassOn;
            t->centralPullOn = pullOn;
        }

        scanner.send (key, TrackerCommand::compassAndCentralPull (compassOn, pullOn));
    }

    void TrackerConnection::setShakeToZero (const juce::String& key, bool on)
    {
        if (auto* t = findTracker (key))
            t->shakeToZero = on;

        scanner.send (key, TrackerCommand::shakeToZero (on));
    }

    void TrackerConnection::setPullSpeed (const juce::String& key, int speedIndex)
    {
        if (auto* t = findTracker (key))
            t->pullSpeed = (std::uint8_t) (speedIndex & TrackerProtocol::pullSpeedMask);

        scanner.send (key, TrackerCommand::centralPullSpeed (speedIndex));
    }

    void TrackerConnection::calibrateCompass (const juce::String& key)
    {
        scanner.send (key, TrackerCommand::calibrateCompass());
    }

    void TrackerConnection::calibrateGyroscopes (const juce::String& key)
    {
        scanner.send (key, TrackerCommand::calibrateGyroscopes());
    }

    void TrackerConnection::sendStreamConfiguration (const juce::String& key, int rateIndex, bool quaternion, bool rawSensorData)
    {
        // Records come and go on this thread only, so the one found stays valid here.
        auto* t = findTracker (key);
        if (t == nullptr)
            return;

        t->usesQuaternion = quaternion ? 1 : 0;
        t->rateIndex = rateIndex;
        scanner.send (key, TrackerCommand::streamConfiguration (rateIndex, quaternion, rawSensorData));
    }

    void TrackerConnection::restartIntoBootloader (const juce::String& key)
    {
        if (key.isNotEmpty())
            scanner.send (key, TrackerCommand::restartIntoBootloader());
    }

    void TrackerConnection::wipeSettings (const juce::String& key)
    {
        if (key.isNotEmpty())
            scanner.send (key, TrackerCommand::wipeSettings());
    }

    bool TrackerConnection::setConnected (const juce::String& key, bool connected)
    {
        auto* device = scanner.findDevice (key);
        if (device == nullptr)
            return false;

        if (! connected)
        {
            device->disconnect();
            return false;
        }

        return device->connected.load() || device->reconnect();
    }

    void TrackerConnection::notifyTravelModeChanged (const juce::String& key)
    {
        // Records are only removed on this thread, so they stay valid once the lock is let go;
        // listeners are never called under it.
        std::vector<Tracker*> targets;
        {
            const Lock l (recordsLock);
            if (key.isEmpty())
            {
                for (auto& r : trackers)
                    targets.push_back (&r->tracker);
            }
            else if (auto* r = findRecordLocked (key))
            {
                targets.push_back (&r->tracker);
            }
        }

        for (auto* t : targets)
            travelModeChanged (*t);
    }
}
