#pragma once

#include <ui/Appearance.h>
#include <ui/DataSlider.h>

#include <midi/DeviceView.h>
#include <midi/TrackerConnection.h>

#include <functional>

namespace ConfigPanel
{
// The frame every settings panel shares: an optional title strip, colours from the current
// scheme, a top-down layout of standard controls, and one place where all control events
// arrive, each as the number of the control in its own list (labels, text buttons, toggles,
// combo boxes, sliders, in creation order). A panel creates its controls with the add helpers
// and reacts to the control hooks; it holds no logic beyond turning those into calls.
//
// Message thread only.
class BasePanel : public juce::Component,
                  public juce::MultiTimer,
                  private juce::Button::Listener,
                  private juce::ComboBox::Listener,
                  private DataSlider::Listener,
                  public Midi::TrackerConnection::PropertyListener
{
public:
    enum LabelStyle
    {
        Heading = 0,
        FieldName = 1,
        Body = 2,
        Accent = 3
    };

    static constexpr int width = 244;
    static constexpr int titleHeight = 21;

    // Where a panel's layout cursor starts: below the title strip, or at the top without one.
    static constexpr juce::Point<int> firstControlWithTitle { 4, 22 };
    static constexpr juce::Point<int> firstControlWithoutTitle { 4, 2 };

    // The timer that runs the deferred repaint; panels number their own timers from 1.
    static constexpr int repaintTimer = 0;
    static constexpr int repaintDelayMs = 16;

    // An empty title draws no title strip. The panel sets its own size once its controls are
    // laid out.
    explicit BasePanel (const juce::String& title);
    ~BasePanel() override;

    // The hooks the frame's event funnel calls. Toggle clicks report the state after the
    // click; a text button always reports false.
    virtual void controlButtonClicked (bool /*isTextButton*/, int /*index*/, bool /*toggleState*/) {}
    virtual void controlComboChanged (int /*index*/, int /*selectedItemIndex*/) {}
    virtual void controlSliderChanged (int /*index*/, int /*value*/, DataSlider&) {}

    // Where the desktop could not open something: says why, with the file's path or the address
    // as text that can be selected and copied. A window of its own by default; tests replace it.
    using UnopenedNotice = std::function<void (const juce::String& message, const juce::String& text)>;
    UnopenedNotice showUnopened = showUnopenedInWindow;
    static void showUnopenedInWindow (const juce::String& message, const juce::String& text);

    // The main view's focused tracker changed: what is known of its device and its record; either
    // may be null.
    virtual void deviceSelected (const Midi::DeviceView* /*device*/, const Tracker* /*tracker*/) {}

    // Enables or disables every button, toggle, combo box and slider; labels stay as they are.
    virtual void setControlsEnabled (bool enabled);
    bool areControlsEnabled() const noexcept            { return controlsEnabled; }

    // Takes the scheme's colours for the children and repaints on the next tick.
    void setColourScheme (const ColourScheme&);
    const ColourScheme& getColourScheme() const noexcept { return *colourScheme; }

    // Repaints the whole panel on the next 16 ms tick; many requests within one frame cost one
    // repaint.
    void scheduleRepaint();
    bool isRepaintPending() const noexcept              { return repaintPending; }

    // The timers' work; panels with timers of their own override this and pass timer 0 on.
    void timerCallback (int timerId) override;

    const juce::String& getTitle() const noexcept       { return title; }

    // The controls, by their number in their own list (null outside it).
    juce::Label* getLabel (int index) const noexcept            { return labels[index]; }
    juce::TextButton* getTextButton (int index) const noexcept  { return textButtons[index]; }
    juce::ToggleButton* getToggle (int index) const noexcept    { return toggles[index]; }
    juce::ComboBox* getComboBox (int index) const noexcept      { return comboBoxes[index]; }
    DataSlider* getSlider (int index) const noexcept            { return sliders[index]; }

    // A label's style, as the frame remembers it.
    static int styleOf (const juce::Label&);

    void paint (juce::Graphics&) override;

protected:
    // Layout helpers. Each places a new control relative to the layout cursor `at`, moves the
    // cursor down below it, shows the control and returns its number in its own list.
    int addLabel (juce::Point<int>& at, const juce::String& text, int style);
    int addTextButton (juce::Point<int>& at, const juce::String& text, int buttonWidth);

    // A radio group of 0 or more gives the toggle the radio look; 0 leaves keeping the group
    // exclusive to the panel, above 0 JUCE keeps it so. -1 makes a plain toggle.
    int addToggle (juce::Point<int>& at, const juce::String& text, int radioGroup);
    int addComboBox (juce::Point<int>& at, const juce::StringArray& items);
    int addSlider (juce::Point<int>& at, float displayScale, const juce::String& format);

    // Removes every control, for a panel that lays itself out anew.
    void removeControls();

    // Colours every child from the current scheme; panels call it once their controls exist.
    void applyColours();

    const ColourScheme* colourScheme = &darkScheme;

private:
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void dataSliderChanged (DataSlider&) override;

    // Declared first so that it outlives the toggles that use it.
    LookAndFeelRadio radioLookAndFeel;

    const juce::String title;
    bool controlsEnabled = true;
    juce::OwnedArray<juce::Label> labels;
    juce::OwnedArray<juce::TextButton> textButtons;
    juce::OwnedArray<juce::ToggleButton> toggles;
    juce::OwnedArray<juce::ComboBox> comboBoxes;
    juce::OwnedArray<DataSlider> sliders;
    bool repaintPending = false;

    JUCE_DECLARE_NON_COPYABLE (BasePanel)
};
}
