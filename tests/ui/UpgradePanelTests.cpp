// The upgrade panel run against emulated trackers and their bootloaders through the real
// scanner, connection and upgrade manager: the offer, the way to the end, and every way out.
#include "PanelTesting.h"

#include "support/EmulatedTrackers.h"
#include "support/FirmwareVersions.h"
#include "midi/TrackerConnection.h"
#include "ui/panels/UpgradePanel.h"

#include <gtest/gtest.h>

using namespace ConfigPanel;
using namespace Midi;

namespace
{
    using namespace test;


    // What the panel asks of its owner, and what the flow tells whoever keeps the user's
    // upgrade choices.
    struct Owner : UpgradePanel::Listener
    {
        explicit Owner (UpgradeOfferFlow& flow) : choices (flow)    { flow.addListener (&choices); }

        void upgradeOffered() override                      { ++offers; }
        void upgradePanelDismissed() override               { ++dismissals; }

        struct Choices : UpgradeOfferFlow::Listener
        {
            explicit Choices (const UpgradeOfferFlow& f) : flow (f) {}

            void upgradeUpdatesIgnored() override           { announced.push_back ("ignored"); }
            void upgradeReinstallChanged() override
            {
                // The callback carries no value, so the new one is read back from the flow, which
                // must have changed its policy before it calls.
                announced.push_back (flow.getPolicy().reinstallRequested ? "reinstall asked" : "reinstall cleared");
            }

            const UpgradeOfferFlow& flow;
            std::vector<std::string> announced;
        };

        Choices choices;
        int offers = 0, dismissals = 0;
    };

    // Emulated tracker units on synchronous ports, the scanner, connection and manager of the
    // program, and the panel. The manager's waits for a bootloader let the units' time pass.
    class UpgradePanelTest : public ::testing::Test
    {
    protected:
        UpgradePanelTest()                  { scanner.watchHeadTrackerPorts(); }
        // Closes the ports while the manager, flow and panel still exist, since the members are
        // destroyed only after this body.
        ~UpgradePanelTest() override        { scanner.closeAll(); }

        // Returns once the scanner has found the unit and one more step has run, because the tests
        // count offers straight after this call. Each unit in a test needs its own serial number.
        Emulator::EmulatedTrackerUnit& plug (const juce::String& serial, const char* bootloader, const char* firmware)
        {
            Emulator::HeadTrackerInfo info;
            info.bootloader = bootloader;
            info.firmware = firmware;
            auto& unit = emulated.addUnit (serial, info);
            // An EXPECT, because gtest's ASSERT macros return without a value and so cannot be
            // used in a function that returns one.
            EXPECT_TRUE (emulated.stepUntil (scanner, [&] { return scanner.findDevice (serial) != nullptr; }));
            emulated.step (scanner);
            return unit;
        }

        // Lets the units restart and be found again until the panel shows `lines`.
        bool runUntilShown (const UpgradeMessage& shown, int rounds = 40)
        {
            for (int i = 0; i < rounds && ! (panel.getMessage() == shown); ++i)
            {
                emulated.advance (0.01);
                emulated.step (scanner);
            }
            return panel.getMessage() == shown;
        }

        // What the main view does when the user focuses the tracker.
        void select (const juce::String& key)
        {
            // An unknown key gives no description, and the panel is then passed a null device. The
            // pointer refers to this local, so it is good only during the call.
            const auto device = connection.describeDevice (key);
            panel.deviceSelected (device ? &*device : nullptr, nullptr);
        }

        void click (const juce::String& name)
        {
            // A missing button makes the ASSERT leave this helper only: the calling test is marked
            // as failed but goes on.
            auto* button = panel.findButton (name);
            ASSERT_NE (button, nullptr) << "no \"" << name << "\" button";
            PanelTesting::click (*button);
        }

        juce::StringArray labels() const
        {
            juce::StringArray texts;
            // Asks by index until the panel has no more labels, which keeps their order and
            // includes those with empty text. The progress bar's test relies on the empty second
            // line being counted.
            for (int i = 0; auto* label = panel.getLabel (i); ++i)
                texts.add (label->getText());
            return texts;
        }

        // Reads what the device told the scanner, not the emulated unit's own state: 'b' gives the
        // bootloader's version, 'm' the firmware's. For a device not found, the text matches no
        // version, so a comparison fails legibly.
        juce::String reported (const juce::String& serial, char prefix)
        {
            auto* device = scanner.findDevice (serial);
            return device != nullptr ? device->info.valueFor (prefix) : juce::String ("(gone)");
        }

        // Members are built from top to bottom and destroyed in reverse, and from the scanner on
        // each takes a reference to one above it, so their order matters. JUCE has to be
        // initialised before the panel is made and outlive it.
        juce::ScopedJuceInitialiser_GUI juceInit;
        test::EmulatedTrackers emulated;
        Midi::MidiScanner scanner { emulated.ports };
        Midi::TrackerConnection connection { scanner };
        Midi::UpgradeManager manager { scanner, connection.lendUpgradeChannel(), [this] (int ms) { emulated.advance (ms / 1000.0); } };
        UpgradeOfferFlow flow { manager, scanner };
        Owner owner { flow };
        UpgradePanel panel { owner, flow };
    };
}

TEST_F (UpgradePanelTest, TheOfferSaysWhatIsInstalledAndWhatIsAvailable)
{
    // The texts are all the labels in order, so an extra line fails a case as a missing one does.
    // The ignorable flag decides both whether an ignore button is expected and how the case ends.
    struct Case { const char* bootloader; const char* firmware; juce::StringArray texts; bool ignorable; };
    const Case cases[] = {
        { currentBootloader, optionalFirmware,
          { "A firmware update is available:", "Installed:", optionalFirmware, "Available:", currentFirmware }, true },
        { currentBootloader, mandatoryFirmware,
          { "A firmware update is available:", "Installed:", mandatoryFirmware, "Available:", currentFirmware,
            "This upgrade must be installed." }, false },
        { mandatoryBootloader, mandatoryFirmware,
          { "A bootloader update is available:", "Installed:", mandatoryBootloader, "Available:", currentBootloader,
            "A firmware update is available:", "Installed:", mandatoryFirmware, "Available:", currentFirmware,
            "These upgrades must be installed." }, false },
    };

    int serial = 1;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.bootloader) + " / " + c.firmware);
        // Gives 100.001, 100.002 and 100.003: earlier units stay plugged in, so each case needs a
        // new serial number.
        const auto key = "100.00" + juce::String (serial++);
        const int offers = owner.offers;
        plug (key, c.bootloader, c.firmware);
        ASSERT_EQ (owner.offers, offers + 1);
        EXPECT_EQ (panel.getOffer().deviceKey, key);

        panel.showOffer();
        EXPECT_EQ (labels(), c.texts);
        ASSERT_NE (panel.findButton ("upgrade"), nullptr);
        EXPECT_EQ (panel.findButton ("upgrade")->getButtonText(), "Upgrade");
        EXPECT_EQ (panel.findButton ("ignore") != nullptr, c.ignorable);
        EXPECT_EQ (panel.getHeight(), UpgradePanel::height);

        // Each case finishes its offer before the next unit comes, since a tracker that connects
        // during an upgrade is not evaluated. A mandatory offer has no ignore button and is
        // installed to the end.
        click (c.ignorable ? "ignore" : "upgrade");
        if (! c.ignorable)
        {
            ASSERT_TRUE (runUntilShown (UpgradeMessages::succeeded)) << panel.getMessage().lines[0];
        }
        // Ignoring leaves ignoreUpdates set in the flow that the cases share, so both choices are
        // put back here.
        flow.setIgnoreUpdates (false);
        flow.setReinstallRequested (false);
    }
}

TEST_F (UpgradePanelTest, IgnoreSilencesOptionalOffersUntilAReinstallIsAsked)
{
    plug ("100.001", currentBootloader, optionalFirmware);
    ASSERT_EQ (owner.offers, 1);
    panel.showOffer();

    click ("ignore");
    EXPECT_EQ (owner.choices.announced, std::vector<std::string> { "ignored" });
    EXPECT_EQ (owner.dismissals, 1);
    EXPECT_EQ (panel.getOffer().phase, OfferPhase::None);
    EXPECT_TRUE (panel.getPolicy().ignoreUpdates);

    // Selecting it again offers nothing, and neither does a current tracker.
    select ("100.001");
    plug ("100.002", currentBootloader, currentFirmware);
    EXPECT_EQ (owner.offers, 1);

    // A reinstall asked for from troubleshooting goes to the next device selected, ignorable.
    flow.setReinstallRequested (true);
    EXPECT_EQ (owner.offers, 1) << "nothing happens until a device is selected or connects";
    select ("100.002");
    ASSERT_EQ (owner.offers, 2);
    // This tracker already runs currentFirmware, so only the request can make the firmware due. As
    // mustInstall stays false, the ignore button remains.
    EXPECT_TRUE (panel.getOffer().firmwareDue);
    EXPECT_FALSE (panel.getOffer().mustInstall);
    panel.showOffer();
    EXPECT_NE (panel.findButton ("ignore"), nullptr);

    // Installing it clears the request.
    click ("upgrade");
    ASSERT_TRUE (runUntilShown (UpgradeMessages::succeeded));
    EXPECT_FALSE (panel.getPolicy().reinstallRequested);
    EXPECT_EQ (owner.choices.announced, (std::vector<std::string> { "ignored", "reinstall asked", "reinstall cleared" }));
}

TEST_F (UpgradePanelTest, ABootloaderUpgradeIsFollowedByTheFirmwareAndEndsInSuccess)
{
    auto& unit = plug ("100.414", optionalBootloader, currentFirmware);
    ASSERT_EQ (owner.offers, 1);
    ASSERT_TRUE (panel.getOffer().bootloaderDue);
    ASSERT_FALSE (panel.getOffer().firmwareDue);
    panel.showOffer();

    click ("upgrade");
    EXPECT_EQ (panel.getMessage(), UpgradeMessages::rebooting);
    EXPECT_EQ (panel.getOffer().phase, OfferPhase::UpgradingBootloader);
    EXPECT_EQ (panel.findButton ("close"), nullptr) << "no way to walk away from a running upgrade";

    ASSERT_TRUE (runUntilShown (UpgradeMessages::succeeded)) << panel.getMessage().lines[0];
    EXPECT_EQ (reported ("100.414", 'b'), currentBootloader);
    EXPECT_EQ (reported ("100.414", 'm'), currentFirmware);
    // The version cannot show that the firmware was sent, as it was current before. The packet
    // count can: it covers the last transfer, and 220 packets are the firmware image's, where the
    // bootloader's takes 78.
    EXPECT_EQ (unit.withBootloader ([] (Emulator::BootloaderDevice& b) { return b.payloadPacketsTaken(); }), 220)
        << "the firmware went in after the bootloader, though it was current";
    EXPECT_EQ (panel.getOffer().phase, OfferPhase::None);

    click ("close");
    EXPECT_EQ (owner.dismissals, 1);

    // Now current, it is offered nothing more.
    select ("100.414");
    EXPECT_EQ (owner.offers, 1);
}

// The bar under "Upgrading firmware ..." follows the packets acknowledged, held halfway by a
// device that waits, and shows only while the transfer runs.
TEST_F (UpgradePanelTest, TheProgressBarShowsOnlyWhileTheImageIsTransferred)
{
    auto& unit = plug ("100.414", currentBootloader, optionalFirmware);
    // Packets count from 0, so a wait at packet 55 leaves packets 0 to 54 acknowledged: 55 of 220,
    // a quarter of the bar. The fault is set before the click, ahead of the restart into the
    // bootloader.
    unit.withBootloader ([] (Emulator::BootloaderDevice& b) { b.faults.waitAtPacket = 55; b.faults.waitSeconds = 1.5; });
    panel.showOffer();
    EXPECT_FALSE (panel.showsProgressBar()) << "with the offer";

    click ("upgrade");
    EXPECT_FALSE (panel.showsProgressBar()) << "while the tracker restarts";

    const UpgradeMessage upgrading { { "Upgrading firmware ...", "", "" }, false };
    // The default rounds pass 0.4 s, less than the 1.5 s wait, so the transfer is still held at
    // packet 55 during the checks below, which let no time pass.
    ASSERT_TRUE (runUntilShown (upgrading)) << panel.getMessage().lines[0];
    EXPECT_TRUE (panel.showsProgressBar());
    EXPECT_EQ (panel.getProgress(), (UpgradeProgress { 55, 220 }));
    EXPECT_EQ (labels()[1], "") << "the bar takes the empty line under the words";
    EXPECT_TRUE (panel.getLocalBounds().contains (panel.getProgressBarBounds()));

    // The bar is drawn: its left end in the bar's colour, its right end not.
    const auto image = panel.createComponentSnapshot (panel.getLocalBounds());
    const auto bar = panel.getProgressBarBounds();
    const auto fill = panel.getColourScheme().sliderColour;
    EXPECT_EQ (image.getPixelAt (bar.getX() + 4, bar.getCentreY()).getARGB(), fill.getARGB());
    EXPECT_NE (image.getPixelAt (bar.getRight() - 4, bar.getCentreY()).getARGB(), fill.getARGB());

    // 400 rounds make 4 s, enough to outlast the 1.5 s wait; the default 0.4 s would end within
    // it.
    ASSERT_TRUE (runUntilShown (UpgradeMessages::succeeded, 400)) << panel.getMessage().lines[0];
    EXPECT_FALSE (panel.showsProgressBar()) << "after the transfer";
}

namespace
{
    struct FaultCase
    {
        const char* what;
        std::function<void (Emulator::BootloaderFaults&)> fault;
        bool goneBeforeTheClick = false;
        // An upper limit, as the loop stops once Close is offered. It stays 0 where the failure
        // must show without a tick.
        int timeOutTicks = 0;       // the manager's 100 ms ticks needed to give up
        std::function<void (Emulator::HeadTrackerFaults&)> trackerFault = [] (auto&) {};
        UpgradeMessage shown = UpgradeMessages::failed;
    };

    using Boot = Emulator::HeadTrackerFaults::Boot;
    using Run = Emulator::BootloaderFaults::Run;
    // For devices that keep answering WAIT: each WAIT renews the ordinary time-out, so only the
    // limit on a whole step ends them.
    constexpr int untilTheStepsDeadline = Midi::UpgradeManager::maxTicksPerStep;

    // gtest finds this through the argument's namespace and prints the case's name instead of its
    // raw bytes.
    void PrintTo (const FaultCase& c, std::ostream* os)     { *os << c.what; }

    // WithParamInterface adds only the parameter; TestWithParam would bring in a second
    // testing::Test beside the one in UpgradePanelTest.
    class UpgradePanelFault : public UpgradePanelTest,
                              public ::testing::WithParamInterface<FaultCase> {};
}

TEST_P (UpgradePanelFault, EndsInTheFailureMessageWithCloseAndAFreshOffer)
{
    const auto& c = GetParam();
    auto& unit = plug ("100.414", currentBootloader, mandatoryFirmware);
    ASSERT_EQ (owner.offers, 1);
    unit.withBootloader ([&c] (Emulator::BootloaderDevice& b) { c.fault (b.faults); });
    unit.withTracker ([&c] (Emulator::HeadTrackerDevice& t) { c.trackerFault (t.faults); });
    panel.showOffer();

    if (c.goneBeforeTheClick)
    {
        unit.unplug();
        emulated.step (scanner, 2);
        ASSERT_EQ (scanner.findDevice ("100.414"), nullptr);
    }

    click ("upgrade");
    // Up to 20 rounds of 0.3 s, 6 s of device time without a tick of the manager. A case with
    // timeOutTicks 0 must reach its message here, as the next loop does not run for it.
    for (int i = 0; i < 20 && ! panel.getMessage().withClose; ++i)
    {
        emulated.advance (0.3);
        emulated.step (scanner);
    }

    // The devices' time runs on beside the ticks: a device that keeps saying WAIT is heard.
    for (int i = 0; i < c.timeOutTicks && ! panel.getMessage().withClose; ++i)
    {
        // One tick stands for 100 ms, so the devices advance by the same 0.1 s. Ticks alone would
        // let the time-out expire before a waiting device could send its next WAIT.
        emulated.advance (0.1);
        emulated.step (scanner);
        manager.tick();
    }

    ASSERT_EQ (panel.getMessage(), c.shown) << panel.getMessage().lines[0];
    EXPECT_EQ (panel.getOffer().phase, OfferPhase::None);
    ASSERT_NE (panel.findButton ("close"), nullptr);
    click ("close");
    EXPECT_EQ (owner.dismissals, 1);

    // The next time it connects, it is offered the upgrade again.
    unit.unplug();
    emulated.step (scanner, 2);
    unit.plug();
    ASSERT_TRUE (emulated.stepUntil (scanner, [this] { return owner.offers == 2; })) << "no fresh offer";
    EXPECT_EQ (panel.getOffer().phase, OfferPhase::Offered);
}

// Rows whose failure needs no time-out leave timeOutTicks at 0. Devices that fall silent, or
// acknowledge and then stay, need ticksPerTimeout; those that answer WAIT for ever need the step's
// deadline. The last row spells out an empty tracker fault only to reach the field after it,
// because it ends in stillInBootloader instead of failed.
INSTANTIATE_TEST_SUITE_P (Upgrades, UpgradePanelFault, ::testing::Values (
    FaultCase { "NAK", [] (auto& f) { f.nakAtPacket = 5; } },
    FaultCase { "silence in the payload", [] (auto& f) { f.silence = Emulator::BootloaderFaults::Silence::afterPacket;
                                                        f.silentFromPacket = 40; }, false, Midi::UpgradeManager::ticksPerTimeout },
    FaultCase { "unplugged mid-transfer", [] (auto& f) { f.unplugAtPacket = 10; } },
    FaultCase { "WAIT then CANCEL", [] (auto& f) { f.waitAtPacket = 3; f.waitSeconds = 0.2; f.cancelAtPacket = 4; } },
    FaultCase { "EOF after the manager's wait", [] (auto& f) { f.readyDelay = 0.3; } },
    FaultCase { "gone when Upgrade is clicked", [] (auto&) {}, true },
    FaultCase { "ACK to BOOT, and no restart", [] (auto&) {}, false, Midi::UpgradeManager::ticksPerTimeout,
                [] (auto& tracker) { tracker.onBoot = Boot::acknowledgeAndStay; } },
    FaultCase { "WAIT for ever after BOOT", [] (auto&) {}, false, untilTheStepsDeadline,
                [] (auto& tracker) { tracker.onBoot = Boot::waitForEver; } },
    FaultCase { "WAIT for ever in the payload", [] (auto& f) { f.waitForEverAtPacket = 30; }, false, untilTheStepsDeadline },
    FaultCase { "ACK to RUN, and no restart", [] (auto& f) { f.onRun = Run::acknowledgeAndStay; }, false, Midi::UpgradeManager::ticksPerTimeout },
    FaultCase { "WAIT for ever after RUN", [] (auto& f) { f.onRun = Run::waitForEver; }, false, untilTheStepsDeadline },
    FaultCase { "back as the bootloader after RUN", [] (auto& f) { f.onRun = Run::restartIntoBootloader; }, false, 0,
                [] (auto&) {}, UpgradeMessages::stillInBootloader }));

TEST_F (UpgradePanelTest, NoOtherTrackerIsEvaluatedWhileAnUpgradeRuns)
{
    plug ("100.001", currentBootloader, optionalFirmware);
    panel.showOffer();
    click ("upgrade");
    // Makes sure the first upgrade is still under way; once it had ended, the second tracker could
    // be offered its own.
    ASSERT_EQ (panel.getOffer().phase, OfferPhase::UpgradingFirmware);

    // The second tracker's firmware is mandatory, and it reaches the flow both ways, by connecting
    // and by being selected, yet neither may add an offer.
    plug ("100.002", currentBootloader, mandatoryFirmware);
    select ("100.002");
    EXPECT_EQ (owner.offers, 1);
    EXPECT_EQ (panel.getOffer().deviceKey, "100.001");

    ASSERT_TRUE (runUntilShown (UpgradeMessages::succeeded));
    EXPECT_EQ (reported ("100.001", 'm'), currentFirmware);
    EXPECT_EQ (reported ("100.002", 'm'), mandatoryFirmware);
}
