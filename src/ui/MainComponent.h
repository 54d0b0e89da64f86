#pragma once

#include "ColourScheme.h"
#include "DesktopOpener.h"
#include "MainPanel.h"
#include "panels/AppPanel.h"
#include "panels/BridgePanel.h"
#include "panels/FirmwareListener.h"
#include "panels/InfoPanel.h"
#include "panels/TrackerPanel.h"
#include "panels/TroubleshootingPanel.h"
#include "panels/UpgradePanel.h"

#include <midi/MidiScanner.h>
#include <midi/TrackerConnection.h>
#include <settings/AppSettings.h>
#include <upgrade/UpgradeManager.h>

#include <array>
#include <atomic>
#include <vector>

// The main window's interface towards its content.
struct WindowListener
{
    virtual ~WindowListener() = default;

    // The close button quits (true) or only hides the window (false).
    virtual void setQuitOnClose (bool quit) = 0;

    // Whether a close button that does not quit hides the window into the tray icon (true), or,
    // on a desktop without a tray, minimises it to the taskbar (false).
    virtual bool closeHidesToTray() const           { return true; }
};

// The content of the main window. It owns every long-lived object of the program, wires them to
// each other, lays out the main view and the open settings panel, and runs deferred work from
// one update timer.
//
// Message thread, except the orientation and property callbacks, which arrive on the MIDI input
// thread. The motion listener, called for every sample, is the first base, so that the
// connection calls it without a step that adjusts the pointer.
class MainComponent : private Midi::TrackerConnection::MotionListener,
                      public juce::Component,
                      private FirmwareListener,
                      private MainPanel::Listener,
                      private ConfigPanel::AppPanel::Listener,
                      private ConfigPanel::UpgradePanel::Listener,
                      private Midi::MidiScanner::Listener,
                      private Midi::TrackerConnection::PropertyListener,
                      private juce::Timer
{
public:
    // With ports given (which must outlive this object) the scanner uses them instead of the
    // system's MIDI ports; with a wait given, the upgrade manager waits for a bootloader with it
    // instead of sleeping. The panels hand pages and files to `opener`.
    explicit MainComponent (WindowListener* window, Midi::MidiPorts* ports = nullptr,
                            Midi::UpgradeManager::Wait upgradeWait = {},
                            DesktopOpener& opener = DesktopOpener::forThisSystem());
    ~MainComponent() override;

    static constexpr int scanIntervalMs = 400;
    static constexpr int firstUpdateDelayMs = 60;
    static constexpr int focusUpdateDelayMs = 16;
    static constexpr int schemeUpdateDelayMs = 16;
    static constexpr int offerUpdateDelayMs = 16;
    static constexpr int dismissUpdateDelayMs = 33;

    // The settings panel shown for a section of the main view, or null while that section has
    // no panel. Filled in as the panels are added; section numbers as in MainPanel::Section.
    void setSectionPanel (int section, juce::Component* panel);
    juce::Component* getSectionPanel (int section) const noexcept;

    // Opens a settings panel (null closes the open one) and lays out again.
    void showPanel (juce::Component* panel);
    juce::Component* getCurrentPanel() const noexcept     { return currentPanel; }

    // Places the main view and the open panel and sizes this component (the window follows).
    void layout();

    // What the update timer runs: a pending upgrade offer, the pending colour scheme, then one
    // repaint; it stops the timer.
    void updateTick();

    const ColourScheme& getColourScheme() const noexcept  { return *colourScheme; }

    Midi::MidiScanner& getScanner() noexcept                  { return scanner; }
    Midi::TrackerConnection& getTrackerConnection() noexcept  { return trackerConnection; }
    Midi::UpgradeManager& getUpgradeManager() noexcept        { return upgradeManager; }
    ConfigPanel::UpgradePanel& getUpgradePanel() noexcept     { return upgradePanel; }
    MainPanel& getMainPanel() noexcept                        { return mainPanel; }
    const std::vector<ConfigPanel::BasePanel*>& getPanels() const noexcept  { return panels; }

    void paint (juce::Graphics&) override;

private:
    // FirmwareListener: passed on to every panel that keeps the option.
    void firmwareOptionChanged (FirmwareOption option, bool value) override;

    // ConfigPanel::AppPanel::Listener; the first calls come while the app panel is being built.
    void quitOnCloseChanged (bool quit) override;
    void startDisconnectedChanged (bool on) override;
    void planViewChanged (bool on) override;
    void darkModeChanged (bool dark) override;

    // ConfigPanel::UpgradePanel::Listener.
    void upgradeOffered() override;
    void upgradePanelDismissed() override;

    // MainPanel::Listener, message thread.
    void sectionSelected (int section) override;
    void zeroRequested (const juce::String& key) override;
    void connectionToggled (const juce::String& key, bool connected) override;
    void trackerFocused (const juce::String& key) override;

    // Midi::MidiScanner::Listener, message thread.
    void deviceConnected (const juce::String& key) override;
    void deviceDisconnected (const juce::String& key) override;

    // MIDI input thread.
    void trackerMoved (const Tracker&) override;
    void markCountChanged (const Tracker&) override;
    void stateChanged (const Tracker&) override;

    // The troubleshooting panel's share: its selected tracker's raw samples and calibration
    // report (MIDI input thread), and, after every panel or focus change, whether raw data is on
    // display.
    void rawSampleReceived (const Tracker&, const float* xyz, std::uint8_t sensor) override;
    void gyroCalibrationDone (const Tracker&) override;
    void troubleshootingChanged();

    void timerCallback() override                   { updateTick(); }

    // A settings panel for the whole run: it hears every focus change and colour scheme, and
    // opens for its section of the main view (none for MainPanel::noSection).
    void addPanel (ConfigPanel::BasePanel& panel, int section);
    void setCurrentPanel (juce::Component* panel);

    WindowListener* const windowListener;
    Midi::MidiScanner scanner;
    Midi::UpgradeManager upgradeManager;
    Midi::TrackerConnection trackerConnection;
    const ColourScheme* colourScheme = &darkScheme;
    bool showUpgradePending = false;
    bool sectionsHiddenForUpgrade = false;
    bool startDisconnected = false;
    bool schemeChanged = true;
    AppSettings settings;
    MainPanel mainPanel;
    ConfigPanel::TrackerPanel trackerPanel; // first property listener: hears reports before this object
    ConfigPanel::BridgePanel bridgePanel;  // owns the OSC bridge
    ConfigPanel::InfoPanel infoPanel;
    ConfigPanel::UpgradePanel upgradePanel;
    ConfigPanel::TroubleshootingPanel troubleshootingPanel;
    ConfigPanel::AppPanel appPanel;         // last: it reports the stored choices to all above
    std::vector<ConfigPanel::BasePanel*> panels;
    std::array<juce::Component*, 5> sectionPanels {};
    juce::Component* currentPanel = nullptr;

    // The record of the troubleshooting panel's device, resolved whenever the selection or the
    // devices change, so that the MIDI input thread tells its samples by address.
    std::atomic<const Tracker*> troubleshootingTracker { nullptr };

    JUCE_DECLARE_NON_COPYABLE (MainComponent)
};
