/*
 * Defines the dark and the light colour scheme as two constant objects that share one field
 * layout. Components take colours, line widths and the dark flag from whichever scheme they were
 * handed.
 */
#include "ColourScheme.h"

// Values are matched to the struct's fields by position alone, so a new or moved field needs the
// same change in both schemes; two swapped colours would still compile. Colours are written alpha
// first: 0x50 in controlTextDim is 80 of 255, about 31% opacity, which ButtonArray also uses for
// its dimmed images.
const ColourScheme darkScheme {
    juce::Colour (0xFF202020u),     // controlBackground
    juce::Colour (0xFF343434u),     // controlHighlight
    juce::Colour (0xFF2072B0u),     // headingText
    juce::Colour (0xFF64ACECu),     // titleText
    juce::Colour (0xFFACACACu),     // sliderColour
    juce::Colour (0xFF848484u),     // fieldNameText
    juce::Colour (0xFFDCDCDCu),     // bodyText
    juce::Colour (0xFF000000u),     // headDiscFill
    juce::Colour (0xFFFFFFFFu),     // controlText
    juce::Colour (0x50FFFFFFu),     // controlTextDim
    juce::Colour (0x34FFFFFFu),     // hoverFill
    juce::Colour (0xA88CA4FFu),     // captionText
    juce::Colour (0x6CFF1870u),     // traceColourX
    juce::Colour (0x6C44FF44u),     // traceColourY
    juce::Colour (0x6C1880FFu),     // traceColourZ
    juce::Colour (0xFF383838u),     // firstRampStart
    juce::Colour (0xFFD4D4D4u),     // firstRampEnd
    juce::Colour (0xFF920030u),     // secondRampStart
    juce::Colour (0xFFF488ACu),     // secondRampEnd
    0.065f,                         // lineWidthStart
    0.033f,                         // lineWidthEnd
    true                            // isDark
};

// Same order as darkScheme, whose lines name the fields: the tenth value, 0x60000000, is
// controlTextDim, black at about 38%.
const ColourScheme lightScheme {
    juce::Colour (0xFFF8F8F8u),
    juce::Colour (0xFFD2D2D2u),
    juce::Colour (0xFF266CC0u),
    juce::Colour (0xFF245094u),
    juce::Colour (0xFF303030u),
    juce::Colour (0xFF4C4C4Cu),
    juce::Colour (0xFF101010u),
    juce::Colour (0xFFD4D4D4u),
    juce::Colour (0xFF000000u),
    juce::Colour (0x60000000u),
    juce::Colour (0x1C000000u),
    juce::Colour (0x902020A8u),
    juce::Colour (0x84F40078u),
    juce::Colour (0x8460D000u),
    juce::Colour (0x844098F8u),
    juce::Colour (0xFFDCDCDCu),
    juce::Colour (0xFF444444u),
    juce::Colour (0xFFFFB4CCu),
    juce::Colour (0xFFD83458u),
    0.065f,
    0.033f,
    false
};
