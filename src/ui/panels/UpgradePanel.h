#pragma once

#include "BasePanel.h"
#include "FirmwareListener.h"
#include "UpgradeDecision.h"

#include <upgrade/FirmwareImage.h>

namespace ConfigPanel
{
// "Upgrade": decides for every tracker that connects or is selected whether the bootloader or
// firmware the program carries should go into it, offers that (or insists on it), runs it
// through the upgrade manager once the user agrees, and shows how it goes. A bootloader
// upgrade is always followed by the firmware.
//
// Message thread only: the upgrade manager tells its news there.
class UpgradePanel : public BasePanel,
                     public FirmwareListener,
                     public Midi::UpgradeManager::Listener
{
public:
    struct Listener
    {
        virtual ~Listener() = default;

        // Build the offer's layout (showOffer) and show this panel in place of the others.
        virtual void upgradeOffered() = 0;

        // Hide this panel again and go back to the main view.
        virtual void upgradePanelDismissed() = 0;
    };

    static constexpr int height = 260;

    // Registers with the manager. The scanner finds the devices the manager names; the images
    // must outlive the panel.
    UpgradePanel (Listener& owner, FirmwareListener& firmwareListener, Midi::UpgradeManager& manager,
                  Midi::MidiScanner& scanner, const FirmwareImage& bootloader = ::bootloaderImage,
                  const FirmwareImage& firmware = ::firmwareImage);
    ~UpgradePanel() override;

    // Lays out the offer: what is installed, what is available, "Upgrade" and, unless the
    // upgrade is mandatory, "Ignore".
    void showOffer();

    void controlButtonClicked (bool isTextButton, int index, bool toggleState) override;
    void deviceSelected (const Midi::MidiScanner::Device* device, const Tracker* tracker) override;
    void firmwareOptionChanged (FirmwareOption option, bool value) override;

    // The upgrade manager's news.
    void upgradeDeviceConnected (const Midi::MidiScanner::Device&, const juce::String& serial,
                                 const juce::String& name, bool isBootloader) override;
    void upgradeDeviceDisconnected (const juce::String& serial, const juce::String& name) override;
    void upgradeStateChanged (const juce::String& serial, const juce::String& name, Midi::UpgradeState) override;

    const UpgradeOffer& getOffer() const noexcept       { return offer; }
    const UpgradePolicy& getPolicy() const noexcept     { return policy; }

    // The progress lines on display (empty while the offer shows).
    const UpgradeMessage& getMessage() const noexcept   { return message; }

    // The text button with this name ("upgrade", "ignore" or "close"), or null.
    juce::TextButton* findButton (const juce::String& name) const;

private:
    void decide (const Midi::MidiScanner::Device* device, const juce::String& key);
    void progress (Midi::UpgradeState state);
    void upgrade();
    void start (const FirmwareImage& image, OfferPhase phase);
    void startFirmware();
    void fail (const UpgradeMessage& why = UpgradeMessages::failed);
    void resetOffer();
    void dismiss();

    // The offered device if it is still there.
    const Midi::MidiScanner::Device* offeredDevice() const;

    void show (const UpgradeMessage&);
    void beginLayout();

    Listener& owner;
    FirmwareListener& firmwareListener;
    Midi::UpgradeManager& manager;
    Midi::MidiScanner& scanner;
    const FirmwareImage& bootloaderImage;
    const FirmwareImage& firmwareImage;

    UpgradeOffer offer;
    juce::String offeredKey;        // the scanner's key for the offered device
    UpgradePolicy policy;
    UpgradeMessage message;
    bool showingMessage = false;    // the three lines are laid out (rather than the offer)

    JUCE_DECLARE_NON_COPYABLE (UpgradePanel)
};
}
