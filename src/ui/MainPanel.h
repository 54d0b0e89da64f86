#pragma once

#include "ButtonArray.h"
#include "HeadDrawing.h"
#include "SpriteSheet.h"

#include <midi/DeviceView.h>

#include <atomic>
#include <optional>
#include <vector>

struct Tracker;

namespace Midi
{
class TrackerConnection;
}

// The permanent upper part of the window: a title strip with a one-line status text, four
// section buttons that open the settings panels, and one tile per listed tracker with its live
// head and a connect/disconnect button. A click on a head focuses its tracker, a double-click
// zeroes it.
//
// Message thread, except requestRepaint(), which the orientation path calls on the MIDI input
// thread.
class MainPanel : public juce::Component,
                  private juce::Timer,
                  private juce::AsyncUpdater,
                  private ButtonArray::Listener
{
public:
    enum Section
    {
        noSection = -1,
        oscBridgeSection = 0,
        headTrackerSection = 1,
        appSection = 2,
        versionInfoSection = 3,
        troubleshootingSection = 4
    };

    // All called on the message thread.
    struct Listener
    {
        virtual ~Listener() = default;

        // Open the panel of this section, or close the open one for noSection.
        virtual void sectionSelected (int /*section*/) {}

        // Zero the tracker with this key.
        virtual void zeroRequested (const juce::String& /*key*/) {}

        // The user asks to open (true) or close (false) this tracker's ports, which the
        // listener does; the button then shows how they are.
        virtual void connectionToggled (const juce::String& /*key*/, bool /*connected*/) {}

        // The focused tracker changed; an empty key for none.
        virtual void trackerFocused (const juce::String& /*key*/) {}

        // The view came on screen (true) or went off it with its window (false).
        virtual void onScreenChanged (bool /*onScreen*/) {}
    };

    static constexpr int numSlots = 9;
    static constexpr int panelWidth = 236;
    static constexpr int repaintIntervalMs = 16;

    // Item indices in the button array.
    static constexpr int firstConnectItem = 4;
    static constexpr int firstTileItem = firstConnectItem + numSlots;

    explicit MainPanel (Listener* listener);
    ~MainPanel() override;

    // Lists the device under its key, in key order; nothing when the key is already listed.
    // The tracker record and the connection must stay alive until removeTracker(key).
    void addTracker (Midi::TrackerConnection&, const juce::String& key);
    void removeTracker (const juce::String& key);

    void setPlanView (bool on);
    bool isPlanView() const noexcept                    { return wireframe.isPlanView(); }
    void setColourScheme (const ColourScheme&);

    // While the firmware upgrade panel is shown: heads become plain rings, the buttons are
    // hidden and nothing reacts to the mouse.
    void setLocked (bool on);
    bool isLocked() const noexcept                      { return locked; }

    // A new sample for a listed tracker: repaint on the next tick. Any thread; the owner stops
    // the samples before it destroys the view. While the tick is stopped, the first request
    // posts one restart to the message thread; a view off screen ignores them all.
    void requestRepaint();

    // What the 16 ms timer runs: the pending repaint, then the pending focus check. A tick that
    // finds neither stops the timer.
    void timerTick();
    bool isRepaintPending() const noexcept              { return repaintPending.load(); }
    bool isFocusCheckPending() const noexcept           { return focusCheckPending; }
    bool isTicking() const noexcept                     { return isTimerRunning(); }

    // What the posted restart runs on the message thread (tests call it in place of the loop).
    void handlePendingRestart()                         { handleUpdateNowIfNeeded(); }
    bool isRestartPosted() const noexcept               { return isUpdatePending(); }

    // Whether the view can be seen: false while its window is hidden or minimised. Off screen
    // it repaints nothing and its tick runs only for a focus check; back on screen it repaints
    // at once. Kept up to date from the window's state, and told to the listener; a view in no
    // window counts as on screen.
    void setOnScreen (bool on);
    bool isOnScreen() const noexcept                    { return onScreen; }

    // How many repaints the view has asked for, for tests and diagnostics.
    int getRepaintCount() const noexcept                { return repaintCount; }

    juce::String statusText() const;

    // A short note shown where the first tracker would appear, while none is listed (why none
    // can be: no MIDI system, say). Empty for none. It is wrapped to the width beside the
    // section buttons, and the view grows where it needs more lines than a tile's height.
    void setNotice (const juce::String& text);

    // The note as it is drawn, whole (empty while none is shown).
    const juce::GlyphArrangement& getNoticeGlyphs() const noexcept     { return noticeGlyphs; }

    // Whether no profile is chosen, so that nothing goes out as OSC: said in the same place
    // while no other notice is shown.
    void setOscOff (bool off);
    bool isOscOff() const noexcept                      { return oscOff; }
    static constexpr const char* oscOffNotice = "OSC is off: choose a profile in OSC bridge settings.";

    void refreshButtonStates();
    void updateLayout();
    void ensureFocus();

    // Cuts the icons out of the sprite sheet, in the cell size the main display's DPI asks for.
    void loadIcons();
    void loadIcons (SpriteSheet::CellSize);

    const juce::String& getFocusedKey() const noexcept  { return focusedKey; }
    int getOpenSection() const noexcept                 { return openSection; }
    const juce::StringArray& getKeys() const noexcept   { return keys; }
    ButtonArray& getButtons() noexcept                  { return buttons; }

    void paint (juce::Graphics&) override;
    void resized() override;
    using juce::Component::modifierKeysChanged;     // beside the button array's callback below

private:
    void timerCallback() override                       { timerTick(); }
    void handleAsyncUpdate() override;

    // Follows the window's visibility and minimisation into setOnScreen().
    struct ScreenWatcher : juce::ComponentMovementWatcher
    {
        explicit ScreenWatcher (MainPanel& p) : juce::ComponentMovementWatcher (&p), panel (p) {}
        void componentMovedOrResized (bool, bool) override  {}
        void componentPeerChanged() override                { panel.followWindow(); }
        void componentVisibilityChanged() override          { panel.followWindow(); }
        MainPanel& panel;
    };
    void followWindow();

    void hoverChanged (int index) override;
    void itemClicked (int index) override;
    void itemDoubleClicked (int index) override;
    void modifierKeysChanged (bool ctrl, bool shift) override;

    void scheduleRepaint();
    void scheduleFocusCheck();
    void startTicking();
    void stopTicking();
    void repaintNow();

    // Lays out the note shown while no tracker is listed, and fits the view's height to the
    // tiles and to it.
    void layOutNotice();
    void fitHeight();

    // Whether listed device j has its ports open (false for an index outside the list).
    bool isConnected (int j) const noexcept;
    void clickSection (int index);
    void clickConnect (int index, int j);

    Listener* const listener;
    const ColourScheme* colourScheme = &darkScheme;
    int hoveredButton = -1;
    int openSection = noSection;
    std::atomic<bool> repaintPending { false };
    std::atomic<bool> ticking { false };
    bool focusCheckPending = false;
    bool onScreen = true;
    int repaintCount = 0;
    HeadWireframe wireframe;
    ButtonArray buttons;
    bool ctrlShown = false, ctrlShiftLatch = false, keysReleased = false;
    bool locked = false;
    juce::String focusedKey;
    // What the connection said of each listed device, told again after its ports are toggled.
    Midi::TrackerConnection* connection = nullptr;
    std::vector<std::optional<Midi::DeviceView>> devices;
    juce::Array<Tracker*> trackers;
    juce::StringArray keys;
    juce::String notice;
    bool oscOff = false;
    juce::GlyphArrangement noticeGlyphs;
    const juce::StringArray sectionTexts { "OSC bridge settings", "Head tracker settings", "App settings",
                                           "Version info", "Troubleshooting" };
    ScreenWatcher screenWatcher { *this };

    JUCE_DECLARE_NON_COPYABLE (MainPanel)
};
