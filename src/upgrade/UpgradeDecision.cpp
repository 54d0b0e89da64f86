/*
 * Holds the decisions of an upgrade as two functions that keep no state: one weighs a device's
 * versions against the carried images to make an offer, the other turns a job's state into what
 * the screen and the offer do next.
 */
#include "UpgradeDecision.h"

#include <upgrade/FirmwareImage.h>

namespace Midi
{
UpgradeDecision decideUpgrade (const MidiScanner::Device& device, const juce::String& key, const UpgradePolicy& policy,
                               const FirmwareImage& bootloader, const FirmwareImage& firmware)
{
    UpgradeDecision d;
    auto& offer = d.offer;
    offer.installedFirmware = device.info.valueFor ('m');
    offer.installedBootloader = device.info.valueFor ('b');

    if (policy.reinstallRequested)
    {
        // A reinstall marks the firmware only; the bootloader still has to be older than its image
        // to be due.
        offer.firmwareDue = true;
        d.offered = true;
    }

    // An image newer than what is installed is due; below the minimum it must go in, above it
    // the user may have chosen to ignore it.
    const auto weigh = [&] (const juce::String& installed, const FirmwareImage& image, const char* minimum, bool& due)
    {
        // With an image of 0.72 and a minimum of 0.55, firmware 0.50 is offered even when updates
        // are ignored, while 0.60 is due but offered only when they are not.
        if (! isOlderVersion (installed, image.versionLabel))
            return;

        due = true;

        if (isOlderVersion (installed, minimum))
        {
            offer.mustInstall = true;
            d.offered = true;
        }
        else if (! policy.ignoreUpdates)
        {
            d.offered = true;
        }
    };

    weigh (offer.installedBootloader, bootloader, UpgradePolicy::minimumBootloaderVersion, offer.bootloaderDue);
    weigh (offer.installedFirmware, firmware, UpgradePolicy::minimumFirmwareVersion, offer.firmwareDue);

    if (d.offered)
    {
        offer.phase = OfferPhase::Offered;
        // Borrowed from the caller, so the pointer must be dropped before the device goes away.
        // Without an offer it stays null and the phase stays None.
        offer.device = &device;
        offer.deviceKey = device.hasSerial ? key : juce::String ("none");
    }

    return d;
}

Progress progressFor (OfferPhase phase, UpgradeState state)
{
    // Any other phase is worded as a firmware upgrade.
    const bool bootloader = phase == OfferPhase::UpgradingBootloader;

    switch (state)
    {
        case UpgradeState::Transferring:
            return { ProgressStep::show, { { bootloader ? "Upgrading bootloader ..." : "Upgrading firmware ...", "", "" }, false } };

        case UpgradeState::Restarting:
            return { ProgressStep::show, bootloader ? UpgradeMessage { { "Waiting for the bootloader", "to reprogram and wake up ...", "" }, false }
                                                    : UpgradeMessage { { "Restarting ...", "", "" }, false } };

        case UpgradeState::Succeeded:
            // A finished bootloader is only half way: its step carries an empty message, which is
            // not meant for display.
            return bootloader ? Progress { ProgressStep::startFirmware, {} } : Progress { ProgressStep::succeed, UpgradeMessages::succeeded };

        case UpgradeState::Failed:
        case UpgradeState::BootloaderNotReady:
            return { ProgressStep::fail, UpgradeMessages::failed };

        case UpgradeState::StillInBootloader:
            return { ProgressStep::fail, UpgradeMessages::stillInBootloader };

        case UpgradeState::Idle:
        case UpgradeState::WaitingForBootloader:
            break;
    }

    // The default step is nothing, so these two states leave the screen as it is.
    return {};
}
}
