#pragma once

#include "BasePanel.h"

#include <osc/LiveFigures.h>
#include <osc/OSCControl.h>

class DesktopOpener;
class Preferences;

namespace ConfigPanel
{
// "OSC Bridge Settings": the tracking rate, the profile in use, where the bridge sends and
// listens, the Teach, Refresh and Show file buttons, and below them the live figures of the
// shown tracker, refreshed twice a second while the panel is on screen. Everything the bridge
// decides is in OSCControl, which the panel only shows and calls; the rate and profile
// chosen here are set as preferences, which the session carries out on the bridge.
//
// Message thread only.
class BridgePanel : public BasePanel,
                    private OSCControl::Listener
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
        teachLine = 5,
        figuresHeading = 6,
        firstFiguresLine = 7        // LiveFigures::numLines of them
    };

    // Text button numbers; the rate buttons are toggles 0 to 2 (25, 50 and 100 Hz).
    enum Button
    {
        teachButton = 0,
        refreshButton = 1,
        showFileButton = 2
    };

    static constexpr int height = 528;

    static constexpr int figuresTimer = 1;
    static constexpr int figuresIntervalMs = 500;

    // Shows the controller of a started session. The controller, the preferences and the
    // opener ("Show file") must outlive the panel.
    BridgePanel (OSCControl& controller, Preferences& preferences, DesktopOpener& opener);
    ~BridgePanel() override;

    void controlButtonClicked (bool isTextButton, int index, bool toggleState) override;
    void controlComboChanged (int index, int selectedItemIndex) override;
    void deviceSelected (const Midi::DeviceView* device, const Tracker* tracker) override;
    void timerCallback (int timerId) override;
    void parentSizeChanged() override                                   { fitFigures(); }
    void parentHierarchyChanged() override                              { fitFigures(); }

    // The panel came on screen or left it: the figures start or stop with their timer.
    void showingChanged (bool isShowingNow);

    // What the figures timer runs, `seconds` after its previous tick.
    void refreshFigures (double seconds);

    const LiveFigures& getFigures() const noexcept                      { return figures; }

    OSCControl& getOSCControl() noexcept                      { return controller; }
    juce::ComboBox& getChooser() const                                  { return *getComboBox (0); }

private:
    void bridgeStatusChanged() override                                 { showStatus(); }

    void fitFigures();
    void refresh();
    void showProfileFile();
    void fillChooser();
    void showStatus();
    void storeProfile();

    // Follows the panel and every parent in and out of view, and on and off the desktop.
    struct ShowingWatcher final : juce::ComponentMovementWatcher
    {
        explicit ShowingWatcher (BridgePanel& p) : juce::ComponentMovementWatcher (&p), panel (p) {}

        void componentMovedOrResized (bool, bool) override  {}
        void componentPeerChanged() override                { panel.showingChanged (panel.isShowing()); }
        void componentVisibilityChanged() override          { panel.showingChanged (panel.isShowing()); }

        BridgePanel& panel;
    };

    OSCControl& controller;
    Preferences& preferences;
    DesktopOpener& opener;
    LiveFigures figures { controller };
    double lastFiguresTick = 0.0;
    ShowingWatcher showingWatcher { *this };

    JUCE_DECLARE_NON_COPYABLE (BridgePanel)
};
}
