#pragma once

#include "BasePanel.h"

#include <osc/OSCBridgeLink.h>

class AppSettings;
class DesktopOpener;

namespace ConfigPanel
{
// "OSC Bridge Settings": the tracking rate, the profile in use, where the bridge sends and
// listens, and the Teach, Refresh and Show file buttons. The panel owns the whole OSC bridge
// (the link that joins it to the trackers, with the bridge and its receiver); everything the
// bridge decides is in OSCBridgeController, which the panel only shows and calls.
//
// Message thread only; samples reach the bridge on the MIDI input thread through the link.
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

    // Loads the profile file and restores the stored rate and profile. The connection, the
    // settings and the opener ("Show file") must outlive the panel.
    BridgePanel (Midi::TrackerConnection& connection, AppSettings& settings, DesktopOpener& opener);
    ~BridgePanel() override;

    void controlButtonClicked (bool isTextButton, int index, bool toggleState) override;
    void controlComboChanged (int index, int selectedItemIndex) override;
    void deviceSelected (const Midi::MidiScanner::Device* device, const Tracker* tracker) override;

    // A tracker's ports were closed or opened again from the main view.
    void connectionToggled (const juce::String& key, bool connected)   { link.connectionToggled (key, connected); }

    // Newly found trackers are held disconnected: they are sent no stream configuration.
    void setHoldNewTrackersDisconnected (bool held)                     { link.setHoldNewTrackersDisconnected (held); }

    OSCBridgeController& getController() noexcept                      { return controller; }
    juce::ComboBox& getChooser() const                                  { return *getComboBox (0); }

private:
    void bridgeStatusChanged() override                                 { showStatus(); }

    void refresh();
    void fillChooser();
    void showStatus();
    void storeProfile();
    void storeRate();

    AppSettings& settings;
    DesktopOpener& opener;
    OSCBridgeLink link;
    OSCBridgeController& controller;

    JUCE_DECLARE_NON_COPYABLE (BridgePanel)
};
}
