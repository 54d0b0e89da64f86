/*
 * Builds the controls of a settings panel and turns their events into numbered hook calls. The add
 * helpers append each control to the list of its kind; a callback later finds the control there
 * and passes its position on. Derived panels therefore depend on creation order: a control added
 * in the middle shifts the numbers of those after it in its list. Colours come from a scheme held
 * by pointer, and repaints are gathered by a timer.
 */
#include "BasePanel.h"

namespace ConfigPanel
{
namespace
{
// How one label style is drawn. The table below is indexed by style, so its rows must keep the
// order of LabelStyle.
struct LabelLook
{
    int height;
    float fontHeight;
    int fontStyle;
};

// By style: heading, field name, body text, accent.
constexpr LabelLook labelLooks[] = {
    { 28, 15.5f, juce::Font::bold },
    { 24, 14.5f, juce::Font::plain },
    { 24, 16.0f, juce::Font::plain },
    { 24, 16.0f, juce::Font::plain },
};

// Keeps a style usable as an index into labelLooks: 7 becomes 3 and -1 becomes 0.
int clampStyle (int style) noexcept
{
    return juce::jlimit ((int) BasePanel::Heading, (int) BasePanel::Accent, style);
}

// The control's number in its list, or -1.
template <typename Control, typename Base>
int indexIn (const juce::OwnedArray<Control>& list, const Base* control) noexcept
{
    // JUCE reports the control as a base class pointer, so each entry is converted to that base
    // before the addresses are compared.
    for (int i = 0; i < list.size(); ++i)
        if (static_cast<const Base*> (list.getUnchecked (i)) == control)
            return i;

    return -1;
}
}

BasePanel::BasePanel (const juce::String& panelTitle)
    : title (panelTitle)
{
}

BasePanel::~BasePanel() = default;

//==============================================================================
int BasePanel::addLabel (juce::Point<int>& at, const juce::String& text, int style)
{
    // Clamped before it is used as an index and stored as the name, so both agree.
    style = clampStyle (style);
    const auto& look = labelLooks[style];

    // The style travels with the label as its name, so re-colouring can find it.
    auto* label = labels.add (new juce::Label (juce::String (style), text));
    label->setFont (juce::Font (look.fontHeight, look.fontStyle));
    label->setBounds (at.x, at.y, width, look.height);
    addAndMakeVisible (label);

    // Three pixels separate a label from what follows: a heading moves the cursor by 31, the other
    // styles by 27.
    at.y += look.height + 3;
    return labels.size() - 1;
}

int BasePanel::addTextButton (juce::Point<int>& at, const juce::String& text, int buttonWidth)
{
    auto* button = textButtons.add (new juce::TextButton (text));
    button->setBounds (at.x + 28, at.y + 2, buttonWidth, 24);
    button->addListener (this);
    addAndMakeVisible (button);

    at.y += 32;
    return textButtons.size() - 1;
}

int BasePanel::addToggle (juce::Point<int>& at, const juce::String& text, int radioGroup)
{
    auto* toggle = toggles.add (new juce::ToggleButton (text));
    toggle->setBounds (at.x + 18, at.y, 228, 22);

    if (radioGroup >= 0)
    {
        // JUCE takes group 0 as no group at all, so such toggles get only the look and the panel
        // must untick the others itself.
        toggle->setRadioGroupId (radioGroup);
        toggle->setLookAndFeel (&radioLookAndFeel);
    }

    toggle->addListener (this);
    addAndMakeVisible (toggle);

    at.y += 26;
    return toggles.size() - 1;
}

int BasePanel::addComboBox (juce::Point<int>& at, const juce::StringArray& items)
{
    auto* box = comboBoxes.add (new juce::ComboBox());
    // The cursor's x cancels out of the right edge, which stays at 222: from x 4 the box starts at
    // 18 and is 204 wide.
    box->setBounds (at.x + 14, at.y, 208 - at.x, 24);
    box->setEditableText (false);
    // Item ids start at 1 because JUCE keeps 0 for no selection; the hooks pass item indexes,
    // which start at 0.
    box->addItemList (items, 1);
    box->addListener (this);
    addAndMakeVisible (box);

    at.y += 28;
    return comboBoxes.size() - 1;
}

int BasePanel::addSlider (juce::Point<int>& at, float displayScale, const juce::String& format)
{
    auto* slider = sliders.add (new DataSlider (displayScale, format));
    slider->setBounds (at.x + 18, at.y, 190 - at.x, 22);
    slider->addListener (this);
    addAndMakeVisible (slider);

    at.y += 26;
    return sliders.size() - 1;
}

void BasePanel::removeControls()
{
    // Clearing an OwnedArray deletes its controls, and a deleted component leaves its parent by
    // itself. Pointers from the getters are invalid afterwards, and numbering starts at 0 again.
    labels.clear();
    textButtons.clear();
    toggles.clear();
    comboBoxes.clear();
    sliders.clear();
}

int BasePanel::styleOf (const juce::Label& label)
{
    // A name that is not a number reads as 0, which is Heading.
    return clampStyle (label.getName().getIntValue());
}

//==============================================================================
void BasePanel::applyColours()
{
    const auto& scheme = *colourScheme;

    for (auto* label : labels)
        Appearance::recolourLabel (*label, styleOf (*label), scheme);

    for (auto* box : comboBoxes)
        Appearance::recolourComboBox (*box, scheme);

    for (auto* slider : sliders)
        Appearance::recolourSlider (*slider, scheme);

    // The radio toggles share this one look, so recolouring it serves them all without a loop.
    Appearance::recolourRadio (radioLookAndFeel, scheme);
}

void BasePanel::setColourScheme (const ColourScheme& scheme)
{
    // Only the address is kept, so the scheme must live as long as the panel uses it.
    colourScheme = &scheme;
    applyColours();
    scheduleRepaint();
}

void BasePanel::scheduleRepaint()
{
    // A request made while one is pending does not restart the timer; otherwise a steady stream of
    // requests could put the repaint off for good.
    if (! repaintPending)
    {
        repaintPending = true;
        startTimer (repaintTimer, repaintDelayMs);
    }
}

void BasePanel::timerCallback (int timerId)
{
    if (timerId == repaintTimer)
    {
        repaint();
        // JUCE timers repeat until stopped, so this makes it a single shot; clearing the flag lets
        // the next request start it again.
        stopTimer (repaintTimer);
        repaintPending = false;
    }
}

void BasePanel::setControlsEnabled (bool enabled)
{
    controlsEnabled = enabled;

    for (auto* b : textButtons)  b->setEnabled (enabled);
    for (auto* t : toggles)      t->setEnabled (enabled);
    for (auto* c : comboBoxes)   c->setEnabled (enabled);
    for (auto* s : sliders)      s->setEnabled (enabled);
}

//==============================================================================
void BasePanel::buttonClicked (juce::Button* button)
{
    // Text buttons and toggles share this callback, so both lists are searched; a button found in
    // neither is ignored.
    if (const int i = indexIn (textButtons, button); i >= 0)
        controlButtonClicked (true, i, false);
    else if (const int t = indexIn (toggles, button); t >= 0)
        controlButtonClicked (false, t, button->getToggleState());
}

void BasePanel::comboBoxChanged (juce::ComboBox* box)
{
    if (const int i = indexIn (comboBoxes, box); i >= 0)
        controlComboChanged (i, box->getSelectedItemIndex());
}

void BasePanel::dataSliderChanged (DataSlider& slider)
{
    if (const int i = indexIn (sliders, &slider); i >= 0)
        controlSliderChanged (i, slider.getValue(), slider);
}

//==============================================================================
void BasePanel::paint (juce::Graphics& g)
{
    if (title.isEmpty())
        return;

    g.setColour (colourScheme->controlHighlight);
    g.fillRect (0, 2, width, titleHeight);

    g.setColour (colourScheme->titleText);
    g.setFont (juce::Font (16.0f));
    g.drawText (title, juce::Rectangle<int> (8, 4, 200, 200), juce::Justification::topLeft, true);
}
//==============================================================================
void BasePanel::showUnopenedInWindow (const juce::String& message, const juce::String& text)
{
    // Deleted when dismissed; the text sits in a read-only editor so it can be copied.
    auto* window = new juce::AlertWindow ("Vantorel", message, juce::MessageBoxIconType::InfoIcon);
    window->addTextEditor ("text", text);
    if (auto* editor = window->getTextEditor ("text"))
    {
        editor->setReadOnly (true);
        // Selected from the start, so the copy shortcut can take the whole text at once.
        editor->selectAll();
    }
    window->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->enterModalState (true, nullptr, true);
}
}
