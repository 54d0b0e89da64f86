#include "emulator/EmulatedTrackerUnit.h"
#include "emulator/VirtualMidiPorts.h"
#include "midi/MidiScanner.h"
#include "midi/TrackerConnection.h"
#include "midi/TrackerMessages.h"
#include "osc/TrackerOSCWiring.h"
#include "upgrade/FirmwareImage.h"
#include "upgrade/UpgradeManager.h"
#include "settings/AppSettings.h"

#include <gtest/gtest.h>

#include <numeric>
#include <thread>

using Midi::UpgradeState;

namespace
{
    // Writes down what the manager tells its listeners, one short line each, and whether any
    // of it came off the message thread.
    struct Recorder : Midi::UpgradeManager::Listener
    {
        std::vector<std::string> events;
        bool offMessageThread = false;

        void record (std::string event)
        {
            offMessageThread = offMessageThread || ! juce::MessageManager::existsAndIsCurrentThread();
            events.push_back (std::move (event));
        }

        void upgradeDeviceConnected (const Midi::MidiScanner::Device&, const juce::String& serial, const juce::String&, bool boot) override
        {
            record ("+" + serial.toStdString() + (boot ? " boot" : ""));
        }

        void upgradeDeviceDisconnected (const juce::String& serial, const juce::String&) override
        {
            record ("-" + serial.toStdString());
        }

        void upgradeStateChanged (const juce::String&, const juce::String&, UpgradeState state) override
        {
            record (std::to_string ((int) state));
        }

        // With the states told so far, to show where among them each count came.
        void upgradeProgressChanged (const juce::String&, const juce::String&, Midi::UpgradeProgress p) override
        {
            offMessageThread = offMessageThread || ! juce::MessageManager::existsAndIsCurrentThread();
            progress.push_back ({ p, states() });
        }

        std::vector<std::pair<Midi::UpgradeProgress, std::string>> progress;

        void upgradeMessageUnhandled (const juce::String&, const juce::String&, const juce::MidiMessage& m) override
        {
            ++unhandled;
            if (m.getRawDataSize() > 2 && m.getRawData()[1] == 0x7e)
                ++unhandledFileDump;
        }

        std::string states() const
        {
            std::string s;
            for (auto& e : events)
                if (e.size() == 1)
                    s += e;
            return s;
        }

        int unhandled = 0;
        int unhandledFileDump = 0;     // the tracker's reports to the connection's requests are the others
    };

    // Passes everything on, and notes each message the program sends to a bootloader's port.
    class BootloaderTap final : public Midi::ForwardingPorts
    {
    public:
        using ForwardingPorts::ForwardingPorts;

        std::unique_ptr<Midi::MidiOutputPort> openOutput (const juce::String& identifier) override
        {
            auto output = ports.openOutput (identifier);
            for (const auto& info : ports.getAvailableOutputs())
                if (output != nullptr && info.identifier == identifier && info.name.startsWith (Midi::MidiScanner::bootloaderPortName))
                    return std::make_unique<Output> (std::move (output), heard);
            return output;
        }

        std::vector<juce::MidiMessage> heard;

    private:
        struct Output final : Midi::MidiOutputPort
        {
            Output (std::unique_ptr<Midi::MidiOutputPort> o, std::vector<juce::MidiMessage>& h) : output (std::move (o)), heard (h) {}

            void sendMessageNow (const juce::MidiMessage& message) override
            {
                heard.push_back (message);
                output->sendMessageNow (message);
            }

            std::unique_ptr<Midi::MidiOutputPort> output;
            std::vector<juce::MidiMessage>& heard;
        };
    };

    // One emulated tracker unit on synchronous virtual ports, a scanner and the manager. The
    // manager's waits for the bootloader let the unit's time pass instead of sleeping.
    class UpgradeTest : public ::testing::Test
    {
    protected:
        UpgradeTest()
        {
            scanner.watchHeadTrackerPorts();
            manager.addListener (&recorder, true);
        }

        ~UpgradeTest() override
        {
            scanner.closeAll();
        }

        static Emulator::HeadTrackerInfo oldTracker()
        {
            Emulator::HeadTrackerInfo info;
            info.serial = "100.414";
            info.bootloader = "1.12 (2021-02-14)";
            info.firmware = "0.55 (2021-02-16)";
            return info;
        }

        // One scan, then whatever the devices answered.
        void tick (int times = 1)
        {
            for (int i = 0; i < times; ++i)
            {
                scanner.scan();
                ports.flush();
            }
        }

        void advance (double seconds)
        {
            unit.advance (seconds);
            ports.flush();
        }

        // The unit restarts (into or out of its bootloader) and is found again.
        void restart()
        {
            advance (0.01);
            tick (3);
        }

        void timeOutTicks (int n)
        {
            for (int i = 0; i < n; ++i)
                manager.tick();
        }

        // The device's time and the manager's 100 ms ticks pass together, so that a device that
        // keeps talking is heard between the ticks.
        void runFor (int ticks)
        {
            for (int i = 0; i < ticks; ++i)
            {
                advance (0.1);
                tick();
                manager.tick();
            }
        }

        int payloadPacketsTaken()
        {
            return unit.withBootloader ([] (Emulator::BootloaderDevice& b) { return b.payloadPacketsTaken(); });
        }

        void start (const FirmwareImage& image, bool backAsTracker = true)
        {
            auto* device = scanner.findDevice ("100.414");
            ASSERT_NE (device, nullptr);
            manager.startUpgrade (*device, image.headerText, image.payload, image.headerLength, image.payloadLength, image.isImage != 0,
                                  backAsTracker);
            ports.flush();
        }

        juce::String reportedFirmware()
        {
            auto* device = scanner.findDevice ("100.414");
            return device != nullptr ? device->info.valueFor ('m') : "(gone)";
        }

        template <typename F> void bootloaderFaults (F&& f)
        {
            unit.withBootloader ([&f] (Emulator::BootloaderDevice& b) { f (b.faults); });
        }

        juce::ScopedJuceInitialiser_GUI juce;
        Emulator::VirtualMidiPorts ports { Emulator::VirtualMidiPorts::Delivery::synchronous };
        BootloaderTap tap { ports };
        Midi::MidiScanner scanner { tap };
        Emulator::EmulatedTrackerUnit unit { ports, 1, oldTracker() };
        Midi::TrackerConnection connection { scanner };
        Midi::UpgradeManager manager { scanner, connection.lendUpgradeChannel(), [this] (int ms) { advance (ms / 1000.0); } };
        Recorder recorder;
    };
}

TEST_F (UpgradeTest, BootloaderThenFirmwareEndToEnd)
{
    unit.plug();
    tick (2);
    ASSERT_EQ (recorder.events, (std::vector<std::string> { "+100.414" }));
    EXPECT_FALSE (manager.isTimingOut());

    start (bootloaderImage);
    EXPECT_EQ (recorder.states(), "1");
    EXPECT_TRUE (manager.isTimingOut()) << "the restart's time-out does not run";

    // The tracker restarts into its bootloader, which takes the image and is asked to run it.
    restart();
    EXPECT_TRUE (unit.inBootloader());
    EXPECT_EQ (recorder.states(), "123");
    EXPECT_EQ (payloadPacketsTaken(), 78);

    restart();
    EXPECT_FALSE (unit.inBootloader());
    EXPECT_EQ (recorder.states(), "1234");
    EXPECT_EQ (manager.getState ("100.414"), UpgradeState::Succeeded);

    start (firmwareImage);
    restart();
    EXPECT_EQ (payloadPacketsTaken(), 220);
    restart();
    EXPECT_EQ (recorder.states(), "12341234");
    EXPECT_EQ (reportedFirmware(), "0.72 (2024-09-09)");
    manager.tick();
    EXPECT_FALSE (manager.isTimingOut());

    // The tracker and its bootloader came and went under one serial number, so one job followed it.
    EXPECT_EQ (recorder.events, (std::vector<std::string> {
        "+100.414", "1", "-100.414", "+100.414 boot", "2", "3", "-100.414", "+100.414", "4",
                    "1", "-100.414", "+100.414 boot", "2", "3", "-100.414", "+100.414", "4" }));
    EXPECT_EQ (recorder.unhandledFileDump, 0);
}

TEST_F (UpgradeTest, ADeviceAlreadyInItsBootloaderSkipsTheRestart)
{
    unit.bootloaderShowsFirmware = false;
    unit.plug (true);
    tick (2);
    ASSERT_EQ (recorder.events, (std::vector<std::string> { "+100.414 boot" }));
    EXPECT_EQ (reportedFirmware(), "");

    start (firmwareImage);
    EXPECT_EQ (recorder.states(), "23");
    restart();
    EXPECT_EQ (recorder.states(), "234");
    EXPECT_EQ (reportedFirmware(), "0.72 (2024-09-09)");
}

// A tracker's bootloader hears the upgrade and nothing else: not the settings request and the
// stream configuration that a device gets from the tracker connection and the OSC bridge when it
// is found, nor commands meant for every tracker, nor the bridge configuring every tracker again.
// The tracker back from it is configured as any tracker found.
TEST_F (UpgradeTest, TheBootloaderHearsNothingButTheUpgrade)
{
    TrackerOSCWiring link { connection, AppSettings::getFolder() };
    unit.plug();
    tick (2);
    ASSERT_NE (connection.findTracker ("100.414"), nullptr);

    start (firmwareImage);
    restart();
    ASSERT_TRUE (unit.inBootloader());
    EXPECT_EQ (payloadPacketsTaken(), 220);

    connection.zero ({});
    connection.setTravelMode ({}, TravelMode::Slow);
    link.getOSCControl().configureAllTrackers();
    connection.sendStreamConfiguration ("100.414", 2, false, false);
    ports.flush();

    restart();
    ASSERT_FALSE (unit.inBootloader());
    EXPECT_EQ (manager.getState ("100.414"), UpgradeState::Succeeded);

    for (const auto& m : tap.heard)
    {
        const auto* b = m.getRawData();
        EXPECT_TRUE (m.getRawDataSize() > 4 && b[0] == 0xf0 && b[1] == 0x7e && b[3] == 0x07)
            << "not File Dump: " << juce::String::toHexString (b, m.getRawDataSize()).toUpperCase();
    }

    EXPECT_TRUE (unit.withTracker ([] (Emulator::HeadTrackerDevice& d) { return d.getStream().on; }));
    scanner.closeAll();
}

namespace
{
    using Silence = Emulator::BootloaderFaults::Silence;

    using Boot = Emulator::HeadTrackerFaults::Boot;
    using Run = Emulator::BootloaderFaults::Run;
    constexpr int untilTheStepsDeadline = Midi::UpgradeManager::maxTicksPerStep;

    struct FaultCase
    {
        const char* what;
        std::function<void (Emulator::BootloaderFaults&)> fault;
        const char* statesAfterTransfer;    // once the devices had their chance
        int ticks;                          // then this many 100 ms ticks pass
        const char* statesAtEnd;
        UpgradeState finalState;
        std::function<void (Emulator::HeadTrackerFaults&)> trackerFault = [] (auto&) {};
    };

    void PrintTo (const FaultCase& c, std::ostream* os)   { *os << c.what; }

    class UpgradeFaultTest : public UpgradeTest,
                             public ::testing::WithParamInterface<FaultCase> {};
}

TEST_P (UpgradeFaultTest, EndsInAClearState)
{
    const auto& c = GetParam();
    unit.plug();
    tick (2);
    bootloaderFaults (c.fault);
    unit.withTracker ([&c] (Emulator::HeadTrackerDevice& t) { c.trackerFault (t.faults); });
    start (bootloaderImage);
    restart();
    advance (0.5);      // late answers arrive
    tick (3);           // and whatever restarted is found again
    EXPECT_EQ (recorder.states(), c.statesAfterTransfer);

    runFor (c.ticks - 1);
    EXPECT_EQ (recorder.states(), c.statesAfterTransfer);
    runFor (1);
    EXPECT_EQ (recorder.states(), c.statesAtEnd);
    EXPECT_EQ (manager.getState ("100.414"), c.finalState);

    // Nothing is left to time out, so the timer has stopped.
    manager.tick();
    EXPECT_FALSE (manager.isTimingOut());
}

INSTANTIATE_TEST_SUITE_P (Bootloader, UpgradeFaultTest, ::testing::Values (
    FaultCase { "NAK at packet 5", [] (auto& f) { f.nakAtPacket = 5; }, "126", 30, "126", UpgradeState::Idle },
    FaultCase { "CANCEL at packet 3", [] (auto& f) { f.cancelAtPacket = 3; }, "126", 30, "126", UpgradeState::Idle },
    FaultCase { "silent after the header text", [] (auto& f) { f.silence = Silence::afterInfo; }, "15", 20, "156", UpgradeState::Failed },
    FaultCase { "EOF too late after READY", [] (auto& f) { f.readyDelay = 0.3; }, "15", 20, "156", UpgradeState::Failed },
    FaultCase { "silent after READY", [] (auto& f) { f.silence = Silence::afterReady; }, "12", 20, "126", UpgradeState::Failed },
    FaultCase { "silent from packet 40", [] (auto& f) { f.silence = Silence::afterPacket; f.silentFromPacket = 40; }, "12", 20, "126", UpgradeState::Failed },
    FaultCase { "no EOF after the last ACK", [] (auto& f) { f.silence = Silence::afterPayload; }, "12", 20, "126", UpgradeState::Failed },
    FaultCase { "silent after RUN", [] (auto& f) { f.silence = Silence::afterRun; }, "123", 20, "1236", UpgradeState::Failed },
    FaultCase { "WAIT for ever at packet 30", [] (auto& f) { f.waitForEverAtPacket = 30; }, "12", untilTheStepsDeadline, "126", UpgradeState::Failed },
    FaultCase { "ACK to RUN, and no restart", [] (auto& f) { f.onRun = Run::acknowledgeAndStay; }, "123", 20, "1236", UpgradeState::Failed },
    FaultCase { "WAIT for ever after RUN", [] (auto& f) { f.onRun = Run::waitForEver; }, "123", untilTheStepsDeadline, "1236", UpgradeState::Failed },
    FaultCase { "back as the bootloader after RUN", [] (auto& f) { f.onRun = Run::restartIntoBootloader; }, "12376", 1, "12376", UpgradeState::Idle }));

INSTANTIATE_TEST_SUITE_P (Tracker, UpgradeFaultTest, ::testing::Values (
    FaultCase { "ACK to BOOT, and no restart", [] (auto&) {}, "1", 20, "16", UpgradeState::Failed,
                [] (auto& tracker) { tracker.onBoot = Boot::acknowledgeAndStay; } },
    FaultCase { "WAIT for ever after BOOT", [] (auto&) {}, "1", untilTheStepsDeadline, "16", UpgradeState::Failed,
                [] (auto& tracker) { tracker.onBoot = Boot::waitForEver; } }));

TEST_F (UpgradeTest, AProgramAllowedToWakeUpAsTheBootloaderSucceedsWhenItDoes)
{
    // The program that rewrites the bootloader leaves no firmware: the new bootloader answers.
    unit.plug();
    tick (2);
    bootloaderFaults ([] (auto& f) { f.onRun = Emulator::BootloaderFaults::Run::restartIntoBootloader; });
    start (bootloaderImage, false);
    restart();
    advance (0.5);
    tick (3);
    EXPECT_EQ (recorder.states(), "1234");
    EXPECT_EQ (manager.getState ("100.414"), UpgradeState::Succeeded);
}

TEST_F (UpgradeTest, ATrackerThatComesBackInsteadOfItsBootloaderGetsNoImage)
{
    unit.plug();
    tick (2);
    start (firmwareImage);

    // It restarts as a tracker again: the job fails rather than sending an image to it.
    unit.unplug();
    tick();
    unit.plug();
    tick (2);
    EXPECT_EQ (recorder.events, (std::vector<std::string> { "+100.414", "1", "-100.414", "+100.414", "6" }));
    EXPECT_EQ (manager.getState ("100.414"), UpgradeState::Idle);
    timeOutTicks (30);
    EXPECT_EQ (recorder.states(), "16");
}

TEST_F (UpgradeTest, UnpluggedDuringTheTransferFailsAndForgetsTheJob)
{
    unit.plug();
    tick (2);
    bootloaderFaults ([] (auto& f) { f.unplugAtPacket = 10; });
    start (firmwareImage);
    restart();
    EXPECT_EQ (recorder.states(), "12");

    // The bootloader goes away in the middle of the payload.
    advance (0.01);
    tick();
    EXPECT_EQ (recorder.states(), "126");
    EXPECT_EQ (recorder.events.back(), "-100.414");
    timeOutTicks (30);
    EXPECT_EQ (recorder.states(), "126");
}

TEST_F (UpgradeTest, WaitHoldsTheTransferWithoutRepeatingTheLastAnswer)
{
    unit.plug();
    tick (2);

    // A slow device, erasing its flash, say: WAIT every second for 20 s, then the ACK.
    bootloaderFaults ([] (auto& f) { f.waitAtPacket = 7; f.waitSeconds = 19.95; });
    start (firmwareImage);
    restart();

    // Nothing more is sent until the ACK comes, and each WAIT starts the time-out again.
    EXPECT_EQ (payloadPacketsTaken(), 8);
    runFor (199);
    EXPECT_EQ (payloadPacketsTaken(), 8);
    EXPECT_EQ (recorder.states(), "12");

    runFor (1);
    EXPECT_EQ (payloadPacketsTaken(), 220);
    EXPECT_EQ (recorder.states(), "123");
    restart();
    EXPECT_EQ (recorder.states(), "1234");
}

// The count of packets acknowledged, held halfway by a device that asks to wait: from none
// as the transfer starts, one more with each ACK, to all of them before Restarting is told.
TEST_F (UpgradeTest, TheTransferReportsPacketsAcknowledgedOutOfTheImagesPackets)
{
    unit.plug();
    tick (2);
    bootloaderFaults ([] (auto& f) { f.waitAtPacket = 110; f.waitSeconds = 1.5; });
    start (firmwareImage);
    restart();

    const auto counts = [this]
    {
        std::vector<int> c;
        for (auto& [p, statesBefore] : recorder.progress)
        {
            EXPECT_EQ (p.total, 220) << "the image's packets";
            c.push_back (p.acknowledged);
        }
        return c;
    };

    std::vector<int> upToTheWait (111);
    std::iota (upToTheWait.begin(), upToTheWait.end(), 0);
    EXPECT_EQ (counts(), upToTheWait) << "the packet the device waits over is not acknowledged yet";
    EXPECT_EQ (recorder.progress.front().second, "12") << "told after Transferring";
    EXPECT_EQ (recorder.progress[110].first.percent(), 50);

    runFor (20);
    std::vector<int> all (221);
    std::iota (all.begin(), all.end(), 0);
    EXPECT_EQ (counts(), all);
    EXPECT_EQ (recorder.progress.back().second, "12") << "all of them told before Restarting";
    EXPECT_EQ (recorder.states(), "1234");
    EXPECT_FALSE (recorder.offMessageThread);

    // A device that refuses a packet ends the count there.
    recorder.progress.clear();
    bootloaderFaults ([] (auto& f) { f.waitAtPacket = -1; f.nakAtPacket = 30; });
    start (firmwareImage);
    restart();
    ASSERT_FALSE (recorder.progress.empty());
    EXPECT_EQ (recorder.progress.back().first.acknowledged, 30);
    EXPECT_EQ (recorder.states().back(), '6');
}

TEST_F (UpgradeTest, OtherMessagesFromTheDeviceAreReportedUnhandled)
{
    unit.plug();
    tick (2);
    const int before = recorder.unhandled;

    auto* device = scanner.findDevice ("100.414");
    ASSERT_NE (device, nullptr);
    const std::uint8_t handshakeFromOtherDevice[] { 0x7e, 0x01, 0x7f, 0x00 };
    const std::uint8_t fiveByteHandshake[] { 0x7e, 0x00, 0x7f, 0x00, 0x00 };
    const std::uint8_t trackerReport[] { 0x00, 0x21, 0x42, 0x42, 0x03, 0x11 };

    for (const auto& m : { juce::MidiMessage::createSysExMessage (handshakeFromOtherDevice, 4),
                           juce::MidiMessage::createSysExMessage (fiveByteHandshake, 5),
                           juce::MidiMessage::createSysExMessage (trackerReport, 6),
                           juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) })
        manager.messageReceived (*device, m);

    EXPECT_EQ (recorder.unhandled - before, 4);
    EXPECT_EQ (recorder.states(), "");
}

TEST_F (UpgradeTest, SettingsSurviveRestartsUntilWiped)
{
    unit.plug();
    tick (2);
    const auto cableOnRight = [this] { return unit.withTracker ([] (Emulator::HeadTrackerDevice& d) { return d.getSettings().cableOnRight; }); };
    connection.setCableOnRight ("100.414", true);
    ASSERT_TRUE (cableOnRight());

    connection.restartIntoBootloader ("100.414");
    advance (0.01);
    EXPECT_TRUE (unit.inBootloader());
    tick (3);
    connection.lendUpgradeChannel().send ("100.414", TrackerCommand::runProgram());
    advance (0.01);
    EXPECT_FALSE (unit.inBootloader());
    EXPECT_TRUE (cableOnRight());

    tick (3);
    connection.wipeSettings ("100.414");
    advance (0.01);
    EXPECT_FALSE (cableOnRight());
}

// A reply arriving on the MIDI input thread is told on the message thread, and before anything
// the message thread tells after it.
TEST_F (UpgradeTest, NewsFromTheMidiInputThreadWaitsForTheMessageThreadInOrder)
{
    unit.plug();
    tick (2);
    start (firmwareImage);
    ASSERT_EQ (recorder.states(), "1");

    const auto* device = scanner.findDevice ("100.414");
    ASSERT_NE (device, nullptr);
    std::thread midi ([&] { manager.messageReceived (*device, FileDump::handshake (FileDump::nak, 0)); });
    midi.join();
    EXPECT_EQ (recorder.states(), "1") << "told on the MIDI input thread";

    unit.unplug();
    tick (2);
    EXPECT_EQ (recorder.events, (std::vector<std::string> { "+100.414", "1", "6", "-100.414" }));

    manager.deliverNews();
    EXPECT_EQ (recorder.events.size(), 4u);
    EXPECT_FALSE (recorder.offMessageThread);
}
