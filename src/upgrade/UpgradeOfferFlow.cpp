/*
 * Keeps one upgrade offer at a time and carries an accepted one through its installs. A device
 * that connects or is selected goes to decide(), which fills `offer`. upgrade() then starts the
 * bootloader image if that is due, otherwise the firmware, and the states the manager reports
 * return through progress(), which shows a message, goes on to the firmware or ends the offer. The
 * methods share `offer`, `offeredKey` and `policy` without a lock, so they belong on the message
 * thread, where the manager tells its news.
 */
#include "UpgradeOfferFlow.h"

namespace Midi
{
UpgradeOfferFlow::UpgradeOfferFlow (UpgradeManager& m, MidiScanner& s,
                                    const FirmwareImage& bootloader, const FirmwareImage& firmware)
    : manager (m),
      scanner (s),
      bootloaderImage (bootloader),
      firmwareImage (firmware)
{
    // Added without asking for unhandled messages, so nothing arrives here on the MIDI input
    // thread.
    manager.addListener (this);
}

//==============================================================================
void UpgradeOfferFlow::upgradeDeviceConnected (const MidiScanner::Device& device, const juce::String& serial,
                                               const juce::String&, bool)
{
    decide (&device, serial);
}

void UpgradeOfferFlow::upgradeDeviceDisconnected (const juce::String& serial, const juce::String&)
{
    // The phase and the key stay: a device restarting for its upgrade also disconnects, and
    // decide() must recognise it when it returns.
    if (serial == offer.deviceKey)
        offer.device = nullptr;
}

void UpgradeOfferFlow::upgradeStateChanged (const juce::String& serial, const juce::String&, UpgradeState state)
{
    if (serial == offer.deviceKey)
        progress (state);
}

void UpgradeOfferFlow::upgradeProgressChanged (const juce::String& serial, const juce::String&, UpgradeProgress p)
{
    if (serial == offer.deviceKey && (offer.phase == OfferPhase::UpgradingBootloader || offer.phase == OfferPhase::UpgradingFirmware))
        tell ([p] (Listener& l) { l.upgradeProgressChanged (p); });
}

//==============================================================================
// What the user does acts on what the manager has told so far.
void UpgradeOfferFlow::deviceSelected (const DeviceView* device)
{
    // A departure or failure still queued from the MIDI input thread has to reach `offer` before
    // the choice is judged against it.
    manager.deliverNews();

    if (device != nullptr)
        decide (scanner.findDevice (device->key), device->key);
}

void UpgradeOfferFlow::decide (const MidiScanner::Device* device, const juce::String& key)
{
    if (device == nullptr)
        return;

    // The same device back, perhaps as its bootloader, in the middle of its upgrade.
    if (key == offer.deviceKey)
    {
        offer.device = device;
        // The scanner's key, which differs from the job's serial when the device has no serial
        // number: that serial is then "none", which finds nothing specific in the scanner.
        offeredKey = device->key;
    }

    // A second device that connects while an offer is open or being installed does not replace it.
    if (offer.phase != OfferPhase::None)
        return;

    const auto decision = decideUpgrade (*device, key, policy, bootloaderImage, firmwareImage);
    offer = decision.offer;
    offeredKey = decision.offered ? device->key : juce::String();

    if (decision.offered)
        tell ([] (Listener& l) { l.upgradeOffered(); });
}

const MidiScanner::Device* UpgradeOfferFlow::offeredDevice() const
{
    // The stored pointer serves only as a flag for presence. The device itself is looked up
    // afresh, and one the scanner still lists but marks as gone counts as absent.
    if (offer.device == nullptr)
        return nullptr;

    auto* device = scanner.findDevice (offeredKey);
    return device != nullptr && ! device->gone ? device : nullptr;
}

//==============================================================================
void UpgradeOfferFlow::upgrade()
{
    manager.deliverNews();

    // start() moves the phase on, so a second request during an install ends here.
    if (offer.phase != OfferPhase::Offered)
        return;

    // Shown before starting: a bootloader that is already there reports the transfer at once.
    tell ([] (Listener& l) { l.upgradeMessageChanged (UpgradeMessages::rebooting); });

    if (offer.bootloaderDue)
    {
        offer.bootloaderDue = false;
        start (bootloaderImage, OfferPhase::UpgradingBootloader);
    }
    else
    {
        startFirmware();
    }
}

void UpgradeOfferFlow::ignore()
{
    manager.deliverNews();

    // Kept in the policy, not the offer, so it outlasts the reset in close().
    policy.ignoreUpdates = true;
    tell ([] (Listener& l) { l.upgradeUpdatesIgnored(); });
    setReinstallRequested (false);
    close();
}

void UpgradeOfferFlow::close()
{
    manager.deliverNews();

    // This ends the offer alone: the manager is not asked to stop an install that is already
    // running.
    tell ([] (Listener& l) { l.upgradeOfferClosed(); });
    resetOffer();
}

void UpgradeOfferFlow::setReinstallRequested (bool requested)
{
    if (requested == policy.reinstallRequested)
        return;

    policy.reinstallRequested = requested;
    tell ([] (Listener& l) { l.upgradeReinstallChanged(); });
}

void UpgradeOfferFlow::startFirmware()
{
    offer.firmwareDue = false;
    start (firmwareImage, OfferPhase::UpgradingFirmware);
}

// A device that has gone cannot be upgraded: the user is told so and may close the offer,
// rather than being left before a message that never changes.
void UpgradeOfferFlow::start (const FirmwareImage& image, OfferPhase phase)
{
    auto* device = offeredDevice();

    if (device == nullptr)
    {
        fail();
        return;
    }

    // Set before the call because startUpgrade() can report states from within it on this thread,
    // and progress() drops those that arrive outside an upgrading phase.
    offer.phase = phase;
    // The program that rewrites the bootloader may wake up as the new bootloader, ready for
    // the firmware that always follows it; the firmware must come back as the tracker.
    manager.startUpgrade (*device, image.headerText, image.payload, image.headerLength, image.payloadLength, image.isImage != 0,
                          phase != OfferPhase::UpgradingBootloader);
}

void UpgradeOfferFlow::progress (UpgradeState state)
{
    // Only a running upgrade has progress; a late word about an earlier attempt changes nothing.
    if (offer.phase != OfferPhase::UpgradingBootloader && offer.phase != OfferPhase::UpgradingFirmware)
        return;

    const auto next = progressFor (offer.phase, state);

    switch (next.step)
    {
        case ProgressStep::nothing:
            break;

        case ProgressStep::show:
            tell ([&next] (Listener& l) { l.upgradeMessageChanged (next.message); });
            break;

        case ProgressStep::startFirmware:
            // This may run inside the manager's own callback. It tells listeners with its lock
            // released, so starting the next install from here does not deadlock.
            startFirmware();
            break;

        case ProgressStep::succeed:
            resetOffer();
            tell ([&next] (Listener& l) { l.upgradeMessageChanged (next.message); });
            // A requested reinstall is used up by success; fail() leaves the request standing.
            setReinstallRequested (false);
            break;

        case ProgressStep::fail:
            fail (next.message);
            break;
    }
}

void UpgradeOfferFlow::fail (const UpgradeMessage& why)
{
    // upgradeOfferClosed() is not told here, so the listeners keep the reason until close() is
    // called.
    tell ([&why] (Listener& l) { l.upgradeMessageChanged (why); });
    resetOffer();
}

void UpgradeOfferFlow::resetOffer()
{
    offer.reset();
    offeredKey = {};
}

//==============================================================================
UpgradeOfferFlow::OfferText UpgradeOfferFlow::describeOffer() const
{
    // Reads the due flags, which are cleared as the installs start, so the text describes what has
    // not been started yet.
    OfferText text;

    if (offer.bootloaderDue)
        text.blocks.push_back ({ "A bootloader update is available:", offer.installedBootloader, bootloaderImage.versionLabel });

    if (offer.firmwareDue)
        text.blocks.push_back ({ "A firmware update is available:", offer.installedFirmware, firmwareImage.versionLabel });

    // With both due there are two blocks and the plural sentence; with just the firmware due, one
    // block and the singular.
    if (offer.mustInstall)
        text.mustInstall = offer.bootloaderDue && offer.firmwareDue ? "These upgrades must be installed."
                                                                    : "This upgrade must be installed.";

    text.ignorable = ! offer.mustInstall;
    return text;
}
}
