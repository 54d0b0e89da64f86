#pragma once

#include "ColourScheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

class DataSlider;

namespace ConfigPanel
{
// The look of radio-style toggle buttons: a square outline in the dim tick colour and, when
// ticked, a solid inner square inset by five pixels. Everything else is LookAndFeel_V4's.
class LookAndFeelRadio : public juce::LookAndFeel_V4
{
public:
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h,
                      bool ticked, bool isEnabled, bool isHighlighted, bool isDown) override;
};
}

// Putting a colour scheme into effect. The main component runs these on the message thread,
// in this order: the look-and-feel, the main view, the settings panels, the graphs, and
// finally its own repaint.
namespace Appearance
{
// Writes the scheme into the look-and-feel's colour table for menus, combo boxes, buttons,
// toggle buttons and labels.
void setLookAndFeelColours (juce::LookAndFeel&, const ColourScheme&);

// Sets the colours on the look-and-feel in effect for the component (its own, its nearest
// parent's, else the default one), makes the component and its children pick them up and
// repaints it. Returns that look-and-feel.
juce::LookAndFeel& applyToComponent (juce::Component&, const ColourScheme&);

// Text colour of a settings panel label by its style: 0 heading, 1 field name, 2 body text,
// 3 slider-coloured text. Other styles read as body text.
juce::Colour labelColour (const ColourScheme&, int style);

// Re-colouring the children of a settings panel.
void recolourLabel (juce::Label&, int style, const ColourScheme&);
void recolourComboBox (juce::ComboBox&, const ColourScheme&);
void recolourSlider (DataSlider&, const ColourScheme&);
void recolourRadio (ConfigPanel::LookAndFeelRadio&, const ColourScheme&);

// Scheme changes are applied on the next timer tick, so several changes within one frame
// apply only the last scheme, once.
class PendingScheme
{
public:
    // Returns true when nothing was pending yet, i.e. when the caller should start its timer.
    bool request (const ColourScheme& scheme) noexcept
    {
        const bool wasIdle = pending == nullptr;
        pending = &scheme;
        return wasIdle;
    }

    // The scheme to apply now, or null when none was requested since the last call.
    const ColourScheme* take() noexcept
    {
        auto* s = pending;
        pending = nullptr;
        return s;
    }

private:
    const ColourScheme* pending = nullptr;
};
}
