#include "MainPanel.h"

#include <midi/TrackerConnection.h>

namespace
{
constexpr int numSectionButtons = 4;
constexpr int troubleshootingButton = 2;
constexpr int connectGroup = 1;
constexpr int tileGroup = 2;
constexpr int titleHeight = 22;

int slotRow (int j) noexcept    { return ((j + 1) / 2) * 96; }

int heightFor (int numTrackers) noexcept
{
    return (numTrackers / 2) * 96 + 126;
}

// Where the note goes while no tracker is listed: right of the section buttons, below the
// title strip, in the height of an empty view.
const juce::Rectangle<float> noticeArea { 120.0f, 28.0f, (float) MainPanel::panelWidth - 124.0f, (float) heightFor (0) - 32.0f };
}

MainPanel::MainPanel (Listener* l)
    : listener (l)
{
    buttons.addItem ({ 6, 30, 52, 40 }, ButtonKind::Normal, 0, 0);
    buttons.addItem ({ 64, 30, 52, 40 }, ButtonKind::Normal, 0, 1);
    buttons.addItem ({ 6, 76, 52, 40 }, ButtonKind::Normal, 0, 2);
    buttons.addItem ({ 64, 76, 52, 40 }, ButtonKind::Normal, 0, 3);

    for (int j = 0; j < numSlots; ++j)
        buttons.addItem ({ (j % 2 != 0) ? 100 : 204, slotRow (j) + 28, 30, 30 }, ButtonKind::AlwaysLit, connectGroup, j);

    for (int j = 0; j < numSlots; ++j)
        buttons.addItem ({ (j % 2 != 0) ? 15 : 119, slotRow (j) + 29, 90, 90 }, ButtonKind::HotZone, tileGroup, j);

    buttons.setListener (this);
    buttons.setColourScheme (*colourScheme);
    loadIcons();
    addAndMakeVisible (buttons);
    updateLayout();
}

MainPanel::~MainPanel()
{
    stopTimer();
}

//==============================================================================
void MainPanel::addTracker (Midi::TrackerConnection& trackerConnection, const juce::String& key)
{
    int index = 0;
    while (index < keys.size() && keys[index].compare (key) < 0)
        ++index;

    if (index < keys.size() && keys[index] == key)
        return;

    connection = &trackerConnection;
    devices.insert (devices.begin() + index, connection->describeDevice (key));
    trackers.insert (index, connection->findTracker (key));
    keys.insert (index, key);
    updateLayout();
}

void MainPanel::removeTracker (const juce::String& key)
{
    const int index = keys.indexOf (key);
    if (index >= 0)
    {
        devices.erase (devices.begin() + index);
        trackers.remove (index);
        keys.remove (index);
    }
    updateLayout();
}

void MainPanel::setPlanView (bool on)
{
    wireframe.setPlanView (on);
    scheduleRepaint();
}

void MainPanel::layOutNotice()
{
    noticeGlyphs.clear();

    const auto text = notice.isNotEmpty() ? notice : oscOff ? juce::String (oscOffNotice) : juce::String();
    if (text.isNotEmpty())
    {
        // Wrapped at spaces (a word longer than a line is broken), never cut short.
        noticeGlyphs.addJustifiedText (juce::Font (13.0f, juce::Font::plain), text, noticeArea.getX(), 0.0f,
                                       noticeArea.getWidth(), juce::Justification::horizontallyCentred);

        // Centred in the area, or from its top where it needs more height.
        const auto bounds = noticeGlyphs.getBoundingBox (0, -1, true);
        const float top = juce::jmax (noticeArea.getY(), noticeArea.getCentreY() - bounds.getHeight() / 2.0f);
        noticeGlyphs.moveRangeOfGlyphs (0, -1, 0.0f, top - bounds.getY());
    }

    fitHeight();
    scheduleRepaint();
}

void MainPanel::fitHeight()
{
    int h = heightFor ((int) devices.size());
    if (keys.isEmpty() && noticeGlyphs.getNumGlyphs() > 0)
        h = juce::jmax (h, (int) std::ceil (noticeGlyphs.getBoundingBox (0, -1, true).getBottom()) + 4);

    if (h != getHeight())
        setSize (panelWidth, h);
}

void MainPanel::setColourScheme (const ColourScheme& scheme)
{
    colourScheme = &scheme;
    buttons.setColourScheme (scheme);
    loadIcons();
    scheduleRepaint();
}

void MainPanel::setLocked (bool on)
{
    if (on == locked)
        return;

    // The hidden buttons hear no more of the mouse, so let go of the hover and the keys now.
    // The panel that takes over replaces whichever section was open.
    if (on)
    {
        buttons.pointerExited();
        openSection = noSection;
    }

    locked = on;
    buttons.setVisible (! on);
    refreshButtonStates();
    scheduleRepaint();
}

//==============================================================================
[[gnu::hot]] void MainPanel::requestRepaint()
{
    // One atomic step per sample while a repaint is pending or the view is off screen, which
    // holds the flag raised. Only the sample that raises it while the tick is stopped posts a
    // restart: the MIDI input thread never touches the timers, nor their lock.
    if (! repaintPending.exchange (true) && ! ticking.exchange (true))
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
            startTimer (repaintIntervalMs);
        else
            triggerAsyncUpdate();
    }
}

void MainPanel::handleAsyncUpdate()
{
    if (ticking.load())
        startTimer (repaintIntervalMs);
}

void MainPanel::startTicking()
{
    if (! ticking.exchange (true))
        startTimer (repaintIntervalMs);
}

void MainPanel::stopTicking()
{
    stopTimer();
    ticking.store (false);

    // A sample that came since the tick looked found the timer still running and posted
    // nothing; it is seen here.
    if (onScreen && repaintPending.load())
        startTicking();
}

void MainPanel::scheduleRepaint()
{
    requestRepaint();
}

void MainPanel::scheduleFocusCheck()
{
    if (! focusCheckPending)
    {
        focusCheckPending = true;
        startTicking();
    }
}

void MainPanel::timerTick()
{
    // Repaints happen at most once per tick; a tick with nothing to do is the last.
    bool worked = false;

    if (onScreen && repaintPending.exchange (false))
    {
        repaintNow();
        worked = true;
    }

    if (focusCheckPending)
    {
        focusCheckPending = false;
        ensureFocus();
        worked = true;
    }

    if (! worked)
        stopTicking();
}

void MainPanel::repaintNow()
{
    ++repaintCount;
    repaint();
}

void MainPanel::setOnScreen (bool on)
{
    if (on == onScreen)
        return;

    onScreen = on;

    if (on)
    {
        // Whatever came meanwhile is in the records already.
        repaintPending.store (false);
        repaintNow();
    }
    else
    {
        // Raised, the flag makes every sample's request a single failed exchange.
        repaintPending.store (true);

        if (! focusCheckPending)
        {
            stopTimer();
            ticking.store (false);
        }
    }

    if (listener != nullptr)
        listener->onScreenChanged (on);
}

void MainPanel::followWindow()
{
    // A hidden window may have left the desktop, so a view without a peer is off screen when it
    // is in a window, and on screen only when it is in none.
    setOnScreen (isShowing() || dynamic_cast<const juce::TopLevelWindow*> (getTopLevelComponent()) == nullptr);
}

//==============================================================================
bool MainPanel::isConnected (int j) const noexcept
{
    return juce::isPositiveAndBelow (j, (int) devices.size()) && devices[(size_t) j].has_value() && devices[(size_t) j]->connected;
}

void MainPanel::setNotice (const juce::String& text)
{
    notice = text;
    layOutNotice();
}

void MainPanel::setOscOff (bool off)
{
    if (off == oscOff)
        return;

    oscOff = off;
    layOutNotice();
}

juce::String MainPanel::statusText() const
{
    const auto* item = buttons.getItem (hoveredButton);
    if (item == nullptr || item->lit)
        return {};

    if (item->groupTag == tileGroup)
    {
        const int j = item->itemTag;
        if (! juce::isPositiveAndBelow (j, (int) devices.size()) || ! devices[(size_t) j].has_value())
            return {};
        if (! isConnected (j))
            return "Head tracker is disconnected";
        if (devices[(size_t) j]->isBootloader)
            return "Running the bootloader";
        return keys.size() < 2 ? "Double-click to zero" : "Focus; Double-click to zero";
    }

    if (item->groupTag == connectGroup)
        return item->useAlternate ? "Connects to head tracker" : "Disconnects from head tracker";

    if (hoveredButton == troubleshootingButton && item->useAlternate)
        return sectionTexts[troubleshootingSection];

    return sectionTexts[hoveredButton];
}

//==============================================================================
void MainPanel::hoverChanged (int index)
{
    if (locked && index >= 0)
        return;

    hoveredButton = index;
    scheduleRepaint();
}

void MainPanel::itemClicked (int index)
{
    if (locked)
        return;

    if (const auto* item = buttons.getItem (index))
    {
        const int j = item->itemTag;

        if (index < numSectionButtons)
        {
            clickSection (index);
        }
        else if (item->groupTag == connectGroup)
        {
            // A key the scanner did not know has no ports to toggle.
            if (j >= (int) devices.size() || ! devices[(size_t) j].has_value())
                return;
            clickConnect (index, j);
        }
        else if (item->groupTag == tileGroup)
        {
            if (j >= (int) devices.size())
                return;

            // A disconnected tracker cannot take the focus.
            if (isConnected (j))
            {
                focusedKey = keys[j];
                if (listener != nullptr)
                    listener->trackerFocused (focusedKey);
            }
        }
    }

    refreshButtonStates();
    scheduleRepaint();
}

void MainPanel::clickSection (int index)
{
    int section = index;
    if (index == troubleshootingButton && buttons.getItem (index)->useAlternate)
        section = troubleshootingSection;

    // A second click on the open section's button closes its panel.
    if (openSection >= 0 && openSection == section)
        section = noSection;

    openSection = section;
    if (listener != nullptr)
        listener->sectionSelected (section);
    hoveredButton = index;
}

void MainPanel::clickConnect (int index, int j)
{
    if (listener != nullptr)
        listener->connectionToggled (keys[j], ! isConnected (j));

    if (connection != nullptr)
        if (auto now = connection->describeDevice (keys[j]))
            devices[(size_t) j] = std::move (now);

    // Opening can fail: the button shows what came of it.
    buttons.setUseAlternate (index, ! isConnected (j));
    scheduleFocusCheck();
}

void MainPanel::itemDoubleClicked (int index)
{
    if (locked)
        return;

    // Zeroing does not need the focus: a disconnected tracker's head can be zeroed too.
    const auto* item = buttons.getItem (index);
    if (item != nullptr && item->groupTag == tileGroup && item->itemTag < keys.size() && listener != nullptr)
        listener->zeroRequested (keys[item->itemTag]);
}

void MainPanel::modifierKeysChanged (bool ctrl, bool shift)
{
    if (locked)
        return;

    // Ctrl shows the troubleshooting button while held; Ctrl+Shift keeps it shown after both
    // keys are up, until either key changes again.
    if (ctrl)
    {
        if (shift)
        {
            ctrlShiftLatch = true;
            keysReleased = false;
        }
        ctrlShown = true;
    }
    else
    {
        ctrlShown = ctrlShiftLatch;
    }

    if (keysReleased && ! shift)
        ctrlShiftLatch = false;

    if (! ctrl && ! shift)
        keysReleased = true;

    refreshButtonStates();
}

//==============================================================================
void MainPanel::refreshButtonStates()
{
    const bool alternate = ctrlShown || ctrlShiftLatch;
    buttons.setUseAlternate (troubleshootingButton, alternate);

    buttons.setLit (oscBridgeSection, openSection == oscBridgeSection);
    buttons.setLit (headTrackerSection, openSection == headTrackerSection);
    buttons.setLit (versionInfoSection, openSection == versionInfoSection);
    buttons.setLit (troubleshootingButton, openSection == (alternate ? troubleshootingSection : appSection));
    scheduleRepaint();
}

void MainPanel::updateLayout()
{
    const int n = keys.size();

    for (int j = 0; j < numSlots; ++j)
    {
        buttons.setKind (firstConnectItem + j, j < n ? ButtonKind::AlwaysLit : ButtonKind::Inactive);
        buttons.setUseAlternate (firstConnectItem + j, j < n && ! isConnected (j));
    }

    for (int j = 0; j < numSlots; ++j)
        buttons.setKind (firstTileItem + j, j < n ? ButtonKind::HotZone : ButtonKind::Inactive);

    scheduleFocusCheck();
    fitHeight();
}

void MainPanel::ensureFocus()
{
    const auto old = focusedKey;

    const int index = keys.indexOf (focusedKey);
    if (index < 0 || ! isConnected (index))
        focusedKey = {};

    if (focusedKey.isEmpty())
    {
        for (int j = 0; j < keys.size(); ++j)
        {
            if (isConnected (j))
            {
                focusedKey = keys[j];
                break;
            }
        }
    }

    if (focusedKey != old && listener != nullptr)
        listener->trackerFocused (focusedKey);
}

//==============================================================================
void MainPanel::loadIcons()
{
    double dpi = 96.0;
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        dpi = display->dpi;

    loadIcons (SpriteSheet::sizeForDpi (dpi));
}

void MainPanel::loadIcons (SpriteSheet::CellSize size)
{
    using namespace SpriteSheet;

    const auto sheet = load();
    const bool dark = colourScheme->isDark;
    const auto icon = [&] (juce::Rectangle<int> area) { return subImage (sheet, area); };

    buttons.getItem (oscBridgeSection)->normalImage = icon (cell (size, dark, bridgeSettingsColumn));
    buttons.getItem (headTrackerSection)->normalImage = icon (cell (size, dark, trackerSettingsColumn));
    buttons.getItem (appSection)->normalImage = icon (cell (size, dark, appSettingsColumn));
    buttons.getItem (versionInfoSection)->normalImage = icon (cell (size, dark, versionInfoColumn));
    buttons.getItem (troubleshootingButton)->alternateImage = icon (cell (size, dark, troubleshootingColumn));

    const auto disconnectIcon = icon (disconnectCell (size, dark));
    const auto connectIcon = icon (connectCell (size, dark));
    for (int j = 0; j < numSlots; ++j)
    {
        auto* item = buttons.getItem (firstConnectItem + j);
        item->normalImage = disconnectIcon;
        item->alternateImage = connectIcon;
    }

    buttons.scheduleRepaint();
}

//==============================================================================
void MainPanel::resized()
{
    buttons.setBounds (getLocalBounds());
}

void MainPanel::paint (juce::Graphics& g)
{
    const auto& scheme = *colourScheme;
    const bool captions = keys.size() > 1;

    for (int i = 0; i < keys.size(); ++i)
    {
        HeadWireframe::Slot slot;
        slot.tracker = trackers[i];
        slot.connected = isConnected (i);
        slot.isBootloader = i < (int) devices.size() && devices[(size_t) i].has_value() && devices[(size_t) i]->isBootloader;
        slot.caption = captions ? keys[i] : juce::String();
        slot.focused = keys[i] == focusedKey;
        slot.locked = locked;
        wireframe.drawSlot (g, i, scheme, slot);
    }

    if (keys.isEmpty())
    {
        g.setColour (scheme.bodyText);
        noticeGlyphs.draw (g);
    }

    g.setColour (scheme.controlHighlight);
    g.fillRect (0, 0, getWidth(), titleHeight);

    g.setColour (scheme.titleText);
    g.setFont (juce::Font (15.0f, juce::Font::plain));
    g.drawText (statusText(), juce::Rectangle<int> (6, 4, 200, 200), juce::Justification::topLeft, true);
}
