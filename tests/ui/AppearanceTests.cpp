/*
 * Follows the scheme colours from their definition to the widgets: first through a look-and-feel's
 * colour table, then to labels, a slider and a radio button recoloured one at a time. Apart from
 * alpha limits and a transparent label background, the expected colours are read from the scheme's
 * own fields, so a scheme can be retuned while the relations between its colours hold. Quick
 * scheme changes are tested on the holder that merges them, and the tick box by reading drawn
 * pixels.
 */
#include "Render.h"

#include <ui/Appearance.h>
#include <ui/DataSlider.h>

#include <gtest/gtest.h>

namespace
{
TEST (ColourSchemes, DimAndHoverColoursAreTheTextColourWithLessAlpha)
{
    for (auto* scheme : { &darkScheme, &lightScheme })
    {
        // Setting the alpha to 0xff leaves only red, green and blue to compare. The alphas are
        // judged by the two checks below, which want hover fainter than dim and dim below half
        // strength.
        EXPECT_EQ (scheme->controlTextDim.withAlpha ((juce::uint8) 0xff), scheme->controlText);
        EXPECT_EQ (scheme->hoverFill.withAlpha ((juce::uint8) 0xff), scheme->controlText);
        EXPECT_LT (scheme->controlTextDim.getAlpha(), 0x80);
        EXPECT_LT (scheme->hoverFill.getAlpha(), scheme->controlTextDim.getAlpha());
    }
    EXPECT_TRUE (darkScheme.isDark);
    EXPECT_FALSE (lightScheme.isDark);
}

TEST (ColourSchemes, ApplyingASchemeSetsTheLookAndFeelColourTable)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    juce::LookAndFeel_V4 lf;
    juce::Component main;
    main.setLookAndFeel (&lf);

    // The same look-and-feel goes through both schemes, so the second pass also shows that colours
    // left by the first are overwritten.
    for (auto* scheme : { &lightScheme, &darkScheme })
    {
        EXPECT_EQ (&Appearance::applyToComponent (main, *scheme), &lf);
        EXPECT_EQ (lf.findColour (juce::PopupMenu::backgroundColourId), scheme->controlBackground);
        EXPECT_EQ (lf.findColour (juce::ComboBox::outlineColourId), scheme->controlTextDim);
        EXPECT_EQ (lf.findColour (juce::TextButton::buttonOnColourId), scheme->controlHighlight);
        EXPECT_EQ (lf.findColour (juce::ToggleButton::tickDisabledColourId), scheme->controlTextDim);
        EXPECT_EQ (lf.findColour (juce::Label::backgroundColourId), juce::Colours::transparentBlack);

        // A child without colours of its own sees them through the look-and-feel.
        juce::ComboBox child;
        // The child has to be in the tree first: a component without its own look-and-feel
        // searches its parents for one.
        main.addAndMakeVisible (child);
        EXPECT_EQ (child.findColour (juce::ComboBox::textColourId), scheme->controlText);
        main.removeChildComponent (&child);
    }
    main.setLookAndFeel (nullptr);
}

TEST (ColourSchemes, PanelChildrenAreRecolouredByRole)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    const int styles[] = { 0, 1, 2, 3 };
    const juce::Colour expected[] = { lightScheme.headingText, lightScheme.fieldNameText, lightScheme.bodyText, lightScheme.sliderColour };
    for (int i = 0; i < 4; ++i)
    {
        juce::Label label;
        Appearance::recolourLabel (label, styles[i], lightScheme);
        EXPECT_EQ (label.findColour (juce::Label::textColourId), expected[i]) << "style " << styles[i];
    }

    DataSlider slider (0.05f, "%1.2f");
    Appearance::recolourSlider (slider, lightScheme);
    EXPECT_EQ (slider.getOutlineColour(), lightScheme.sliderColour);
    EXPECT_EQ (slider.getTextColour(), lightScheme.controlBackground);

    ConfigPanel::LookAndFeelRadio radio;
    Appearance::recolourRadio (radio, lightScheme);
    EXPECT_EQ (radio.findColour (juce::ToggleButton::tickColourId), lightScheme.controlText);
    EXPECT_EQ (radio.findColour (juce::ToggleButton::tickDisabledColourId), lightScheme.controlTextDim);
}

TEST (ColourSchemes, SwitchingTwiceInOneFrameAppliesOnlyTheLastSchemeOnce)
{
    Appearance::PendingScheme pending;
    // True tells the caller to start a timer. The second request only replaces the waiting scheme,
    // so take() yields the dark one, and taking it empties the holder.
    EXPECT_TRUE (pending.request (lightScheme));     // starts the timer
    EXPECT_FALSE (pending.request (darkScheme));     // already scheduled
    EXPECT_EQ (pending.take(), &darkScheme);
    EXPECT_EQ (pending.take(), nullptr);
}

// The radio tick box: a dim outline, and a solid inner square inset by five pixels when ticked.
TEST (LookAndFeelRadio, DrawsAnOutlineAndAnInsetSquare)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    ConfigPanel::LookAndFeelRadio lf;
    juce::ToggleButton button;
    // Red for the outline and blue for the square, so one colour channel is enough to tell which
    // of them marked a pixel.
    button.setColour (juce::ToggleButton::tickDisabledColourId, juce::Colours::red);
    button.setColour (juce::ToggleButton::tickColourId, juce::Colours::blue);
    const auto bg = juce::Colours::black;

    struct Case { float size; bool ticked; bool innerSquare; };
    // With five pixels off each side a box of 20 keeps a square of 10, while a box of 10 keeps 10
    // - 2 * 5 = 0 and shows none although it is ticked.
    for (auto c : { Case { 20.0f, true, true }, Case { 20.0f, false, false }, Case { 10.0f, true, false } })
    {
        auto image = Render::draw (30, 30, bg, [&] (juce::Graphics& g) { lf.drawTickBox (g, button, 4.0f, 4.0f, c.size, c.size, c.ticked, true, false, false); });
        const int mid = 4 + (int) c.size / 2;
        const int last = 4 + (int) c.size - 1;

        // The outline, in the dim colour on every side.
        for (auto [x, y] : { std::pair { 4, mid }, { last, mid }, { mid, 4 }, { mid, last } })
        {
            const auto p = image.getPixelAt (x, y);
            EXPECT_GT (p.getRed(), 100) << c.size << " at " << x << "," << y;
            EXPECT_EQ (p.getBlue(), 0);
        }

        // Between outline and inner square the background shows.
        EXPECT_EQ (image.getPixelAt (4 + 3, mid), bg) << c.size;

        int blue = 0;
        // For size 20 last is 23, so this counts 6 to 21 and leaves out the outline and the pixel
        // next to it.
        for (int y = 6; y < last - 1; ++y)
            for (int x = 6; x < last - 1; ++x)
                blue += image.getPixelAt (x, y).getBlue() > 0 ? 1 : 0;

        if (c.innerSquare)
        {
            EXPECT_EQ (image.getPixelAt (mid, mid), juce::Colours::blue);
            EXPECT_EQ (image.getPixelAt (4 + 4, 4 + 4), bg);    // inset by five
            EXPECT_GE (blue, 9 * 9);
        }
        else
        {
            EXPECT_EQ (blue, 0) << c.size;
        }
    }
}
}
