/*
 * Runs a TrackerConnection against emulated head trackers and checks three places where a command
 * or report must show up: the listeners, the Tracker record and the device itself. Time is
 * simulated: tick() and step() run port scans, and advance() moves the emulated clock. It takes
 * one scan to identify a tracker and a further one to announce it, and only then is there a record
 * to find, so most tests start with two ticks. The first fixture logs listener calls, while the
 * second puts a wire tap between scanner and ports to read the outgoing bytes.
 */
#include "LinkFixture.h"

#include "midi/InputArrival.h"
#include "midi/TrackerMessages.h"
#include "support/WireTap.h"

#include <cmath>
#include <functional>
#include <set>

using Emulator::HeadTrackerDevice;

namespace
{
    // Writes down every call it gets, in order, with what the record held at the time.
    struct CallLog : Midi::TrackerConnection::OrientationListener,
                     Midi::TrackerConnection::RawDataListener,
                     Midi::TrackerConnection::PropertyListener
    {
        explicit CallLog (std::vector<std::string>& l, const char* tag) : log (l), name (tag) {}

        // Copies the nine floats, so a test can compare the matrix after the call without holding
        // on to the pointer.
        void orientationChanged (const juce::String& key, const float* m) override
        {
            log.push_back (name + " orientation " + key.toStdString());
            std::copy (m, m + 9, lastMatrix);
        }

        void rawAngles (const juce::String& key, float y, float p, float r) override
        {
            log.push_back (name + " angles " + key.toStdString());
            angles[0] = y; angles[1] = p; angles[2] = r;
        }

        void rawQuaternion (const juce::String& key, float w, float x, float y, float z) override
        {
            log.push_back (name + " quaternion " + key.toStdString());
            quaternion[0] = w; quaternion[1] = x; quaternion[2] = y; quaternion[3] = z;
        }

        void rawSensorData (const juce::String&, const float*, std::uint8_t sensor, std::uint8_t) override
        {
            // The modulo keeps the index inside the six counters, so a sensor number of 6 would be
            // counted under 0.
            ++sensorSamples[sensor % 6];
        }

        // Keeps the values as they stand during the call. Looking at the record afterwards could
        // not show whether it was updated before or after the listeners were told.
        void stateChanged (const Tracker& t) override
        {
            log.push_back (name + " state " + t.getName().toStdString());
            seenCompassOn = t.compassOn;
            seenCompassState = t.compassState;
        }

        void travelModeChanged (const Tracker& t) override
        {
            log.push_back (name + " travel " + t.getName().toStdString());
            seenTravelMode = t.travelMode;
        }

        void gyroCalibrationDone (const Tracker&) override   { log.push_back (name + " gyro"); }

        void markCountChanged (const Tracker& t) override
        {
            log.push_back (name + " marks " + std::to_string (t.markCount.load()));
        }

        std::vector<std::string>& log;
        std::string name;
        float lastMatrix[9] {};
        float angles[3] {};
        float quaternion[4] {};
        int sensorSamples[6] {};
        bool seenCompassOn = false;
        CompassState seenCompassState = CompassState::Off;
        TravelMode seenTravelMode = TravelMode::Off;
    };

    class TrackerConnectionTest : public test::LinkTest
    {
    protected:
        // The order of registration is what the expected logs rest on: first is added before
        // second, so "1" comes before "2" for each event. Only first listens for raw data, which
        // is why angles and quaternions appear once.
        TrackerConnectionTest()
        {
            scanner.addListener (&recorder);
            connection.addOrientationListener (&first);
            connection.addOrientationListener (&second);
            connection.addRawDataListener (&first);
            connection.addPropertyListener (&first);
            connection.addPropertyListener (&second);
        }

        // The configuration goes out by key alone. The first sample falls due at the current time,
        // so even advance (0.0) afterwards delivers one.
        void stream (Emulator::EmulatedHeadTracker& t, const juce::String& key, int rateIndex, bool quaternion, bool raw = false)
        {
            connection.sendStreamConfiguration (key, rateIndex, quaternion, raw);
            juce::ignoreUnused (t);
        }

        // The log comes before the two listeners because they keep a reference to it. The
        // connection is declared last and so is destroyed first, while the listeners registered
        // with it still exist.
        std::vector<std::string> log;
        CallLog first { log, "1" }, second { log, "2" };
        Midi::TrackerConnection connection { scanner };
    };

    // The expected matrix is computed straight from the device's angles while the received one has
    // travelled through a message, so they are compared with a tolerance and not for equality.
    void expectMatrixNear (const float* a, const Orientation& b)
    {
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR (a[i], b.m[i], 2e-3f) << "element " << i;
    }
}

TEST_F (TrackerConnectionTest, SettingsReportUpdatesTheRecordBeforePropertyListenersHearOfIt)
{
    auto& tracker = addTracker ("100.001");
    // The settings are changed before the first scan, so the very first report already carries
    // them and differs from the record's starting values.
    tracker.withTracker ([] (HeadTrackerDevice& t)
    {
        auto& s = t.getSettings();
        s.compassOn = true;
        s.cableOnRight = true;
        s.shakeToZero = true;
        s.pullSpeed = 9;
        s.travelMode = 6;
    });

    tick();
    EXPECT_EQ (connection.findTracker ("100.001"), nullptr);   // identified, not yet announced

    tick();     // announces; the connection asks for the settings, which arrive at once
    auto* record = connection.findTracker ("100.001");
    ASSERT_NE (record, nullptr);
    EXPECT_TRUE (record->compassOn);
    EXPECT_TRUE (record->centralPullOn);
    EXPECT_EQ (record->compassState, CompassState::GoodData);
    EXPECT_TRUE (record->cableOnRight);
    EXPECT_TRUE (record->shakeToZero);
    EXPECT_EQ (record->pullSpeed, 9);
    // The device holds travel mode as a number: 6 here is Slow, and the tests below show 7 for
    // Fast.
    EXPECT_EQ (record->travelMode, TravelMode::Slow);

    // One report causes two rounds of calls: both listeners hear of the state before either hears
    // of the travel mode.
    EXPECT_EQ (log, (std::vector<std::string> { "1 state 100.001", "2 state 100.001", "1 travel 100.001", "2 travel 100.001" }));
    // CallLog starts with false and Off, so these values can only have been read from the record
    // inside the callback, which shows that the record was written first.
    EXPECT_TRUE (first.seenCompassOn);
    EXPECT_EQ (first.seenCompassState, CompassState::GoodData);
    EXPECT_EQ (second.seenTravelMode, TravelMode::Slow);
}

TEST_F (TrackerConnectionTest, OrientationFansOutToListenersInOrderInEitherFormat)
{
    auto& tracker = addTracker ("100.001");
    tick (2);

    for (bool quaternion : { false, true })
    {
        // Drops the calls made by the announcement or by the previous pass, so that the log holds
        // the calls for a single sample.
        log.clear();
        stream (tracker, "100.001", 1, quaternion);
        advance (0.0);      // exactly one sample, at the current time

        const auto kind = std::string (quaternion ? "quaternion" : "angles");
        // Both orientation listeners are served before the raw data listener. The raw call is
        // named after the format on the wire, but orientation listeners get a matrix in either
        // case.
        EXPECT_EQ (log, (std::vector<std::string> { "1 orientation 100.001", "2 orientation 100.001", "1 " + kind + " 100.001" }));

        float yaw, pitch, roll;
        // Read without advancing the clock again, so these are the angles at the moment the sample
        // was taken.
        tracker.withTracker ([&] (HeadTrackerDevice& t) { t.headAngles (yaw, pitch, roll); });
        const auto expected = Orientation::fromAngles (yaw, pitch, roll);
        expectMatrixNear (first.lastMatrix, expected);
        expectMatrixNear (second.lastMatrix, expected);

        auto* record = connection.findTracker ("100.001");
        // take() has to report a new matrix before current() is compared, so a matrix left from
        // the previous pass would not do.
        ASSERT_TRUE (record->orientation.take());
        expectMatrixNear (record->orientation.current().m, expected);

        // Only the angle format fills first.angles; in the quaternion pass it still holds the
        // values of the pass before.
        if (! quaternion)
        {
            EXPECT_NEAR (first.angles[0], yaw, 1e-3f);
        }

        // Moves the clock on, so the next pass takes its sample at a later time.
        advance (0.5);
    }
}

TEST_F (TrackerConnectionTest, RawSensorSamplesReachRawDataListeners)
{
    auto& tracker = addTracker ("100.001");
    tick (2);
    stream (tracker, "100.001", 2, false, true);
    // Rate index 2 means a sample every 10 ms. They fall at 0, 10, ... 90 ms, which makes ten, and
    // stopping at 95 ms keeps clear of the eleventh at 100 ms. Each sample brings one reading from
    // each of the six sensors.
    advance (0.095);       // ten samples at 100 Hz

    for (int sensor = 0; sensor < 6; ++sensor)
        EXPECT_EQ (first.sensorSamples[sensor], 10) << sensor;
}

TEST_F (TrackerConnectionTest, NonSysExAndMalformedMessagesChangeNothing)
{
    auto& tracker = addTracker ("100.001");
    tick (2);
    log.clear();

    // Streaming has not been switched on, so a fresh orientation at the end could only come from a
    // bad message being taken for a sample.
    tracker.withTracker ([] (HeadTrackerDevice& t) { t.faults.nonSysEx = true; t.faults.malformedSysEx = true; });
    advance (1.0);

    EXPECT_TRUE (log.empty());
    // The recorder listens to the scanner directly. Without this check the test would also pass if
    // the faults produced no traffic at all.
    EXPECT_GT (recorder.messages.size(), 5u);       // they did arrive
    auto* record = connection.findTracker ("100.001");
    EXPECT_EQ (record->travelMode, TravelMode::Off);
    EXPECT_EQ (record->compassState, CompassState::Off);
    EXPECT_FALSE (record->orientation.isFresh());
}

TEST_F (TrackerConnectionTest, CommandsUpdateTheRecordAndReachTheTracker)
{
    auto& tracker = addTracker ("100.001");
    tick (2);
    // Fetched once, before the commands: they change this record in place, so the same pointer
    // shows their effect.
    auto* record = connection.findTracker ("100.001");

    connection.setCableOnRight ("100.001", true);
    // The first flag is the compass and the second the central pull. Giving them different values
    // shows up a swap, both in the record and in the device.
    connection.setCompass ("100.001", true, false);
    connection.setTravelMode ("100.001", TravelMode::Fast);
    connection.zero ("100.001");

    EXPECT_TRUE (record->cableOnRight);
    EXPECT_TRUE (record->compassOn);
    EXPECT_FALSE (record->centralPullOn);
    EXPECT_EQ (record->travelMode, TravelMode::Fast);

    tracker.withTracker ([] (HeadTrackerDevice& t)
    {
        const auto& s = t.getSettings();
        EXPECT_TRUE (s.cableOnRight);
        EXPECT_TRUE (s.compassOn);
        EXPECT_FALSE (s.centralPullOn);
        EXPECT_EQ (s.travelMode, 7);
        // Zeroing leaves nothing to check in the record, so the device's own count shows that the
        // command arrived once.
        EXPECT_EQ (t.zeroCount(), 1);
    });
}

TEST_F (TrackerConnectionTest, TravelModeForEveryoneOnlyGoesOutWhenThereAreTrackers)
{
    auto& a = addTracker ("100.001");
    auto& b = addTracker ("100.002");
    // Reads the mode from the device and not from the record, so it shows what was really
    // received.
    const auto modeOf = [] (Emulator::EmulatedHeadTracker& t) { return t.withTracker ([] (HeadTrackerDevice& d) { return (int) d.getSettings().travelMode; }); };

    tick (2);   // both identified, only the first announced
    ASSERT_EQ (connection.getNumTrackers(), 1);
    tick();
    ASSERT_EQ (connection.getNumTrackers(), 2);

    // For the travel mode an empty key means every tracker with a record. The commands for one
    // device treat it differently: they send nothing.
    connection.setTravelMode ("", TravelMode::Fast);
    EXPECT_EQ (connection.findTracker ("100.001")->travelMode, TravelMode::Fast);
    EXPECT_EQ (connection.findTracker ("100.002")->travelMode, TravelMode::Fast);
    EXPECT_EQ (modeOf (a), 7);
    EXPECT_EQ (modeOf (b), 7);

    a.unplug();
    b.unplug();
    // A single scan is enough to drop both records, although announcing them took one scan each.
    tick();
    ASSERT_EQ (connection.getNumTrackers(), 0);

    // Identified but not yet announced: no record, so nothing goes out.
    auto& c = addTracker ("100.003");
    tick();
    connection.setTravelMode ("", TravelMode::Slow);
    // 4 is the mode the device started with; had the command gone out, it would read 6 for Slow.
    EXPECT_EQ (modeOf (c), 4);
}

TEST_F (TrackerConnectionTest, DevicesSharingAKeyGetTwoRecordsAndTheFirstIsAddressed)
{
    auto& a = addTracker ("100.001");
    auto& b = addTracker ("100.001");
    // The first scan identifies one device, the second announces it and identifies the other, and
    // the third announces that one.
    tick (3);
    ASSERT_EQ (connection.getNumTrackers(), 2);

    // Lookup and command must settle on the same one of the two records, so the change has to be
    // visible through this pointer.
    auto* firstRecord = connection.findTracker ("100.001");
    connection.setCableOnRight ("100.001", true);
    EXPECT_TRUE (firstRecord->cableOnRight);

    // A disconnect removes the first record; an unknown key changes nothing.
    connection.deviceDisconnected ("no such key");
    EXPECT_EQ (connection.getNumTrackers(), 2);
    a.unplug();
    b.unplug();
    // Both disconnects carry the same key, so each has to take away one record for the count to
    // reach zero.
    tick();
    EXPECT_EQ (connection.getNumTrackers(), 0);
}

TEST_F (TrackerConnectionTest, CalibrationsReportProgressAndResult)
{
    auto& tracker = addTracker ("100.001");
    tick (2);
    log.clear();

    connection.calibrateGyroscopes ("100.001");
    // The extra 10 ms puts the end of the calibration inside the interval. The exact log shows
    // that gyroscopes report only that they are done, with no progress in between.
    advance (HeadTrackerDevice::gyroCalibrationSeconds + 0.01);
    EXPECT_EQ (log, (std::vector<std::string> { "1 gyro", "2 gyro" }));

    // The failing run follows a good one on the same tracker, so its state must leave Succeeded
    // and its marks must start again from 1.
    for (bool fails : { false, true })
    {
        log.clear();
        tracker.withTracker ([fails] (HeadTrackerDevice& t) { t.faults.compassCalibrationFails = fails; });
        connection.calibrateCompass ("100.001");
        // Calibrating comes from the device's report and not from the command itself, so waiting
        // messages are delivered before the record is read.
        ports.flush();
        EXPECT_EQ (connection.findTracker ("100.001")->compassState, CompassState::Calibrating);

        advance (HeadTrackerDevice::compassMarkSeconds * HeadTrackerDevice::compassMarksNeeded + 0.01);
        EXPECT_EQ (connection.findTracker ("100.001")->markCount, HeadTrackerDevice::compassMarksNeeded);
        EXPECT_EQ (connection.findTracker ("100.001")->compassState, fails ? CompassState::Failed : CompassState::Succeeded);
        // The log opens with both listeners hearing of the new state, at 0 and 1, so the first
        // mark is at 2. The result is announced last, after all the marks, and the second listener
        // hears it last.
        EXPECT_EQ (log.front(), "1 state 100.001");
        EXPECT_EQ (log[2], "1 marks 1");
        EXPECT_EQ (log.back(), "2 state 100.001");
    }
}

//==============================================================================
namespace
{
    // One tracker unit (it can restart into its bootloader), announced and with its record, and
    // every message the program sends it on the wire tap.
    class TrackerCommandTest : public ::testing::Test
    {
    protected:
        // Two steps identify and announce the unit. Taking from the tap then discards what was
        // sent during start-up, so that each test sees only the messages of its own commands.
        TrackerCommandTest()
        {
            scanner.watchHeadTrackerPorts();
            unit = &emulated.addUnit (key);
            emulated.step (scanner, 2);
            tap.take();
        }

        // Closes the ports while the connection, the tap and the emulated trackers still exist;
        // the members are destroyed only after this body has run.
        ~TrackerCommandTest() override
        {
            scanner.closeAll();
        }

        Tracker* record()                   { return connection.findTracker (key); }
        // Returns a copy made inside withTracker, so the caller holds a snapshot and must call
        // again to see a later change.
        HeadTrackerDevice::Settings device()  { return unit->withTracker ([] (HeadTrackerDevice& d) { return d.getSettings(); }); }
        HeadTrackerDevice::Stream stream()    { return unit->withTracker ([] (HeadTrackerDevice& d) { return d.getStream(); }); }

        const juce::String key { "100.001" };
        test::EmulatedTrackers emulated;
        // Each member is built on the one before it: the scanner opens its ports through the tap
        // and the connection works through the scanner. What the connection sends therefore passes
        // the tap, and the order of these declarations matters.
        test::WireTap tap { emulated.ports };
        Midi::MidiScanner scanner { tap };
        Midi::TrackerConnection connection { scanner };
        Emulator::EmulatedTrackerUnit* unit = nullptr;
    };
}

// Each command in turn, on one tracker: exactly its message on the wire, the record as the
// command left it (before any report could come back), and the device acting on it.
TEST_F (TrackerCommandTest, EachCommandSendsItsMessageUpdatesTheRecordAndReachesTheTracker)
{
    struct Case
    {
        const char* what;
        std::function<void()> send;
        const char* wire;
        std::function<bool (const Tracker&)> recordHolds;       // empty: the command has no field
        std::function<bool()> deviceDid;
    };

    // The rows share one tracker and build on each other. Wiping must undo the shake to zero and
    // pull speed set by earlier rows, and the restart comes last because it leaves the unit in its
    // bootloader. For the pull speed, 0x3b is 11 1011 in binary and its low five bits give 0x1b,
    // on the wire, in the record and in the device alike. The last two rows advance by zero
    // seconds so that the device has a step in which to act.
    const Case cases[] {
        { "shake to zero on", [&] { connection.setShakeToZero (key, true); }, "F0 00 21 42 00 04 18 F7",
          [] (const Tracker& t) { return t.shakeToZero.load(); },
          [&] { return device().shakeToZero && ! device().cableOnRight; } },
        { "pull speed, beyond its bits", [&] { connection.setPullSpeed (key, 0x3b); }, "F0 00 21 42 00 06 1B F7",
          [] (const Tracker& t) { return t.pullSpeed == 0x1b; },
          [&] { return device().pullSpeed == 0x1b; } },
        { "calibrate compass", [&] { connection.calibrateCompass (key); }, "F0 00 21 42 00 03 44 F7",
          {}, [&] { return device().calibratingCompass; } },
        { "calibrate gyroscopes", [&] { connection.calibrateGyroscopes (key); }, "F0 00 21 42 00 02 3C F7",
          {}, [&] { return device().calibratingGyroscopes; } },
        { "stream configuration", [&] { connection.sendStreamConfiguration (key, 2, false, true); }, "F0 00 21 42 00 00 28 01 21 03 40 F7",
          [] (const Tracker& t) { return t.usesQuaternion == 0 && t.rateIndex == 2; },
          [&] { const auto s = stream(); return s.on && s.rateHz == 100 && ! s.quaternion && s.rawData; } },
        { "wipe settings", [&] { connection.wipeSettings (key); }, "F0 7E 01 07 03 00 42 49 4E 20 57 49 50 45 F7",
          {}, [&] { emulated.advance (0.0); return ! device().shakeToZero && device().pullSpeed == 5; } },
        { "restart into the bootloader", [&] { connection.restartIntoBootloader (key); }, "F0 7E 01 07 03 00 42 49 4E 20 42 4F 4F 54 F7",
          {}, [&] { emulated.advance (0.0); return unit->inBootloader(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.send();
        // Taken before the clock moves, so it must be this command's message and nothing else.
        EXPECT_EQ (tap.take(), c.wire);
        ASSERT_NE (record(), nullptr);
        // An empty std::function tests as false. The record is checked before deviceDid because
        // some of those checks advance the emulation, after which a report could have changed the
        // record.
        if (c.recordHolds)
        {
            EXPECT_TRUE (c.recordHolds (*record()));
        }
        EXPECT_TRUE (c.deviceDid());
    }
}

// What is meant for one device never goes to all of them, nor to a device without a record.
TEST_F (TrackerCommandTest, OneDeviceCommandsSendNothingForAnEmptyOrUnknownKey)
{
    connection.restartIntoBootloader ({});
    connection.wipeSettings ({});
    connection.sendStreamConfiguration ({}, 2, true, true);
    connection.sendStreamConfiguration ("100.999", 2, true, true);
    EXPECT_EQ (tap.take(), "");
    // Still the rate index from before, not the 2 that was asked for: a refused command must leave
    // the record alone too.
    EXPECT_EQ (record()->rateIndex, 1);
    EXPECT_FALSE (connection.setConnected ("100.999", true));

    // Gives the device a step to act in, so that a restart sent by mistake would show.
    emulated.advance (0.0);
    EXPECT_FALSE (unit->inBootloader());
    EXPECT_FALSE (stream().on);
}

TEST_F (TrackerCommandTest, SetConnectedClosesAndReopensTheDevicesPortsAndKeepsTheRecord)
{
    // This local pointer hides the fixture's device() function. It is the scanner's entry for the
    // unit, which stays valid while the ports are closed and opened again.
    auto* device = scanner.findDevice (key);

    // The return value is the state after the call and not whether it worked: false after closing,
    // true after opening, and true again if already open.
    EXPECT_FALSE (connection.setConnected (key, false));
    EXPECT_FALSE (device->connected);
    EXPECT_EQ (device->inputPort->input, nullptr);
    EXPECT_EQ (device->outputPort->output, nullptr);

    // Closed, it hears nothing and the scans leave it closed; its record stays.
    connection.zero (key);
    emulated.step (scanner);
    EXPECT_FALSE (device->connected);
    EXPECT_NE (record(), nullptr);
    EXPECT_EQ (unit->withTracker ([] (HeadTrackerDevice& d) { return d.zeroCount(); }), 0);

    EXPECT_TRUE (connection.setConnected (key, true));
    EXPECT_TRUE (connection.setConnected (key, true)) << "already connected";
    EXPECT_NE (device->inputPort->input, nullptr);
    connection.zero (key);
    EXPECT_EQ (unit->withTracker ([] (HeadTrackerDevice& d) { return d.zeroCount(); }), 1);
    // Exactly one message in the whole test: the zero sent while closed did not get out, and
    // reopening sends nothing of its own.
    EXPECT_EQ (tap.take(), "F0 00 21 42 01 00 01 F7");
}

TEST_F (TrackerConnectionTest, TheSampleReceiverGetsEachTrackersSamplesUnderItsHandleTimedOnlyWhenItAsks)
{
    // Hands out handles 10, 11, ... and notes what comes back under them.
    struct Receiver final : Midi::TrackerConnection::SampleReceiver
    {
        // The name is added first, hence the minus one: the first tracker gets 10 + 1 - 1 = 10 and
        // the second 11. The fixed generation 7 shows that the connection hands the whole handle
        // back unchanged.
        Midi::SampleHandle trackerOpened (const juce::String& name) override
        {
            names.add (name);
            return { (std::uint32_t) (10 + names.size() - 1), 7 };
        }

        void trackerClosed (Midi::SampleHandle h) override                 { log.push_back ("closed " + std::to_string (h.slot)); }
        bool wantsArrivalTimes() const noexcept override                   { return timed; }

        void anglesReceived (Midi::SampleHandle h, float, float, float, std::int64_t arrivalNs) noexcept override
        {
            note ("angles", h, arrivalNs);
        }

        void quaternionReceived (Midi::SampleHandle h, float, float, float, float, std::int64_t arrivalNs) noexcept override
        {
            note ("quaternion", h, arrivalNs);
        }

        // Raw data comes without an arrival time, so 0 is passed and the line is not marked as
        // timed.
        void rawSensorData (Midi::SampleHandle h, const float*, std::uint8_t) noexcept override   { note ("raw", h, 0); }

        // Writes one line for a run of equal calls, so the log does not depend on how many samples
        // arrived. A time of 0 means none was given; a time later than now gets its own wording,
        // which the expected set does not contain.
        void note (const char* what, Midi::SampleHandle h, std::int64_t arrivalNs)
        {
            auto line = std::string (what) + " " + std::to_string (h.slot) + "/" + std::to_string (h.generation);
            if (arrivalNs != 0)
                line += arrivalNs <= Midi::InputArrival::nowNs() ? " timed" : " from the future";
            if (log.empty() || log.back() != line)
                log.push_back (line);
        }

        juce::StringArray names;
        std::vector<std::string> log;
        bool timed = false;
    };

    Receiver receiver;
    // Set before any tracker is added, so that each of them is opened under a handle.
    connection.setSampleReceiver (&receiver);

    auto& a = addTracker ("100.001");
    auto& b = addTracker ("100.002");
    tick (3);       // one tracker identified per scan
    ASSERT_EQ (receiver.names, juce::StringArray ({ "100.001", "100.002" }));
    const auto slotA = std::to_string (receiver.names.indexOf ("100.001") + 10);
    const auto slotB = std::to_string (receiver.names.indexOf ("100.002") + 10);

    stream (a, "100.001", 2, false);
    advance (0.05);
    a.unplug();
    tick (2);

    // Both trackers were opened while the answer was false. The second one's samples must still be
    // timed, so an answer kept from the opening would not be enough.
    receiver.timed = true;
    stream (b, "100.002", 2, true, true);
    advance (0.05);

    // Quaternion and raw calls can alternate, which leaves many lines even without repeats, so
    // only the set of different lines is compared.
    const std::set<std::string> seen (receiver.log.begin(), receiver.log.end());
    EXPECT_EQ (seen, (std::set<std::string> { "angles " + slotA + "/7", "closed " + slotA,
                                              "quaternion " + slotB + "/7 timed", "raw " + slotB + "/7" }));
    // The set has lost the order, so this checks separately that the samples came before the
    // closing.
    EXPECT_EQ (receiver.log.front(), "angles " + slotA + "/7");
    // The receiver is local to this test while the connection lives on in the fixture, so it is
    // taken out before it goes.
    connection.setSampleReceiver (nullptr);
}
