/*
 * Keeps a record for each connected tracker and carries data both ways: incoming messages are
 * decoded into their device's record and fanned out to the listeners, while commands update a
 * record and then leave through the scanner. Records come and go on the message thread while the
 * MIDI input thread decodes into them without the lock, so a removed record passes through
 * `retired` until the `decoding` count shows that nobody can still hold it. The listener vectors
 * and the sample receiver pointer have no guard of their own and have to be in place before
 * messages flow.
 */
#include "TrackerConnection.h"

#include "InputArrival.h"
#include "TrackerMessages.h"

namespace Midi
{
    using Lock = std::lock_guard<std::mutex>;

    TrackerConnection::TrackerConnection (MidiScanner& s) : scanner (s)
    {
        // Being first in the list means that a device's record already exists when the later
        // listeners hear of the device.
        scanner.addListener (this, true);
    }

    TrackerConnection::~TrackerConnection()
    {
        scanner.closeAll();
        // Frees what still waits in `retired`; records left in `trackers` go with the vector
        // itself.
        freeRetiredRecords();
    }

    // The pointers are borrowed, not owned, and listeners of one kind are called in the order they
    // were added.
    void TrackerConnection::addOrientationListener (OrientationListener* l)   { orientationListeners.push_back (l); }
    void TrackerConnection::addMotionListener (MotionListener* l)             { motionListeners.push_back (l); }
    void TrackerConnection::addRawDataListener (RawDataListener* l)           { rawDataListeners.push_back (l); }
    void TrackerConnection::addPropertyListener (PropertyListener* l)         { propertyListeners.push_back (l); }

    //==============================================================================
    TrackerConnection::Record* TrackerConnection::findRecordLocked (const juce::String& key)
    {
        // The caller holds `recordsLock`. Taking it here as well would lock a non-recursive mutex
        // twice on one thread. With duplicate names the record added first wins.
        for (auto& r : trackers)
            if (r->tracker.hasName (key))
                return r.get();
        return nullptr;
    }

    Tracker* TrackerConnection::findTracker (const juce::String& key)
    {
        // The lock covers the search only. The pointer outlives it because each record has its own
        // heap allocation, so growth of the vector moves the unique_ptrs and not the records.
        const Lock l (recordsLock);
        auto* r = findRecordLocked (key);
        return r != nullptr ? &r->tracker : nullptr;
    }

    int TrackerConnection::getNumTrackers()
    {
        const Lock l (recordsLock);
        return (int) trackers.size();
    }

    std::optional<DeviceView> TrackerConnection::describeDevice (const juce::String& key)
    {
        const auto* device = scanner.findDevice (key);
        if (device == nullptr)
            return std::nullopt;

        return DeviceView { device->key, device->hasSerial, device->connected.load(), device->isBootloader != 0, device->info };
    }

    void TrackerConnection::freeRetiredRecords()
    {
        // Declared outside the locked block, so the records are destroyed after the lock is
        // released.
        std::vector<std::unique_ptr<Record>> done;
        {
            const Lock l (recordsLock);
            // Every record in `retired` had its device's pointer cleared first, so a count of zero
            // proves that no decode holds one. With a count of 1 nothing is freed and nothing
            // waits: the records stay until the next connect, disconnect or the destructor tries
            // again.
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
            if (sampleReceiver != nullptr)
                record->handle = sampleReceiver->trackerOpened (record->name);

            // From this store on the input thread can decode into the record, so its name and
            // handle, which are not atomic, have to be complete by now.
            if (auto* device = scanner.findDevice (key))
                device->trackerRecord.store (record.get());

            // Moving the unique_ptr leaves the record at the same address, so the pointer just
            // stored in the device stays good.
            const Lock l (recordsLock);
            trackers.push_back (std::move (record));
        }

        freeRetiredRecords();
        // Asked for last, so that the answering report finds a record to update; until then the
        // record shows its default settings.
        sendToTrackers (key, TrackerCommand::readSettings());
    }

    void TrackerConnection::deviceDisconnected (const juce::String& key)
    {
        // No message finds the record from now on; one that found it before is counted in
        // `decoding`, which keeps the record from being freed under it.
        if (auto* device = scanner.findDevice (key))
            device->trackerRecord.store (nullptr);

        // Still usable after the move below, because the record then belongs to `retired` and is
        // not freed before the last call of this method.
        const Record* gone = nullptr;
        {
            const Lock l (recordsLock);
            for (auto it = trackers.begin(); it != trackers.end(); ++it)
            {
                if ((*it)->tracker.hasName (key))
                {
                    gone = it->get();
                    // Moved out before the erase, which then destroys an empty unique_ptr instead
                    // of the record. The erase invalidates the iterator, hence the break.
                    retired.push_back (std::move (*it));
                    trackers.erase (it);
                    break;
                }
            }
        }

        // A decode still running may hand on one more sample under the handle: the receiver
        // drops it, as the handle's slot has moved on. The record stays retired till then.
        if (gone != nullptr && sampleReceiver != nullptr)
            sampleReceiver->trackerClosed (gone->handle);

        freeRetiredRecords();
    }

    //==============================================================================
    // The listener of one message's decoding: it knows the record decoded into and when the
    // message arrived, and hands the results on with them.
    class TrackerConnection::Decoding final : public Tracker::Listener
    {
    public:
        // Lives on the stack for one message, within the span counted in `decoding`, so plain
        // references are enough.
        Decoding (TrackerConnection& c, const Record& r, std::int64_t arrival) noexcept
            : connection (c), record (r), arrivalNs (arrival) {}

        [[gnu::hot]] void anglesReceived (Tracker& tracker, float yaw, float pitch, float roll) override
        {
            // The matrix costs six sines and cosines: only made when someone listens for it.
            if (! connection.orientationListeners.empty())
            {
                // Built once and shared by all the listeners. It is a local, so a listener that
                // needs the matrix after its call has to copy it.
                const auto matrix = Orientation::fromAngles (yaw, pitch, roll);
                for (auto* l : connection.orientationListeners)
                    l->orientationChanged (record.name, matrix.m);
            }

            for (auto* l : connection.rawDataListeners)
                l->rawAngles (record.name, yaw, pitch, roll);

            if (auto* receiver = connection.sampleReceiver)
                receiver->anglesReceived (record.handle, yaw, pitch, roll, arrivalNs);

            for (auto* l : connection.motionListeners)
                l->trackerMoved (tracker);
        }

        [[gnu::hot]] void quaternionReceived (Tracker& tracker, float w, float x, float y, float z) override
        {
            if (! connection.orientationListeners.empty())
            {
                const auto matrix = Orientation::fromQuaternion (w, x, y, z);
                for (auto* l : connection.orientationListeners)
                    l->orientationChanged (record.name, matrix.m);
            }

            for (auto* l : connection.rawDataListeners)
                l->rawQuaternion (record.name, w, x, y, z);

            if (auto* receiver = connection.sampleReceiver)
                receiver->quaternionReceived (record.handle, w, x, y, z, arrivalNs);

            for (auto* l : connection.motionListeners)
                l->trackerMoved (tracker);
        }

        // The matrix is passed on as received, with no conversion. Raw data listeners and the
        // sample receiver have no call for a matrix, so they hear nothing of this format.
        void matrixReceived (Tracker& tracker, const float* m9) override
        {
            for (auto* l : connection.orientationListeners)
                l->orientationChanged (record.name, m9);

            for (auto* l : connection.motionListeners)
                l->trackerMoved (tracker);
        }

        // Only the raw data listeners get `extra`, and the sample receiver gets no arrival time
        // for this kind of sample.
        void rawDataReceived (Tracker& tracker, const float* xyz3, std::uint8_t sensor, std::uint8_t extra) override
        {
            for (auto* l : connection.motionListeners)
                l->rawSampleReceived (tracker, xyz3, sensor);

            for (auto* l : connection.rawDataListeners)
                l->rawSensorData (record.name, xyz3, sensor, extra);

            if (auto* receiver = connection.sampleReceiver)
                receiver->rawSensorData (record.handle, xyz3, sensor);
        }

        void stateChanged (Tracker& t) override            { connection.stateChanged (t); }
        void gyroCalibrationDone (Tracker& t) override     { connection.gyroCalibrationDone (t); }
        void travelModeChanged (Tracker& t) override       { connection.travelModeChanged (t); }
        void markCountChanged (Tracker& t) override        { connection.markCountChanged (t); }

    private:
        TrackerConnection& connection;
        const Record& record;
        const std::int64_t arrivalNs;
    };

    [[gnu::hot]] void TrackerConnection::messageReceived (const MidiScanner::Device& device, const juce::MidiMessage& message)
    {
        // First thing, as this connection is the scanner's first listener: the latency figures
        // start here.
        const auto arrivalNs = sampleReceiver != nullptr && sampleReceiver->wantsArrivalTimes() ? InputArrival::nowNs() : 0;

        const auto* bytes = message.getRawData();
        const int size = message.getRawDataSize();

        // Lets only system exclusive messages through. The minimum of two bytes also keeps `size -
        // 2` below from going negative and wrapping to a huge length: a 12-byte message is decoded
        // from its second byte with length 10.
        if (size < 2 || bytes[0] != 0xf0)
            return;

        // Counted before the lookup, so that a record retired after the lookup is seen in use.
        decoding.fetch_add (1);
        // The increment, this load, the clearing of the pointer and the check of the count all use
        // the default sequentially consistent order. So either this load sees null or the message
        // thread sees the count raised; a weaker order could let each side miss the other.
        auto* record = device.trackerRecord.load();

        if (record != nullptr)
        {
            // A device without a record has its message dropped, but the count is still taken back
            // below.
            Decoding listener (*this, *record, arrivalNs);
            decodeTrackerMessage (&listener, record->tracker, bytes + 1, (std::size_t) (size - 2));
        }

        // Every path after the increment has to get here, or the count would never return to zero
        // and retired records would pile up. The decoder is noexcept, so no exception can skip
        // this line.
        decoding.fetch_sub (1);
    }

    //==============================================================================
    void TrackerConnection::stateChanged (Tracker& t)          { for (auto* l : propertyListeners) l->stateChanged (t); }
    void TrackerConnection::gyroCalibrationDone (Tracker& t)   { for (auto* l : propertyListeners) l->gyroCalibrationDone (t); }
    void TrackerConnection::travelModeChanged (Tracker& t)     { for (auto* l : propertyListeners) l->travelModeChanged (t); }
    void TrackerConnection::markCountChanged (Tracker& t)      { for (auto* l : propertyListeners) l->markCountChanged (t); }

    //==============================================================================
    int TrackerConnection::sendToDevice (const juce::String& key, const juce::MidiMessage& message)
    {
        return scanner.send ({}, key, message);
    }

    int TrackerConnection::sendToTrackers (const juce::String& key, const juce::MidiMessage& message)
    {
        return scanner.sendToTrackers ({}, key, message);
    }

    int TrackerConnection::UpgradeChannel::send (const juce::String& key, const juce::MidiMessage& message) const
    {
        return key.isNotEmpty() ? connection->sendToDevice (key, message) : 0;
    }

    int TrackerConnection::zero (const juce::String& key)
    {
        return sendToTrackers (key, TrackerCommand::zero());
    }

    void TrackerConnection::setCableOnRight (const juce::String& key, bool right)
    {
        // The record is written before the command is sent, so that a report answering the command
        // is not overwritten by this value. The other setters keep the same order.
        if (auto* t = findTracker (key))
            t->cableOnRight = right;

        sendToTrackers (key, TrackerCommand::chirality (right));
    }

    int TrackerConnection::setTravelMode (const juce::String& key, TravelMode mode)
    {
        // An empty key means every tracker, which findTracker cannot express as it compares names
        // exactly, so this branch sets each record itself.
        if (key.isEmpty())
        {
            {
                // The inner block releases the lock before the send. Without trackers it returns 0
                // and sends nothing.
                const Lock l (recordsLock);
                if (trackers.empty())
                    return 0;
                for (auto& r : trackers)
                    r->tracker.travelMode = mode;
            }
            return sendToTrackers ({}, TrackerCommand::travelMode (mode));
        }

        if (auto* t = findTracker (key))
            t->travelMode = mode;

        return sendToTrackers (key, TrackerCommand::travelMode (mode));
    }

    void TrackerConnection::setCompass (const juce::String& key, bool compassOn, bool pullOn)
    {
        // Both switches travel in one command, so a caller changing one has to pass the current
        // value of the other.
        if (auto* t = findTracker (key))
        {
            t->compassOn = compassOn;
            t->centralPullOn = pullOn;
        }

        sendToTrackers (key, TrackerCommand::compassAndCentralPull (compassOn, pullOn));
    }

    void TrackerConnection::setShakeToZero (const juce::String& key, bool on)
    {
        if (auto* t = findTracker (key))
            t->shakeToZero = on;

        sendToTrackers (key, TrackerCommand::shakeToZero (on));
    }

    void TrackerConnection::setPullSpeed (const juce::String& key, int speedIndex)
    {
        // The mask keeps the low five bits, 0 to 31: an index of 5 is stored as 5, while 37
        // (binary 100101) would also be stored as 5.
        if (auto* t = findTracker (key))
            t->pullSpeed = (std::uint8_t) (speedIndex & TrackerProtocol::pullSpeedMask);

        sendToTrackers (key, TrackerCommand::centralPullSpeed (speedIndex));
    }

    void TrackerConnection::calibrateCompass (const juce::String& key)
    {
        sendToTrackers (key, TrackerCommand::calibrateCompass());
    }

    void TrackerConnection::calibrateGyroscopes (const juce::String& key)
    {
        sendToTrackers (key, TrackerCommand::calibrateGyroscopes());
    }

    void TrackerConnection::sendStreamConfiguration (const juce::String& key, int rateIndex, bool quaternion, bool rawSensorData)
    {
        // Records come and go on this thread only, so the one found stays valid here.
        auto* t = findTracker (key);
        // Unlike the other commands, an unknown key ends here without a send.
        if (t == nullptr)
            return;

        // The flag is held as a number: a call with rate index 2 and quaternions leaves 1 here and
        // 2 in `rateIndex`, which stands for 100 Hz.
        t->usesQuaternion = quaternion ? 1 : 0;
        t->rateIndex = rateIndex;
        sendToTrackers (key, TrackerCommand::streamConfiguration (rateIndex, quaternion, rawSensorData));
    }

    void TrackerConnection::restartIntoBootloader (const juce::String& key)
    {
        if (key.isNotEmpty())
            sendToDevice (key, TrackerCommand::restartIntoBootloader());
    }

    void TrackerConnection::wipeSettings (const juce::String& key)
    {
        // Goes by sendToDevice because the receiver is a bootloader, which sendToTrackers leaves
        // out.
        if (key.isNotEmpty())
            sendToDevice (key, TrackerCommand::wipeSettings());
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

        // An open device is left alone; reconnect runs only for a closed one, and its result
        // becomes the answer.
        return device->connected.load() || device->reconnect();
    }

    void TrackerConnection::notifyTravelModeChanged (const juce::String& key)
    {
        // Records are only removed on this thread, so they stay valid once the lock is let go;
        // listeners are never called under it.
        std::vector<Tracker*> targets;
        {
            // Pointers are collected first because a listener may call findTracker or
            // getNumTrackers, which would deadlock on a lock still held here.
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

        // Takes the same route as a mode change found by the decoder. The record is not altered
        // here, so the new mode has to be in it before this method is called.
        for (auto* t : targets)
            travelModeChanged (*t);
    }
}
