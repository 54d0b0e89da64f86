#pragma once

#include <midi/DeviceInfo.h>
#include <upgrade/UpgradeManager.h>

#include <array>

struct FirmwareImage;

namespace Midi
{
enum class OfferPhase
{
    None = 0,
    Offered = 1,
    UpgradingBootloader = 2,
    UpgradingFirmware = 3
};

// The device being offered an upgrade, or being upgraded, and what it is to get.
struct UpgradeOffer
{
    bool mustInstall = false;
    bool bootloaderDue = false;
    bool firmwareDue = false;
    juce::String deviceKey;             // its serial number, or "none"
    juce::String installedBootloader;   // empty when the device does not say
    juce::String installedFirmware;
    const MidiScanner::Device* device = nullptr;     // null while the device is away
    OfferPhase phase = OfferPhase::None;

    void reset()        { *this = {}; }
};

// What the user asked of firmware upgrades, and the versions below which an upgrade cannot be
// ignored.
struct UpgradePolicy
{
    bool reinstallRequested = false;
    bool ignoreUpdates = false;

    static constexpr const char* minimumFirmwareVersion = "0.55 (2021-02-16)";
    static constexpr const char* minimumBootloaderVersion = "1.12 (2021-02-14)";
};

// Which images a device (known by this serial number or key) should get from the ones carried,
// and whether to offer them: the flags and the installed versions, with `offered` true when it
// is to be offered (an upgrade is mandatory, a reinstall was asked for, or an image is newer and
// updates are not ignored). The due flags are filled in even when nothing is offered.
struct UpgradeDecision
{
    UpgradeOffer offer;
    bool offered = false;
};

UpgradeDecision decideUpgrade (const MidiScanner::Device& device, const juce::String& key, const UpgradePolicy& policy,
                               const FirmwareImage& bootloader, const FirmwareImage& firmware);

// The three lines the user sees while an upgrade runs, and whether they may be closed.
struct UpgradeMessage
{
    std::array<juce::String, 3> lines;
    bool withClose = false;

    bool operator== (const UpgradeMessage& other) const     { return lines == other.lines && withClose == other.withClose; }
};

namespace UpgradeMessages
{
    const UpgradeMessage rebooting     { { "Rebooting head tracker ...", "(may take a few moments)", "" }, false };
    const UpgradeMessage succeeded     { { "Upgrade succeeded.", "", "" }, true };
    const UpgradeMessage failed        { { "There was a problem completing", "the update.", "You may just need to try again." }, true };
    const UpgradeMessage stillInBootloader { { "The head tracker restarted into", "its bootloader instead.", "You may just need to try again." }, true };
}

// What to do when the job of the offered device enters a state.
enum class ProgressStep
{
    nothing,            // no change on screen
    show,               // show the message
    startFirmware,      // the bootloader is in: the firmware follows, the screen stays
    succeed,            // the offer is done
    fail                // the offer ends in failure
};

struct Progress
{
    ProgressStep step = ProgressStep::nothing;
    UpgradeMessage message;
};

// The progress table. A bootloader that never said it was ready counts as a failure, so the
// user always has a way out of the panel.
Progress progressFor (OfferPhase phase, UpgradeState state);
}
