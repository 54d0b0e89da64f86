#pragma once

#include "FirmwareImage.h"
#include "UpgradeDecision.h"

#include "midi/DeviceView.h"

#include <vector>

namespace Midi
{
// The upgrade offer: decides for every tracker that connects or is selected whether the
// bootloader or firmware the program carries should go into it, offers that (or insists on it),
// runs it through the upgrade manager once the user agrees, and follows it to its end. A
// bootloader upgrade is always followed by the firmware.
//
// Message thread only: the manager tells its news there, and the user's answers come from there.
class UpgradeOfferFlow : public UpgradeManager::Listener
{
public:
    // Who shows the offer and who keeps the user's answers hear the flow. Message thread.
    struct Listener
    {
        virtual ~Listener() = default;

        // An offer waits for the user's answer; describeOffer() says what it is.
        virtual void upgradeOffered() {}

        // Show these lines in place of the offer, or of the lines shown before.
        virtual void upgradeMessageChanged (const UpgradeMessage&) {}

        // How far the running transfer is; told after the lines that say it runs.
        virtual void upgradeProgressChanged (UpgradeProgress) {}

        // The user is done with the offer: hide it.
        virtual void upgradeOfferClosed() {}

        // The user chose to hear of no more optional upgrades.
        virtual void upgradeUpdatesIgnored() {}

        // A reinstall was asked for, or is no longer asked for (it was ignored or is done);
        // getPolicy() says which.
        virtual void upgradeReinstallChanged() {}
    };

    // Registers with the manager. The scanner finds the devices the manager names; the images
    // must outlive the flow.
    UpgradeOfferFlow (UpgradeManager& manager, MidiScanner& scanner,
                      const FirmwareImage& bootloader = ::bootloaderImage, const FirmwareImage& firmware = ::firmwareImage);

    void addListener (Listener* l)                      { listeners.push_back (l); }
    void removeListener (Listener* l)                   { std::erase (listeners, l); }

    // What the user asked of upgrades elsewhere; it counts from the next device that is selected
    // or connects. A change of the reinstall request is told to the listeners.
    void setReinstallRequested (bool requested);
    void setIgnoreUpdates (bool ignore)                 { policy.ignoreUpdates = ignore; }

    // The device the user selected (null for none).
    void deviceSelected (const DeviceView* device);

    // The user's answers: run the offered upgrade, ignore optional upgrades from now on, or close
    // what is shown.
    void upgrade();
    void ignore();
    void close();

    const UpgradeOffer& getOffer() const noexcept       { return offer; }
    const UpgradePolicy& getPolicy() const noexcept     { return policy; }

    // What the offer says: a block for each image that is due, the line saying it must go in
    // (empty when it may be ignored), and whether it may be ignored.
    struct OfferText
    {
        struct Block
        {
            juce::String heading, installed, available;

            bool operator== (const Block&) const = default;
        };

        std::vector<Block> blocks;
        juce::String mustInstall;
        bool ignorable = true;
    };

    OfferText describeOffer() const;

    // UpgradeManager::Listener.
    void upgradeDeviceConnected (const MidiScanner::Device&, const juce::String& serial,
                                 const juce::String& name, bool isBootloader) override;
    void upgradeDeviceDisconnected (const juce::String& serial, const juce::String& name) override;
    void upgradeStateChanged (const juce::String& serial, const juce::String& name, UpgradeState) override;
    void upgradeProgressChanged (const juce::String& serial, const juce::String& name, UpgradeProgress) override;

private:
    void decide (const MidiScanner::Device* device, const juce::String& key);
    void progress (UpgradeState state);
    void start (const FirmwareImage& image, OfferPhase phase);
    void startFirmware();
    void fail (const UpgradeMessage& why = UpgradeMessages::failed);
    void resetOffer();

    // The offered device if it is still there.
    const MidiScanner::Device* offeredDevice() const;

    // Tells every listener; a copy, since one may add or remove listeners while it is told.
    template <typename Call>
    void tell (Call&& call)
    {
        const auto toTell = listeners;
        for (auto* l : toTell)
            call (*l);
    }

    std::vector<Listener*> listeners;
    UpgradeManager& manager;
    MidiScanner& scanner;
    const FirmwareImage& bootloaderImage;
    const FirmwareImage& firmwareImage;

    UpgradeOffer offer;
    juce::String offeredKey;        // the scanner's key for the offered device
    UpgradePolicy policy;

    JUCE_DECLARE_NON_COPYABLE (UpgradeOfferFlow)
};
}
