#pragma once

#include "BasePanel.h"

#include <osc/OSCBridgeController.h>

class DesktopOpener;
class Preferences;

namespace ConfigPanel
{
// "OSC Bridge Settings": the tracking rate, the profile in use, where the bridge sends and
// listens, and the Teach, Refresh and Show file buttons. Everything the bridge decides is in
// OSCBridgeController, which the panel only shows and calls; the rate and profile chosen here
// are stored in the preferences.
//
// Message thread only.
class BridgePanel : public BasePanel,
                    private OSCBridgeController::Listener
{
public:
    // Label numbers: the two headings, then the four status lines.
    enum Line
    {
        rateHeading = 0,
        profileHeading = 1,
        addressLine = 2,
        sendingLine = 3,
        listeningLine = 4,
        teachLine = 5
    };

    // Text button numbers; the rate buttons are toggles 0 to 2 (25, 50 and 100 Hz).
    enum Button
    {
        teachButton = 0,
        refreshButton = 1,
        showFileButton = 2
    };

    static constexpr int height = 343;

    // Shows the controller of a started session. The controller, the preferences and the
    // opener ("Show file") must outlive the panel.
    BridgePanel (OSCBridgeController& controller, Preferences& preferences, DesktopOpener& opener);
    ~BridgePanel() override;

    void controlButtonClicked (bool isTextButton, int index, bool toggleState) override;
    void controlComboChanged (int index, int selectedItemIndex) override;
    void deviceSelected (const Midi::MidiScanner::Device* device, const Tracker* tracker) override;

    OSCBridgeController& getController() noexcept                      { return controller; }
    juce::ComboBox& getChooser() const                                  { return *getComboBox (0); }

private:
    void bridgeStatusChanged() override                                 { showStatus(); }

    void refresh();
    void showProfileFile();
    void fillChooser();
    void showStatus();
    void storeProfile();
    void storeRate();

    OSCBridgeController& controller;
    Preferences& preferences;
    DesktopOpener& opener;

    JUCE_DECLARE_NON_COPYABLE (BridgePanel)
};
}
