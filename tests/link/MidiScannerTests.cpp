/*
 * Checks how the scanner finds, identifies, announces and forgets devices, and which of them
 * commands and messages reach. The tests rest on one rhythm: a scan asks one device for its info,
 * the reply comes in after that scan, and the arrival is announced in the scan that follows. That
 * is why a lone device needs two ticks before its connect event shows up, and several devices need
 * one more tick each. Faults switched on in the emulated trackers stand in for hardware that is
 * silent, slow or garbled.
 */
#include "LinkFixture.h"

#include "midi/TrackerMessages.h"

using Emulator::HeadTrackerDevice;
using Emulator::EmulatedDevice;

namespace
{
    // Counts the zero commands that the device itself took in, so a test can compare what the
    // sender reported with what arrived. The device is reached through withDevice(), and the cast
    // holds for bootloaders added with addDevice() as well.
    int zerosOf (Emulator::PluggedDevice& d)
    {
        return d.withDevice ([] (EmulatedDevice& e) { return static_cast<HeadTrackerDevice&> (e).zeroCount(); });
    }

    class MidiScannerTest : public test::LinkTest
    {
    protected:
        MidiScannerTest()   { scanner.addListener (&recorder); }
    };
}

TEST_F (MidiScannerTest, PortNamesMatchByCaseSensitivePrefix)
{
    // One port name, with whether the scanner should take it up and, if so, whether as a
    // bootloader.
    struct Case { const char* name; bool found; bool bootloader; };
    const Case cases[] { { "Head Tracker 3", true, false },
                         { "Head Tracker", true, false },
                         { "Head TrackerXYZ", true, false },
                         { "Quorvane Bootloader 1", true, true },
                         { "My Head Tracker", false, false },
                         { "head tracker 1", false, false },
                         { "HEAD TRACKER", false, false },
                         // Windows' names for the second and later devices of one name
                         { "2- Head Tracker", true, false },
                         { "12- Head Tracker", true, false },
                         { "3- Quorvane Bootloader", true, true },
                         { "- Head Tracker", false, false },
                         { "2-Head Tracker", false, false },
                         { "x2- Head Tracker", false, false },
                         { "2- My Head Tracker", false, false } };

    int serial = 10;
    for (const auto& c : cases)
    {
        // Serials run from 10 upwards, so they have the two characters needed to serve as a key,
        // and no case can find the device of an earlier one, which stays plugged in.
        const auto key = juce::String (serial++);
        addDevice (c.name, key);
        tick (2);

        const auto* device = scanner.findDevice (key);
        EXPECT_EQ (device != nullptr, c.found) << c.name;
        if (device != nullptr)
        {
            EXPECT_EQ (device->isBootloader != 0, c.bootloader) << c.name;
        }
    }
}

TEST_F (MidiScannerTest, TrackersAreIdentifiedOnePerScanInOutputOrderAndAnnouncedInTheNext)
{
    addTracker ("100.001");
    addTracker ("100.002");

    // Only the first output is asked in this scan. Its reply is delivered after the scan, so the
    // device can be looked up already, but its connect event has to wait for the next scan.
    tick();
    EXPECT_NE (scanner.findDevice ("100.001"), nullptr);
    EXPECT_EQ (scanner.findDevice ("100.002"), nullptr);
    EXPECT_TRUE (recorder.events.empty());

    tick();
    EXPECT_NE (scanner.findDevice ("100.002"), nullptr);

    // Further scans must not repeat an announcement. The first tracker is identified in scan 1 and
    // announced in scan 2, the second is identified in scan 2 and announced in scan 3, hence { 2,
    // 3 }.
    tick (3);
    EXPECT_EQ (recorder.events, (std::vector<std::string> { "+100.001", "+100.002" }));
    EXPECT_EQ (recorder.scans, (std::vector<int> { 2, 3 }));
}

TEST_F (MidiScannerTest, KeyIsTheSerialWhenItHasTwoCharactersElseTheInputIdentifier)
{
    struct Case { const char* serial; bool hasSerial; };
    for (const auto& c : { Case { "7", false }, Case { "", false }, Case { "42", true }, Case { "100.414", true } })
    {
        auto& tracker = addTracker (c.serial);
        // A serial of one character, such as "7", is too short to be a key, so the device is found
        // under its input's identifier; "42" is just long enough. The info still holds the serial
        // as it was sent.
        const auto expectedKey = c.hasSerial ? juce::String (c.serial) : tracker.inputIdentifier();
        tick (2);

        const auto* device = scanner.findDevice (expectedKey);
        ASSERT_NE (device, nullptr) << c.serial;
        EXPECT_EQ (device->hasSerial, c.hasSerial);
        EXPECT_EQ (device->info.valueFor ('#'), juce::String (c.serial));
        EXPECT_EQ (device->info.valueFor ('m'), "0.72 (2024-09-09)");
        tracker.unplug();
        // Lets the scanner notice the unplugging before the next case adds its tracker.
        tick();
    }
}

TEST_F (MidiScannerTest, UnpluggingAnnouncesOneDisconnectPerListenerThenForgetsTheDevice)
{
    test::ScanRecorder second;
    scanner.addListener (&second);
    auto& tracker = addTracker ("100.001");
    tick (2);

    tracker.unplug();
    tick();

    EXPECT_EQ (recorder.events, (std::vector<std::string> { "+100.001", "-100.001" }));
    EXPECT_EQ (second.events, recorder.events);
    EXPECT_EQ (scanner.findDevice ("100.001"), nullptr);

    // Plugged in again, it is found and announced afresh.
    tracker.plug();
    tick (2);
    EXPECT_EQ (recorder.events.back(), "+100.001");
    EXPECT_NE (scanner.findDevice ("100.001"), nullptr);
}

// A tracker that restarts into its bootloader leaves and comes back under the same key. When
// both are announced in one scan, the departure comes first, and whoever looks the key up on
// arrival finds the bootloader, not the tracker that left.
TEST_F (MidiScannerTest, ADeviceLeavingAndArrivingUnderOneKeyInOneScanIsSeenInThatOrder)
{
    struct KindAtArrival : Midi::MidiScanner::Listener
    {
        Midi::MidiScanner& scanner;
        std::vector<int> kinds;
        explicit KindAtArrival (Midi::MidiScanner& s) : scanner (s) {}
        void deviceConnected (const juce::String& key) override       { kinds.push_back (scanner.findDevice (key)->isBootloader); }
        // Records -1 if the key still finds a device during the disconnect callback and -2 if it
        // finds none. The expected { 0, -1, 1 } therefore reads: a tracker arrived, the key still
        // led to a device at the departure, then a bootloader arrived.
        void deviceDisconnected (const juce::String& key) override    { kinds.push_back (scanner.findDevice (key) != nullptr ? -1 : -2); }
    } kinds { scanner };
    scanner.addListener (&kinds);

    auto& tracker = addTracker ("100.001");
    tick (2);
    addDevice ("Quorvane Bootloader 1", "100.001");
    tick();                 // the bootloader is identified; its arrival waits for the next scan
    tracker.unplug();
    tick();                 // which also notices the tracker's ports gone

    EXPECT_EQ (recorder.events, (std::vector<std::string> { "+100.001", "-100.001", "+100.001" }));
    EXPECT_EQ (kinds.kinds, (std::vector<int> { 0, -1, 1 }));
    EXPECT_EQ (scanner.findDevice ("100.001")->isBootloader, 1);
}

TEST_F (MidiScannerTest, DisconnectedDeviceStaysClosedUntilReconnected)
{
    Midi::TrackerConnection connection (scanner);
    auto& tracker = addTracker ("100.001");
    tick (2);
    auto* device = scanner.findDevice ("100.001");
    ASSERT_NE (device, nullptr);

    device->disconnect();
    // The ports are still there during these scans, so this shows that a scan does not reopen a
    // device that was closed on purpose.
    tick (3);
    EXPECT_EQ (recorder.events, (std::vector<std::string> { "+100.001" }));     // not announced again
    EXPECT_FALSE (device->connected);

    EXPECT_EQ (connection.zero ("100.001"), 0);
    EXPECT_EQ (zerosOf (tracker), 0);

    // Nothing arrives from it either.
    recorder.messages.clear();
    // Makes the tracker send messages of its own accord, so the empty list below means the input
    // is closed and not merely that nothing was sent.
    tracker.withTracker ([] (HeadTrackerDevice& t) { t.faults.nonSysEx = true; });
    advance (0.1);
    EXPECT_TRUE (recorder.messages.empty());

    EXPECT_TRUE (device->reconnect());
    EXPECT_EQ (connection.zero ("100.001"), 1);
    // One in total: the command sent while the device was closed was not kept for later.
    EXPECT_EQ (zerosOf (tracker), 1);
    advance (0.1);
    EXPECT_FALSE (recorder.messages.empty());
}

// A tracker's commands reach every connected tracker with an empty key and no bootloader; the
// upgrade's channel reaches one device by its key, a bootloader too, and never every device.
TEST_F (MidiScannerTest, SendWithEmptyKeyReachesEveryConnectedTrackerAndTheUpgradeOneDeviceIncludingBootloaders)
{
    Midi::TrackerConnection connection (scanner);
    const auto upgrade = connection.lendUpgradeChannel();
    auto& a = addTracker ("100.001");
    auto& b = addTracker ("100.002");
    auto& boot = addDevice ("Quorvane Bootloader", "100.003");
    auto& closed = addTracker ("100.004");
    // Four devices take four scans to be identified, one in each, and the last arrival is
    // announced in the fifth.
    tick (5);
    scanner.findDevice ("100.004")->disconnect();

    EXPECT_EQ (connection.zero (""), 2);
    EXPECT_EQ (connection.zero ("100.001"), 1);
    EXPECT_EQ (connection.zero ("100.003"), 0);
    EXPECT_EQ (connection.zero ("no such device"), 0);

    EXPECT_EQ (upgrade.send ("100.003", TrackerCommand::zero()), 1);
    EXPECT_EQ (upgrade.send ("100.002", TrackerCommand::zero()), 1);
    EXPECT_EQ (upgrade.send ("", TrackerCommand::zero()), 0);
    EXPECT_EQ (upgrade.send ("100.004", TrackerCommand::zero()), 0);
    EXPECT_EQ (upgrade.send ("no such device", TrackerCommand::zero()), 0);

    // The first tracker counts the send to the empty key and the one to its own key. The second
    // counts the empty key and the upgrade's send, and the bootloader only the upgrade's. The
    // closed tracker was skipped by both routes.
    EXPECT_EQ (zerosOf (a), 2);
    EXPECT_EQ (zerosOf (b), 2);
    EXPECT_EQ (zerosOf (boot), 1);
    EXPECT_EQ (zerosOf (closed), 0);
}

TEST_F (MidiScannerTest, DeviceThatNeverCompletesItsInfoStaysUnidentifiedAndHoldsUpTheOutputsAfterIt)
{
    using Fault = void (*) (Emulator::HeadTrackerFaults&);
    const Fault faults[] { [] (Emulator::HeadTrackerFaults& f) { f.noReply = true; },
                           [] (Emulator::HeadTrackerFaults& f) { f.garbledReply = true; },
                           [] (Emulator::HeadTrackerFaults& f) { f.truncatedReply = true; } };

    int serial = 100;
    for (auto fault : faults)
    {
        // The faulty tracker is plugged in first, so its output comes before the healthy one's and
        // is the one that blocks.
        const auto mute = juce::String (serial++), next = juce::String (serial++);
        auto& faulty = addTracker (mute);
        faulty.withTracker ([fault] (HeadTrackerDevice& t) { fault (t.faults); });
        auto& after = addTracker (next);

        tick (4);
        EXPECT_EQ (scanner.findDevice (mute), nullptr);
        EXPECT_EQ (scanner.findDevice (next), nullptr);

        // Once it answers properly, it is identified, then the one after it.
        faulty.withTracker ([] (HeadTrackerDevice& t) { t.faults = {}; });
        // One scan for each of the two, as the second is only asked once the first has answered.
        tick (2);
        EXPECT_NE (scanner.findDevice (mute), nullptr);
        EXPECT_NE (scanner.findDevice (next), nullptr);

        faulty.unplug();
        after.unplug();
        tick();
    }
}

TEST_F (MidiScannerTest, SlowReplyWithinTheScanStillIdentifies)
{
    auto& slow = addTracker ("100.001");
    slow.withTracker ([] (HeadTrackerDevice& t) { t.faults.replyDelay = 0.3; });

    tick();
    EXPECT_EQ (scanner.findDevice ("100.001"), nullptr);
    // No scan runs here. Advancing past the 0.3 s delay delivers the reply, and that alone
    // completes the identification.
    advance (0.35);
    EXPECT_NE (scanner.findDevice ("100.001"), nullptr);
}

TEST_F (MidiScannerTest, OutputUnpluggedBeforeAnsweringDoesNotHoldUpTheOthers)
{
    auto& silent = addTracker ("100.001");
    silent.withTracker ([] (HeadTrackerDevice& t) { t.faults.noReply = true; });
    addTracker ("100.002");
    tick (2);

    // Removing the output that never answered frees the scanner to go on to the next one, which it
    // could not reach in the two scans before.
    silent.unplug();
    tick (2);
    EXPECT_NE (scanner.findDevice ("100.002"), nullptr);
}

TEST_F (MidiScannerTest, EveryMessageOfAnIdentifiedDeviceReachesTheListenersAndNoOtherDoes)
{
    auto& tracker = addTracker ("100.001");
    auto& unknown = addTracker ("100.002");
    // This tracker sends messages but never answers the info request, so its input carries traffic
    // that no listener may see.
    unknown.withTracker ([] (HeadTrackerDevice& t) { t.faults.noReply = true; t.faults.nonSysEx = true; });

    tick();
    // The info reply itself reaches the listeners, on the identifying device's input.
    ASSERT_FALSE (recorder.messages.empty());
    EXPECT_TRUE (recorder.messages.front().isSysEx());

    // Drops what came in during identification, so the three messages counted below come only from
    // the advance.
    recorder.messages.clear();
    recorder.messageKeys.clear();
    tracker.withTracker ([] (HeadTrackerDevice& t) { t.faults.nonSysEx = true; });
    advance (0.01);

    ASSERT_EQ (recorder.messages.size(), 3u);
    EXPECT_TRUE (recorder.messages[0].isNoteOn());
    EXPECT_TRUE (recorder.messages[1].isController());
    for (const auto& key : recorder.messageKeys)
        EXPECT_EQ (key, "100.001");
}

TEST_F (MidiScannerTest, ForeignPortsAreLeftAlone)
{
    ports.addForeignPort ("Synth In", true);
    ports.addForeignPort ("Synth Out", false);
    addTracker ("100.001");
    // Enough scans for a foreign port to be asked and announced if it were taken for a tracker;
    // only the tracker may appear.
    tick (3);
    EXPECT_EQ (recorder.events, (std::vector<std::string> { "+100.001" }));
}
