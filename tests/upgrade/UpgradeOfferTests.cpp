// Which upgrade a tracker is offered, and the offer's way from there: the user's answers and the
// upgrade manager's news, told to the flow as the manager tells them, against trackers the real
// scanner found.
#include "support/EmulatedTrackers.h"
#include "support/FirmwareVersions.h"
#include "upgrade/UpgradeOfferFlow.h"

#include <gtest/gtest.h>

using namespace Midi;

namespace
{
    using namespace test;

    //==============================================================================
    struct DecisionCase
    {
        const char* what;
        const char* bootloader;
        const char* firmware;       // null: the info text has no firmware line
        // These two stand here in the reverse of the order decideUpgrade takes them, which is
        // reinstall first, so the call in the test swaps them.
        bool ignoreUpdates, reinstallRequested;
        // An upgrade can be due without being offered: newer firmware with updates ignored has
        // firmwareDue true and offered false. mustInstall overrides the ignoring.
        bool offered, bootloaderDue, firmwareDue, mustInstall;
    };

    // GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
    // DecisionCase. A failing case is then shown by its description.
    void PrintTo (const DecisionCase& c, std::ostream* os)     { *os << c.what; }

    class DecisionTable : public ::testing::TestWithParam<DecisionCase> {};
}

TEST_P (DecisionTable, OffersWhatIsDueUnlessIgnored)
{
    const auto& c = GetParam();
    // The tracker's info text, one item a line: the "#" line carries the same serial as
    // device.key, and the versions follow a "b" for the bootloader and an "m" for the firmware.
    juce::String text = "=headtrk\n/234678\n#100.414\nb" + juce::String (c.bootloader) + "\n";
    if (c.firmware != nullptr)
        text << "m" << c.firmware << "\n";
    text << "\n";

    Midi::MidiScanner::Device device;
    device.key = "100.414";
    device.hasSerial = true;
    // The byte count leaves out the terminating null, so the parser sees just the text itself.
    device.info.append (reinterpret_cast<const std::uint8_t*> (text.toRawUTF8()), (int) text.getNumBytesAsUTF8());
    device.info.parse();

    // The offer points back at this very device, as the check of d.offer.device below shows, so
    // the device has to outlive the decision.
    const auto d = decideUpgrade (device, device.key, { c.reinstallRequested, c.ignoreUpdates }, bootloaderImage, firmwareImage);
    EXPECT_EQ (d.offered, c.offered);
    // The due flags and the installed versions are checked for refused offers too; they are filled
    // in whether or not the upgrade is offered.
    EXPECT_EQ (d.offer.bootloaderDue, c.bootloaderDue);
    EXPECT_EQ (d.offer.firmwareDue, c.firmwareDue);
    EXPECT_EQ (d.offer.mustInstall, c.mustInstall);
    EXPECT_EQ (d.offer.installedBootloader, c.bootloader);
    // A missing firmware line has to come out as an empty version, and the null pointer must not
    // reach the comparison.
    EXPECT_EQ (d.offer.installedFirmware, c.firmware != nullptr ? c.firmware : "");
    // Phase, device and key, unlike the fields above, stay at None, null and empty when nothing is
    // offered.
    EXPECT_EQ (d.offer.phase, c.offered ? OfferPhase::Offered : OfferPhase::None);
    EXPECT_EQ (d.offer.device, c.offered ? &device : nullptr);
    EXPECT_EQ (d.offer.deviceKey, c.offered ? "100.414" : "");

    // A device without a serial number is offered under "none".
    device.hasSerial = false;
    // Without an offer the key is empty, so there is no "none" to look for.
    if (c.offered)
    {
        EXPECT_EQ (decideUpgrade (device, "input-7", { c.reinstallRequested, c.ignoreUpdates }, bootloaderImage, firmwareImage).offer.deviceKey, "none");
    }
}

// The minimum is compared strictly: 0.55 with updates ignored is due but neither mandatory nor
// offered, while mandatoryFirmware under the same settings is both. In the last row the old
// bootloader alone makes the upgrade mandatory, and the optional firmware, which the third row
// withholds when ignored, comes along with it.
INSTANTIATE_TEST_SUITE_P (Upgrades, DecisionTable, ::testing::Values (
    //           what                                        bootloader           firmware           ignore reinst  offer  boot   firm   must
    DecisionCase { "nothing due",                            currentBootloader,   currentFirmware,   false, false,  false, false, false, false },
    DecisionCase { "newer firmware",                         currentBootloader,   optionalFirmware,  false, false,  true,  false, true,  false },
    DecisionCase { "newer firmware, updates ignored",        currentBootloader,   optionalFirmware,  true,  false,  false, false, true,  false },
    DecisionCase { "firmware below the minimum",             currentBootloader,   mandatoryFirmware, true,  false,  true,  false, true,  true },
    DecisionCase { "the minimum itself is optional",         currentBootloader,   "0.55 (2021-02-16)", true, false, false, false, true,  false },
    DecisionCase { "a bootloader without its m line",        currentBootloader,   nullptr,           true,  false,  true,  false, true,  true },
    DecisionCase { "reinstall, even with updates ignored",   currentBootloader,   currentFirmware,   true,  true,   true,  false, true,  false },
    DecisionCase { "newer bootloader",                       optionalBootloader,  currentFirmware,   false, false,  true,  true,  false, false },
    DecisionCase { "newer bootloader, updates ignored",      optionalBootloader,  currentFirmware,   true,  false,  false, true,  false, false },
    DecisionCase { "old bootloader takes ignored firmware",  mandatoryBootloader, optionalFirmware,  true,  false,  true,  true,  true,  true }));

//==============================================================================
namespace
{
    // What the flow asks of whoever shows it, one short line each: a message by its first line,
    // with " [Close]" where it may be closed.
    struct Shown : UpgradeOfferFlow::Listener
    {
        // Kept in the order of the calls and compared whole, so an extra, missing or misplaced
        // call fails a case.
        std::vector<std::string> told;

        void upgradeOffered() override              { told.push_back ("offered"); }
        void upgradeOfferClosed() override          { told.push_back ("closed"); }
        void upgradeUpdatesIgnored() override       { told.push_back ("ignored"); }
        void upgradeReinstallChanged() override     { told.push_back ("reinstall changed"); }

        void upgradeMessageChanged (const UpgradeMessage& m) override
        {
            // The suffix makes a case check whether the message can be closed as well as what it
            // says.
            told.push_back (m.lines[0].toStdString() + (m.withClose ? " [Close]" : ""));
        }
    };

    // A step of a case: one of the user's answers, or news from the manager about the offered
    // tracker (or, for `othersFailed`, about another).
    enum class Do { upgrade, ignore, close, gone, back, transferring, restarting, succeeded, failed,
                    notReady, stillInBootloader, othersFailed };

    struct FlowCase
    {
        const char* what;
        const char* bootloader;
        const char* firmware;
        std::vector<Do> steps;
        std::vector<std::string> told;      // after "offered"
        // A case may stop midway: the one with another tracker's failure ends in
        // UpgradingFirmware, still waiting for news of its own tracker.
        OfferPhase phase;                   // at the end
    };

    void PrintTo (const FlowCase& c, std::ostream* os)     { *os << c.what; }

    // Trackers that never restart: what the manager would tell of them, the case tells the flow
    // itself. The manager still takes the flow's upgrades and tells it that it waits for the
    // restart, which shows nothing.
    class UpgradeOfferFlowTest : public ::testing::TestWithParam<FlowCase>
    {
    protected:
        // The listener is added before any tracker is plugged in, since the "offered" that plug
        // brings about would otherwise go unrecorded.
        UpgradeOfferFlowTest()              { scanner.watchHeadTrackerPorts(); flow.addListener (&shown); }
        ~UpgradeOfferFlowTest() override    { scanner.closeAll(); }

        // Adds an emulated tracker and steps the scanner until it has found it. A failed ASSERT
        // here leaves this function but not the test, which then stops at its own check for
        // "offered".
        void plug (const juce::String& serial, const char* bootloader, const char* firmware)
        {
            Emulator::HeadTrackerInfo info;
            info.bootloader = bootloader;
            info.firmware = firmware;
            emulated.addTracker (serial, info);
            ASSERT_TRUE (emulated.stepUntil (scanner, [&] { return scanner.findDevice (serial) != nullptr; }));
            emulated.step (scanner);
        }

        void run (Do step)
        {
            // The key has to match the serial the test plugs in, or the flow would take the news
            // as another tracker's.
            const auto state = [this] (UpgradeState s) { flow.upgradeStateChanged ("100.414", "headtrk", s); };

            switch (step)
            {
                case Do::upgrade:           flow.upgrade(); break;
                case Do::ignore:            flow.ignore(); break;
                case Do::close:             flow.close(); break;
                case Do::gone:              flow.upgradeDeviceDisconnected ("100.414", "headtrk"); break;
                // Do::gone is told to the flow alone and the emulated tracker stays plugged in, so
                // the scanner still has a device to dereference here.
                case Do::back:              flow.upgradeDeviceConnected (*scanner.findDevice ("100.414"), "100.414", "headtrk", false); break;
                case Do::transferring:      state (UpgradeState::Transferring); break;
                case Do::restarting:        state (UpgradeState::Restarting); break;
                case Do::succeeded:         state (UpgradeState::Succeeded); break;
                case Do::failed:            state (UpgradeState::Failed); break;
                case Do::notReady:          state (UpgradeState::BootloaderNotReady); break;
                case Do::stillInBootloader: state (UpgradeState::StillInBootloader); break;
                // Same name, same state, and a different key: the flow has to tell trackers apart
                // by the key.
                case Do::othersFailed:      flow.upgradeStateChanged ("100.415", "headtrk", UpgradeState::Failed); break;
            }
        }

        // The order of these members matters: each is built from those above it, and destruction
        // runs in reverse. JUCE's message manager therefore comes first and outlasts everything
        // that may use it.
        juce::ScopedJuceInitialiser_GUI juceInit;
        test::EmulatedTrackers emulated;
        MidiScanner scanner { emulated.ports };
        TrackerConnection connection { scanner };
        UpgradeManager manager { scanner, connection.lendUpgradeChannel(), [] (int) {} };
        Shown shown;
        // Declared after shown, so the flow is destroyed while its listener still exists.
        UpgradeOfferFlow flow { manager, scanner };
    };
}

TEST_P (UpgradeOfferFlowTest, GoesFromTheOfferToItsEnd)
{
    const auto& c = GetParam();
    plug ("100.414", c.bootloader, c.firmware);
    // Plugging in is enough to bring the offer, with no selection needed. These are ASSERTs
    // because the steps mean nothing without an offer.
    ASSERT_EQ (shown.told, std::vector<std::string> { "offered" });
    ASSERT_EQ (flow.getOffer().phase, OfferPhase::Offered);
    // From here on the list holds just what the steps cause, which is what the case's told
    // describes.
    shown.told.clear();

    for (auto step : c.steps)
        run (step);

    EXPECT_EQ (shown.told, c.told);
    EXPECT_EQ (flow.getOffer().phase, c.phase);

    // Once it has ended, the tracker is offered the upgrade again when it is selected, unless
    // it was ignored.
    if (c.phase == OfferPhase::None)
    {
        shown.told.clear();
        // Held in a local because the flow is handed a pointer into it.
        const auto device = connection.describeDevice ("100.414");
        flow.deviceSelected (device ? &*device : nullptr);
        const bool ignored = std::find (c.steps.begin(), c.steps.end(), Do::ignore) != c.steps.end();
        // Even after a success the offer comes again: the emulated tracker was never really
        // upgraded and still reports its old versions, so the upgrade is still due.
        EXPECT_EQ (shown.told, ignored ? std::vector<std::string>() : std::vector<std::string> { "offered" });
    }
}

namespace
{
    // The first lines as Shown records them, with the suffix included where the message can be
    // closed.
    const std::string rebooting = "Rebooting head tracker ...", failed = "There was a problem completing [Close]";
}

// With a bootloader due there are two rounds. Restarting shows "Waiting for the bootloader", and
// the first Succeeded shows nothing but moves the phase to UpgradingFirmware, so that the next
// Transferring shows "Upgrading firmware ...". If the tracker is gone and not back by that
// Succeeded, the flow fails instead. Once an end message has been shown the phase is None, before
// any Close, and a later Failed adds nothing.
INSTANTIATE_TEST_SUITE_P (Upgrades, UpgradeOfferFlowTest, ::testing::Values (
    FlowCase { "ignored", currentBootloader, optionalFirmware, { Do::ignore },
               { "ignored", "closed" }, OfferPhase::None },
    FlowCase { "the firmware, to its end", currentBootloader, optionalFirmware,
               { Do::upgrade, Do::transferring, Do::restarting, Do::succeeded, Do::close },
               { rebooting, "Upgrading firmware ...", "Restarting ...", "Upgrade succeeded. [Close]", "closed" },
               OfferPhase::None },
    FlowCase { "the bootloader, then the firmware though it is current", optionalBootloader, currentFirmware,
               { Do::upgrade, Do::transferring, Do::restarting, Do::gone, Do::back, Do::succeeded,
                 Do::transferring, Do::restarting, Do::succeeded },
               { rebooting, "Upgrading bootloader ...", "Waiting for the bootloader", "Upgrading firmware ...", "Restarting ...",
                 "Upgrade succeeded. [Close]" }, OfferPhase::None },
    FlowCase { "the bootloader is in, the firmware still to go", mandatoryBootloader, mandatoryFirmware,
               { Do::upgrade, Do::transferring, Do::restarting, Do::succeeded },
               { rebooting, "Upgrading bootloader ...", "Waiting for the bootloader" }, OfferPhase::UpgradingFirmware },
    FlowCase { "failed in the transfer", currentBootloader, mandatoryFirmware, { Do::upgrade, Do::transferring, Do::failed },
               { rebooting, "Upgrading firmware ...", failed }, OfferPhase::None },
    FlowCase { "a bootloader that never said it was ready", currentBootloader, optionalFirmware, { Do::upgrade, Do::notReady },
               { rebooting, failed }, OfferPhase::None },
    FlowCase { "back as the bootloader, and the failure after it changes nothing", currentBootloader, optionalFirmware,
               { Do::upgrade, Do::transferring, Do::restarting, Do::stillInBootloader, Do::failed },
               { rebooting, "Upgrading firmware ...", "Restarting ...", "The head tracker restarted into [Close]" }, OfferPhase::None },
    FlowCase { "gone when the bootloader is in, so the firmware cannot follow", optionalBootloader, currentFirmware,
               { Do::upgrade, Do::transferring, Do::restarting, Do::gone, Do::succeeded },
               { rebooting, "Upgrading bootloader ...", "Waiting for the bootloader", failed }, OfferPhase::None },
    FlowCase { "gone before Upgrade is clicked", currentBootloader, optionalFirmware, { Do::gone, Do::upgrade },
               { rebooting, failed }, OfferPhase::None },
    FlowCase { "another tracker's failure", currentBootloader, optionalFirmware, { Do::upgrade, Do::othersFailed },
               { rebooting }, OfferPhase::UpgradingFirmware }));
