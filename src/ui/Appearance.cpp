/*
 * Carries a colour scheme to the widgets by two routes. Some colours go into a look-and-feel's
 * table, which applyToComponent fills before it tells the component tree to look them up again.
 * Others are set on a label, combo box or slider itself and have to be set again for each new
 * scheme. Radio buttons take the table route, and the tick box reads its colours back while
 * drawing.
 */
#include "Appearance.h"

#include "DataSlider.h"

namespace ConfigPanel
{
void LookAndFeelRadio::drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w, float h,
                                    bool ticked, bool, bool, bool)
{
    // False skips colours set on parent components: the button's own colour wins, then its
    // look-and-feel's, which is where recolourRadio writes.
    g.setColour (component.findColour (juce::ToggleButton::tickDisabledColourId, false));
    g.drawRect (juce::Rectangle<float> (x + 0.5f, y + 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f)), 1.0f);

    if (ticked)
    {
        g.setColour (component.findColour (juce::ToggleButton::tickColourId, false));
        // For a 20 pixel box the inner square is 9 wide, from 5.5 to 14.5. At 11 pixels or less
        // the size stops at zero instead of turning negative.
        g.fillRect (juce::Rectangle<float> (x + 5.5f, y + 5.5f, juce::jmax (w - 11.0f, 0.0f), juce::jmax (h - 11.0f, 0.0f)));
    }
}
}

namespace Appearance
{
void setLookAndFeelColours (juce::LookAndFeel& lf, const ColourScheme& s)
{
    const std::pair<int, juce::Colour> colours[] = {
        { juce::PopupMenu::backgroundColourId,              s.controlBackground },
        { juce::PopupMenu::highlightedBackgroundColourId,   s.controlHighlight },
        { juce::PopupMenu::highlightedTextColourId,         s.controlText },
        { juce::PopupMenu::textColourId,                    s.controlText },
        { juce::ComboBox::arrowColourId,                    s.controlText },
        { juce::ComboBox::backgroundColourId,               s.controlBackground },
        { juce::ComboBox::buttonColourId,                   s.controlHighlight },
        { juce::ComboBox::focusedOutlineColourId,           s.controlText },
        { juce::ComboBox::outlineColourId,                  s.controlTextDim },
        { juce::ComboBox::textColourId,                     s.controlText },
        { juce::TextButton::buttonColourId,                 s.controlBackground },
        { juce::TextButton::buttonOnColourId,               s.controlHighlight },
        { juce::TextButton::textColourOffId,                s.controlText },
        { juce::TextButton::textColourOnId,                 s.controlText },
        { juce::ToggleButton::textColourId,                 s.controlText },
        { juce::ToggleButton::tickColourId,                 s.controlText },
        { juce::ToggleButton::tickDisabledColourId,         s.controlTextDim },
        { juce::Label::backgroundColourId,                  juce::Colour (0x00000000u) },
    };

    for (auto& [id, colour] : colours)
        lf.setColour (id, colour);
}

juce::LookAndFeel& applyToComponent (juce::Component& component, const ColourScheme& scheme)
{
    auto& lf = component.getLookAndFeel();
    // The table must be filled first, because the change message makes components read it. The
    // look-and-feel may be shared, so other components using it get these colours too.
    setLookAndFeelColours (lf, scheme);
    component.sendLookAndFeelChange();
    component.repaint();
    return lf;
}

juce::Colour labelColour (const ColourScheme& s, int style)
{
    switch (style)
    {
        case 0:  return s.headingText;
        case 1:  return s.fieldNameText;
        case 3:  return s.sliderColour;
        default: return s.bodyText;
    }
}

void recolourLabel (juce::Label& label, int style, const ColourScheme& s)
{
    // A colour set on the label itself takes precedence over the look-and-feel, whose table above
    // holds no label text colour.
    label.setColour (juce::Label::textColourId, labelColour (s, style));
}

void recolourComboBox (juce::ComboBox& box, const ColourScheme& s)
{
    box.setColour (juce::ComboBox::textColourId, s.controlText);
}

void recolourSlider (DataSlider& slider, const ColourScheme& s)
{
    // The value text is drawn on a thumb filled with the outline colour, so it takes the
    // background colour to stand out.
    slider.setColours (s.sliderColour, s.controlBackground);
}

void recolourRadio (ConfigPanel::LookAndFeelRadio& lf, const ColourScheme& s)
{
    lf.setColour (juce::ToggleButton::textColourId, s.controlText);
    lf.setColour (juce::ToggleButton::tickColourId, s.controlText);
    lf.setColour (juce::ToggleButton::tickDisabledColourId, s.controlTextDim);
}
}
