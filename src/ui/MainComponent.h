#pragma once

#include "ColourScheme.h"
#include "MainPanel.h"

#include <midi/MidiScanner.h>
#include <midi/TrackerConnection.h>
#include <osc/OSCBridgeLink.h>
#include <settings/AppSettings.h>
#include <upgrade/UpgradeManager.h>

#include <array>
#include <mutex>

// The main window's interface towards its content.
struct WindowListener
{
    virtual ~WindowListener() = default;

    // The close button quits (true) or only hides the window (false).
    virtual void setQuitOnClose (bool quit) = 0;
};

// The content of the main window. It owns every long-lived object of the program, wires them to
// each other, lays out the main view and the open settings panel, and runs deferred work from
// one update timer.
//
// Message thread, except the orientation and property callbacks, which arrive on the MIDI input
// thread.
class MainComponent : public juce::Component,
                      private MainPanel::Listener,
                      private Midi::MidiScanner::Listener,
                      private Midi::TrackerConnection::OrientationListener,
                      private Midi::TrackerConnection::PropertyListener,
                      private juce::Timer
{
public:
    // With ports given (which must outlive this object) the scanner uses them instead of the
    // system's MIDI ports.
    explicit MainComponent (WindowListener* window, Midi::MidiPorts* ports = nullptr);
    ~MainComponent() override;

    static constexpr int scanIntervalMs = 400;
    static constexpr int firstUpdateDelayMs = 60;
    static constexpr int focusUpdateDelayMs = 16;

    // The settings panel shown for a section of the main view, or null while that section has
    // no panel. Filled in as the panels are added; section numbers as in MainPanel::Section.
    void setSectionPanel (int section, juce::Component* panel);

    // Opens a settings panel (null closes the open one) and lays out again.
    void showPanel (juce::Component* panel);
    juce::Component* getCurrentPanel() const noexcept     { return currentPanel; }

    // Places the main view and the open panel and sizes this component (the window follows).
    void layout();

    // What the update timer runs: the pending colour scheme, then one repaint; it stops the
    // timer.
    void updateTick();

    const ColourScheme& getColourScheme() const noexcept  { return *colourScheme; }

    Midi::MidiScanner& getScanner() noexcept                  { return scanner; }
    Midi::TrackerConnection& getTrackerConnection() noexcept  { return trackerConnection; }
    MainPanel& getMainPanel() noexcept                        { return mainPanel; }

    void paint (juce::Graphics&) override;

private:
    // MainPanel::Listener, message thread.
    void sectionSelected (int section) override;
    void zeroRequested (const juce::String& key) override;
    void connectionToggled (const juce::String& key, bool connected) override;
    void trackerFocused (const juce::String& key) override;

    // Midi::MidiScanner::Listener, message thread.
    void deviceConnected (const juce::String& key) override;
    void deviceDisconnected (const juce::String& key) override;

    // MIDI input thread.
    void orientationChanged (const juce::String& name, const float* matrix) override;
    void markCountChanged (const Tracker&) override;

    void timerCallback() override                   { updateTick(); }

    // The choices stored in the settings file that take effect at start.
    void applyStoredSettings();
    void setCurrentPanel (juce::Component* panel);
    void updateListedKeys();

    WindowListener* const windowListener;
    Midi::MidiScanner scanner;
    Midi::UpgradeManager upgradeManager;
    Midi::TrackerConnection trackerConnection;
    const ColourScheme* colourScheme = &darkScheme;
    bool startDisconnected = false;
    bool schemeChanged = true;
    AppSettings settings;
    MainPanel mainPanel;
    OSCBridgeLink bridge;
    std::array<juce::Component*, 5> sectionPanels {};
    juce::Component* currentPanel = nullptr;

    // The keys the main view lists, for the MIDI input thread to look up; the message thread
    // replaces it under the lock when a tracker comes or goes.
    std::mutex listedKeysLock;
    juce::StringArray listedKeys;

    JUCE_DECLARE_NON_COPYABLE (MainComponent)
};
