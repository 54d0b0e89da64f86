#include "UpgradePanel.h"

namespace ConfigPanel
{
namespace
{
constexpr int offerTop = 24;
constexpr int progressTop = offerTop + 60;
}

UpgradePanel::UpgradePanel (Listener& o, FirmwareListener& f, Midi::UpgradeManager& m, Midi::MidiScanner& s,
                            const FirmwareImage& bootloader, const FirmwareImage& firmware)
    : BasePanel ("Upgrade"),
      owner (o),
      firmwareListener (f),
      manager (m),
      scanner (s),
      bootloaderImage (bootloader),
      firmwareImage (firmware)
{
    manager.addListener (this);
    setSize (width, height);
}

UpgradePanel::~UpgradePanel() = default;

//==============================================================================
// The manager's news.
void UpgradePanel::upgradeDeviceConnected (const Midi::MidiScanner::Device& device, const juce::String& serial,
                                           const juce::String&, bool)
{
    decide (&device, serial);
}

void UpgradePanel::upgradeDeviceDisconnected (const juce::String& serial, const juce::String&)
{
    if (serial == offer.deviceKey)
        offer.device = nullptr;
}

void UpgradePanel::upgradeStateChanged (const juce::String& serial, const juce::String&, Midi::UpgradeState state)
{
    if (serial == offer.deviceKey)
        progress (state);
}

//==============================================================================
void UpgradePanel::deviceSelected (const Midi::MidiScanner::Device* device, const Tracker*)
{
    manager.deliverNews();

    if (device != nullptr)
        decide (device, device->key);
}

void UpgradePanel::decide (const Midi::MidiScanner::Device* device, const juce::String& key)
{
    if (device == nullptr)
        return;

    // The same device back, perhaps as its bootloader, in the middle of its upgrade.
    if (key == offer.deviceKey)
    {
        offer.device = device;
        offeredKey = device->key;
    }

    if (offer.phase != OfferPhase::None)
        return;

    const auto decision = decideUpgrade (*device, key, policy, bootloaderImage, firmwareImage);
    offer = decision.offer;
    offeredKey = decision.offered ? device->key : juce::String();

    if (decision.offered)
        owner.upgradeOffered();
}

const Midi::MidiScanner::Device* UpgradePanel::offeredDevice() const
{
    if (offer.device == nullptr)
        return nullptr;

    auto* device = scanner.findDevice (offeredKey);
    return device != nullptr && ! device->gone ? device : nullptr;
}

void UpgradePanel::firmwareOptionChanged (FirmwareOption option, bool value)
{
    if (option == FirmwareOption::Reinstall)
        policy.reinstallRequested = value;
    else if (option == FirmwareOption::IgnoreUpdates)
        policy.ignoreUpdates = value;
}

//==============================================================================
void UpgradePanel::controlButtonClicked (bool isTextButton, int index, bool)
{
    if (! isTextButton)
        return;

    manager.deliverNews();

    auto* button = getTextButton (index);
    const auto name = button != nullptr ? button->getName() : juce::String();

    if (name == "close")
    {
        dismiss();
    }
    else if (name == "upgrade")
    {
        upgrade();
    }
    else if (name == "ignore")
    {
        policy.reinstallRequested = false;
        policy.ignoreUpdates = true;
        firmwareListener.firmwareOptionChanged (FirmwareOption::IgnoreUpdates, true);
        firmwareListener.firmwareOptionChanged (FirmwareOption::Reinstall, false);
        dismiss();
    }
}

void UpgradePanel::upgrade()
{
    if (offer.phase != OfferPhase::Offered)
        return;

    // Shown before starting: a bootloader that is already there reports the transfer at once.
    show (UpgradeMessages::rebooting);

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

void UpgradePanel::startFirmware()
{
    offer.firmwareDue = false;
    start (firmwareImage, OfferPhase::UpgradingFirmware);
}

// A device that has gone cannot be upgraded: the user is told so and may close the panel,
// rather than being left before a message that never changes.
void UpgradePanel::start (const FirmwareImage& image, OfferPhase phase)
{
    auto* device = offeredDevice();

    if (device == nullptr)
    {
        fail();
        return;
    }

    offer.phase = phase;
    // The program that rewrites the bootloader may wake up as the new bootloader, ready for
    // the firmware that always follows it; the firmware must come back as the tracker.
    manager.startUpgrade (*device, image.headerText, image.payload, image.headerLength, image.payloadLength, image.isImage != 0,
                          phase != OfferPhase::UpgradingBootloader);
}

void UpgradePanel::progress (Midi::UpgradeState state)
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
            show (next.message);
            break;

        case ProgressStep::startFirmware:
            startFirmware();
            break;

        case ProgressStep::succeed:
            resetOffer();
            show (next.message);
            policy.reinstallRequested = false;
            firmwareListener.firmwareOptionChanged (FirmwareOption::Reinstall, false);
            break;

        case ProgressStep::fail:
            fail (next.message);
            break;
    }
}

void UpgradePanel::fail (const UpgradeMessage& why)
{
    show (why);
    resetOffer();
}

void UpgradePanel::resetOffer()
{
    offer.reset();
    offeredKey = {};
}

void UpgradePanel::dismiss()
{
    owner.upgradePanelDismissed();
    resetOffer();
}

//==============================================================================
void UpgradePanel::beginLayout()
{
    removeControls();
    message = {};
    showingMessage = false;
}

void UpgradePanel::showOffer()
{
    beginLayout();

    juce::Point<int> at { firstControlWithTitle.x, offerTop };

    const auto block = [this, &at] (const char* heading, const juce::String& installed, const char* available)
    {
        addLabel (at, heading, Body);

        for (const auto& [name, value] : { std::pair<juce::String, juce::String> ("Installed:", installed),
                                           std::pair<juce::String, juce::String> ("Available:", available) })
        {
            juce::Point<int> left { at.x + 12, at.y }, right { at.x + 92, at.y };
            addLabel (left, name, FieldName);
            addLabel (right, value, Body);
            at.y = juce::jmax (left.y, right.y);
        }
    };

    if (offer.bootloaderDue)
        block ("A bootloader update is available:", offer.installedBootloader, bootloaderImage.versionLabel);

    if (offer.firmwareDue)
        block ("A firmware update is available:", offer.installedFirmware, firmwareImage.versionLabel);

    if (offer.mustInstall)
    {
        at.y += 8;
        addLabel (at, offer.bootloaderDue && offer.firmwareDue ? "These upgrades must be installed."
                                                               : "This upgrade must be installed.", Body);
    }

    at += { 10, 8 };
    juce::Point<int> upgradeAt { at.x + 100, at.y };
    getTextButton (addTextButton (upgradeAt, "Upgrade", 84))->setName ("upgrade");

    if (! offer.mustInstall)
        getTextButton (addTextButton (at, "Ignore", 72))->setName ("ignore");

    setSize (width, height);
    applyColours();
    scheduleRepaint();
}

void UpgradePanel::show (const UpgradeMessage& m)
{
    // Progress during a transfer only changes the words; the controls stay.
    if (showingMessage && m.withClose == message.withClose)
    {
        for (int i = 0; i < 3; ++i)
            getLabel (i)->setText (m.lines[(size_t) i], juce::dontSendNotification);

        message = m;
        return;
    }

    beginLayout();
    showingMessage = true;

    juce::Point<int> at { firstControlWithTitle.x, progressTop };
    addLabel (at, m.lines[0], Body);
    addLabel (at, m.lines[1], Body);
    at.y += 8;
    addLabel (at, m.lines[2], Body);

    if (m.withClose)
    {
        at += { 12, 8 };
        getTextButton (addTextButton (at, "Close", 60))->setName ("close");
    }

    message = m;
    applyColours();
    scheduleRepaint();
}

juce::TextButton* UpgradePanel::findButton (const juce::String& name) const
{
    for (int i = 0; auto* button = getTextButton (i); ++i)
        if (button->getName() == name)
            return button;

    return nullptr;
}
}
