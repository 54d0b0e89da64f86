#pragma once

#include <juce_graphics/juce_graphics.h>

// The colours of one appearance. The two instances are constant for the whole run; components
// keep pointers to them and repaint when the pointer is replaced.
struct ColourScheme
{
    juce::Colour controlBackground;
    juce::Colour controlHighlight;
    juce::Colour headingText;
    juce::Colour titleText;
    juce::Colour sliderColour;
    juce::Colour fieldNameText;
    juce::Colour bodyText;
    juce::Colour headDiscFill;
    juce::Colour controlText;
    juce::Colour controlTextDim;
    juce::Colour hoverFill;
    juce::Colour captionText;
    juce::Colour traceColourX;
    juce::Colour traceColourY;
    juce::Colour traceColourZ;
    juce::Colour firstRampStart;
    juce::Colour firstRampEnd;
    juce::Colour secondRampStart;
    juce::Colour secondRampEnd;
    float lineWidthStart;
    float lineWidthEnd;
    bool isDark;
};

extern const ColourScheme darkScheme;
extern const ColourScheme lightScheme;
