#include "MainComponent.h"

#include "Appearance.h"

MainComponent::MainComponent (WindowListener* window, TrackerSession& s, DesktopOpener& opener)
    : windowListener (window),
      session (s),
      mainPanel (this),
      trackerPanel (s.getConnection()),
      bridgePanel (s.getOSCControl(), s.getPreferences(), opener),
      infoPanel (opener),
      upgradePanel (*this, s.getUpgradeOffer()),
      troubleshootingPanel (s.getConnection(), s.getUpgradeOffer()),
      appPanel (s.getPreferences()),
      appearance (s.getPreferences(), mainPanel, [this] { schemeChanged = true; startTimer (schemeUpdateDelayMs); }),
      feed (s, mainPanel, trackerPanel, troubleshootingPanel)
{
    // Every settings panel, in the order they hear of a new focus; adding one is one line here.
    addPanel (bridgePanel, MainPanel::oscBridgeSection);
    addPanel (trackerPanel, MainPanel::headTrackerSection);
    addPanel (appPanel, MainPanel::appSection);
    addPanel (infoPanel, MainPanel::versionInfoSection);
    addPanel (troubleshootingPanel, MainPanel::troubleshootingSection);
    addPanel (upgradePanel, MainPanel::noSection);

    setSize (mainPanel.getWidth(), mainPanel.getHeight());

    mainPanel.setTopLeftPosition (0, 0);
    mainPanel.setLookAndFeel (&getLookAndFeel());
    addAndMakeVisible (mainPanel);

    // The session's first scan comes from the message loop, after this.
    session.getScanner().addListener (this);

    startTimer (firstUpdateDelayMs);
}

MainComponent::~MainComponent()
{
    // MIDI callbacks reach the main view and the panels, which go before the session would
    // close its inputs: stop it first, waiting for a delivery in progress.
    session.stop();
    stopTimer();
    mainPanel.setLookAndFeel (nullptr);
}

//==============================================================================
void MainComponent::addPanel (ConfigPanel::BasePanel& panel, int section)
{
    panels.push_back (&panel);

    if (juce::isPositiveAndBelow (section, (int) sectionPanels.size()))
    {
        setSectionPanel (section, &panel);
    }
    else
    {
        panel.setLookAndFeel (&getLookAndFeel());
        addChildComponent (panel);
    }
}

void MainComponent::setSectionPanel (int section, juce::Component* panel)
{
    if (! juce::isPositiveAndBelow (section, (int) sectionPanels.size()))
        return;

    if (auto* old = sectionPanels[(size_t) section]; old != nullptr && old != panel)
        removeChildComponent (old);

    sectionPanels[(size_t) section] = panel;

    if (panel != nullptr)
    {
        panel->setLookAndFeel (&getLookAndFeel());
        addChildComponent (panel);
    }
}

juce::Component* MainComponent::getSectionPanel (int section) const noexcept
{
    return juce::isPositiveAndBelow (section, (int) sectionPanels.size()) ? sectionPanels[(size_t) section] : nullptr;
}

void MainComponent::showPanel (juce::Component* panel)
{
    // Whether there is a tray to hide into can change while the program runs; say it as it is
    // now.
    if (panel == &appPanel && windowListener != nullptr)
        appPanel.setCloseHidesToTray (windowListener->closeHidesToTray());

    setCurrentPanel (panel);

    // The user decides on an upgrade, or sees it through, before doing anything else.
    if (panel == &upgradePanel && ! sectionsHiddenForUpgrade)
    {
        mainPanel.setLocked (true);
        sectionsHiddenForUpgrade = true;
    }

    layout();
}

void MainComponent::setCurrentPanel (juce::Component* panel)
{
    currentPanel = panel;

    // Every child but the main view is a settings panel, whether a section opens it or not.
    for (auto* child : getChildren())
        if (child != &mainPanel)
            child->setVisible (child == panel);

    troubleshootingShownChanged();
}

void MainComponent::layout()
{
    const int viewHeight = mainPanel.getHeight();
    const int panelHeight = currentPanel != nullptr ? currentPanel->getHeight() : 0;
    const int newHeight = viewHeight + panelHeight;
    const int oldHeight = getHeight();

    // Panels open towards the middle of the display, so the window never grows off its edge.
    bool viewInUpperHalf = true;

    if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds()))
    {
        const auto area = display->totalArea;
        viewInUpperHalf = mainPanel.getScreenY() < area.getY() + area.getHeight() / 2;
    }

    if (viewInUpperHalf)
    {
        mainPanel.setTopLeftPosition (0, 0);

        if (currentPanel != nullptr)
            currentPanel->setTopLeftPosition (0, viewHeight);
    }
    else
    {
        if (currentPanel != nullptr)
            currentPanel->setTopLeftPosition (0, 0);

        mainPanel.setTopLeftPosition (0, panelHeight);

        // Keep the window's bottom edge where it is.
        if (auto* top = getTopLevelComponent(); top != this)
            top->setTopLeftPosition (top->getX(), top->getY() - (newHeight - oldHeight));
    }

    setSize (mainPanel.getWidth(), newHeight);
}

//==============================================================================
void MainComponent::updateTick()
{
    if (showUpgradePending)
    {
        showUpgradePending = false;
        upgradePanel.showOffer();
        showPanel (&upgradePanel);
    }

    if (schemeChanged)
    {
        const auto& scheme = getColourScheme();
        Appearance::applyToComponent (*this, scheme);
        mainPanel.setColourScheme (scheme);

        for (auto* panel : panels)
            panel->setColourScheme (scheme);

        schemeChanged = false;
    }

    repaint();
    stopTimer();
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (getColourScheme().controlBackground);
}

//==============================================================================
void MainComponent::sectionSelected (int section)
{
    if (juce::isPositiveAndBelow (section, (int) sectionPanels.size()))
        showPanel (sectionPanels[(size_t) section]);
    else
        showPanel (nullptr);
}

void MainComponent::zeroRequested (const juce::String& key)
{
    session.getConnection().zero (key);
}

void MainComponent::connectionToggled (const juce::String& key, bool connected)
{
    session.setTrackerConnected (key, connected);
}

void MainComponent::trackerFocused (const juce::String& key)
{
    const auto device = session.getConnection().describeDevice (key);
    const auto* tracker = session.getConnection().findTracker (key);

    for (auto* panel : panels)
        panel->deviceSelected (device ? &*device : nullptr, tracker);

    feed.troubleshootingChanged();
    startTimer (focusUpdateDelayMs);
}

void MainComponent::onScreenChanged (bool)
{
    troubleshootingShownChanged();
}

void MainComponent::deviceConnected (const juce::String& key)
{
    mainPanel.addTracker (session.getConnection(), key);

    // Decided once, here: the MIDI input thread then only reads the record's flag.
    if (auto* tracker = session.getConnection().findTracker (key))
        tracker->shown = mainPanel.getKeys().contains (key);

    feed.troubleshootingChanged();
    layout();
}

void MainComponent::deviceDisconnected (const juce::String& key)
{
    mainPanel.removeTracker (key);
    feed.troubleshootingChanged();
    layout();
}

//==============================================================================
// The offer is shown on the next tick rather than at once: the panel may be deciding in the
// middle of a scan.
void MainComponent::upgradeOffered()
{
    showUpgradePending = true;
    startTimer (offerUpdateDelayMs);
}

void MainComponent::upgradePanelDismissed()
{
    setCurrentPanel (nullptr);
    layout();

    if (sectionsHiddenForUpgrade)
    {
        mainPanel.setLocked (false);
        sectionsHiddenForUpgrade = false;
    }

    startTimer (dismissUpdateDelayMs);
}

//==============================================================================
// The raw graphs run, and the trackers send raw data, only while the panel is open in a window
// on screen.
void MainComponent::troubleshootingShownChanged()
{
    troubleshootingPanel.panelChanged (currentPanel == &troubleshootingPanel && mainPanel.isOnScreen());
    feed.troubleshootingChanged();
}
