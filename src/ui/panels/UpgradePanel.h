#pragma once

#include "BasePanel.h"

#include <upgrade/UpgradeOfferFlow.h>

namespace ConfigPanel
{
// "Upgrade": shows the session's upgrade offer (what is installed, what is available, "Upgrade"
// and, unless the upgrade is mandatory, "Ignore"), then the lines that say how the upgrade goes,
// and passes the user's clicks on to the offer's flow.
//
// Message thread only.
class UpgradePanel : public BasePanel,
                     private Midi::UpgradeOfferFlow::Listener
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

    // The flow must outlive the panel.
    UpgradePanel (Listener& owner, Midi::UpgradeOfferFlow& flow);
    ~UpgradePanel() override;

    // Lays out the offer: what is installed, what is available, "Upgrade" and, unless the
    // upgrade is mandatory, "Ignore".
    void showOffer();

    void controlButtonClicked (bool isTextButton, int index, bool toggleState) override;
    void deviceSelected (const Midi::DeviceView* device, const Tracker* tracker) override;

    const Midi::UpgradeOffer& getOffer() const noexcept     { return flow.getOffer(); }
    const Midi::UpgradePolicy& getPolicy() const noexcept   { return flow.getPolicy(); }
    Midi::UpgradeOfferFlow& getFlow() noexcept              { return flow; }

    // The progress lines on display (empty while the offer shows).
    const Midi::UpgradeMessage& getMessage() const noexcept { return message; }

    // The transfer's progress as the bar under "Upgrading ..." draws it; the bar shows only
    // while a transfer runs (its total is then above 0).
    const Midi::UpgradeProgress& getProgress() const noexcept   { return progress; }
    bool showsProgressBar() const noexcept                      { return showingMessage && progress.total > 0; }
    juce::Rectangle<int> getProgressBarBounds() const;

    void paint (juce::Graphics&) override;

    // The text button with this name ("upgrade", "ignore" or "close"), or null.
    juce::TextButton* findButton (const juce::String& name) const;

private:
    // Midi::UpgradeOfferFlow::Listener.
    void upgradeOffered() override;
    void upgradeMessageChanged (const Midi::UpgradeMessage&) override;
    void upgradeProgressChanged (Midi::UpgradeProgress) override;
    void upgradeOfferClosed() override;

    void show (const Midi::UpgradeMessage&);
    void beginLayout();

    Listener& owner;
    Midi::UpgradeOfferFlow& flow;

    Midi::UpgradeMessage message;
    Midi::UpgradeProgress progress;
    bool showingMessage = false;    // the three lines are laid out (rather than the offer)

    JUCE_DECLARE_NON_COPYABLE (UpgradePanel)
};
}
