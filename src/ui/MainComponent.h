#pragma once

#include "ColourScheme.h"
#include "MainPanel.h"
#include "SessionFeed.h"
#include "WindowAppearance.h"
#include "panels/AppPanel.h"
#include "panels/BridgePanel.h"
#include "panels/InfoPanel.h"
#include "panels/TrackerPanel.h"
#include "panels/TroubleshootingPanel.h"
#include "panels/UpgradePanel.h"

#include <platform/DesktopOpener.h>
#include <session/TrackerSession.h>

#include <array>
#include <vector>

// The main window's interface towards its content.
struct WindowListener
{
    virtual ~WindowListener() = default;

    // Whether a close button that does not quit hides the window into the tray icon (true), or,
    // on a desktop without a tray, minimises it to the taskbar (false).
    virtual bool closeHidesToTray() const           { return true; }
};

// The content of the main window: the main view and the settings panels over a tracker
// session, which it is handed. It gives each panel the parts of the session it shows, lays out
// the main view and the open settings panel (the upgrade offer takes the window over), and runs
// deferred work from one update timer. What the stored choices do is the session's
// (PreferenceRules) and, for the look of the window, WindowAppearance's; what the session
// reports between layouts reaches the view and the panels through SessionFeed.
//
// Message thread.
class MainComponent : public juce::Component,
                      private Midi::MidiScanner::Listener,
                      private MainPanel::Listener,
                      private ConfigPanel::UpgradePanel::Listener,
                      private juce::Timer
{
public:
    // The session must be started and outlive this object; it is stopped when this object goes,
    // since the main view and the panels hear its MIDI callbacks. The panels hand pages and
    // files to `opener`.
    MainComponent (WindowListener* window, TrackerSession& session,
                   DesktopOpener& opener = DesktopOpener::forThisSystem());
    ~MainComponent() override;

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

    const ColourScheme& getColourScheme() const noexcept  { return appearance.getColourScheme(); }

    TrackerSession& getSession() noexcept                     { return session; }
    Midi::MidiScanner& getScanner() noexcept                  { return session.getScanner(); }
    Midi::TrackerConnection& getTrackerConnection() noexcept  { return session.getConnection(); }
    Midi::UpgradeManager& getUpgradeManager() noexcept        { return session.getUpgradeManager(); }
    ConfigPanel::UpgradePanel& getUpgradePanel() noexcept     { return upgradePanel; }
    MainPanel& getMainPanel() noexcept                        { return mainPanel; }
    const std::vector<ConfigPanel::BasePanel*>& getPanels() const noexcept  { return panels; }

    void paint (juce::Graphics&) override;

private:
    // ConfigPanel::UpgradePanel::Listener.
    void upgradeOffered() override;
    void upgradePanelDismissed() override;

    // MainPanel::Listener, message thread.
    void sectionSelected (int section) override;
    void zeroRequested (const juce::String& key) override;
    void connectionToggled (const juce::String& key, bool connected) override;
    void trackerFocused (const juce::String& key) override;
    void onScreenChanged (bool onScreen) override;

    // Midi::MidiScanner::Listener, message thread.
    void deviceConnected (const juce::String& key) override;
    void deviceDisconnected (const juce::String& key) override;

    // After every panel or focus change: whether the troubleshooting panel is on display.
    void troubleshootingShownChanged();

    void timerCallback() override                   { updateTick(); }

    // A settings panel for the whole run: it hears every focus change and colour scheme, and
    // opens for its section of the main view (none for MainPanel::noSection).
    void addPanel (ConfigPanel::BasePanel& panel, int section);
    void setCurrentPanel (juce::Component* panel);

    WindowListener* const windowListener;
    TrackerSession& session;
    bool showUpgradePending = false;
    bool sectionsHiddenForUpgrade = false;
    bool schemeChanged = true;
    MainPanel mainPanel;
    ConfigPanel::TrackerPanel trackerPanel; // first property listener: hears reports before this object
    ConfigPanel::BridgePanel bridgePanel;
    ConfigPanel::InfoPanel infoPanel;
    ConfigPanel::UpgradePanel upgradePanel;
    ConfigPanel::TroubleshootingPanel troubleshootingPanel;
    ConfigPanel::AppPanel appPanel;
    WindowAppearance appearance;
    SessionFeed feed;       // after the tracker panel, which hears reports first
    std::vector<ConfigPanel::BasePanel*> panels;
    std::array<juce::Component*, 5> sectionPanels {};
    juce::Component* currentPanel = nullptr;

    JUCE_DECLARE_NON_COPYABLE (MainComponent)
};
