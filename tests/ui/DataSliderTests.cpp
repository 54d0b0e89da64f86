/*
 * Drives a slider with 32 integer positions through its value, thumb, drag, wheel and paint calls
 * and checks the results. The fixture gives each test a fresh slider, 158 by 22 pixels, with a
 * counting listener attached. Setting a value is silent, while drag steps and wheel moves report,
 * so the call count is checked along with the value.
 */
#include "Render.h"

#include <ui/DataSlider.h>

#include <gtest/gtest.h>

namespace
{
struct CountingListener : DataSlider::Listener
{
    void dataSliderChanged (DataSlider& s) override     { ++calls; lastValue = s.getValue(); }
    int calls = 0;
    // Outside the slider's 0 to 31 range, so an untouched listener cannot pass for one that was
    // told a value.
    int lastValue = -1;
};

class DataSliderTest : public ::testing::Test
{
protected:
    DataSliderTest()
    {
        slider.setBounds (0, 0, 158, 22);   // 124 pixels of thumb travel, 126 of drag scale
        slider.addListener (&listener);
    }

    // Declared first so that JUCE is up before the slider is constructed and goes down after it is
    // destroyed.
    juce::ScopedJuceInitialiser_GUI juceInit;
    DataSlider slider { 0.05f, "%1.2f" };
    CountingListener listener;
};

TEST_F (DataSliderTest, ThumbPositionFollowsTheValue)
{
    struct Case { int value; int left; };
    for (auto c : { Case { 0, 1 }, Case { 1, 5 }, Case { 15, 61 }, Case { 31, 125 } })
    {
        slider.setValue (c.value);
        EXPECT_EQ (slider.getThumb(), juce::Rectangle<int> (c.left, 1, 32, 20)) << c.value;
    }

    slider.setSize (60, 30);
    // At the top value the thumb keeps a one-pixel margin: 60 - 32 - 1 = 27.
    EXPECT_EQ (slider.getThumb(), juce::Rectangle<int> (27, 1, 32, 28));
}

TEST_F (DataSliderTest, ShowsTheScaledOffsetValue)
{
    EXPECT_EQ (slider.getValueText(), "0.05");
    slider.setValue (31);
    // The shown number is (value + 1) times the step: 32 * 0.05 = 1.60.
    EXPECT_EQ (slider.getValueText(), "1.60");
}

TEST_F (DataSliderTest, SetValueClampsAndTellsNoListener)
{
    slider.setValue (40);
    EXPECT_EQ (slider.getValue(), 31);
    slider.setValue (-3);
    EXPECT_EQ (slider.getValue(), 0);
    EXPECT_EQ (listener.calls, 0);
}

TEST_F (DataSliderTest, DraggingTheThumbMovesByTheDragScaleAndClamps)
{
    slider.setValue (10);
    slider.pressAt (slider.getThumb().getCentre());

    struct Case { int distance; int value; };
    // Distances count from the press, where the value was 10, not from the previous step. The
    // change is truncated toward zero: -40 * 31 / 126 = -9.84 gives -9, hence 1. A scale of 124
    // would give -10 and hence 0.
    for (auto c : { Case { 0, 10 }, Case { 41, 20 }, Case { -40, 1 }, Case { -500, 0 }, Case { 500, 31 } })
    {
        slider.dragBy (c.distance);
        EXPECT_EQ (slider.getValue(), c.value) << c.distance;
    }
    EXPECT_EQ (listener.calls, 5) << "every drag step is reported, changed or not";
}

TEST_F (DataSliderTest, APressBesideTheThumbNeitherMovesNorDrags)
{
    slider.setValue (10);
    // At value 10 the thumb spans x 41 to 72, so this press misses it.
    slider.pressAt ({ 150, 10 });
    slider.dragBy (60);
    EXPECT_EQ (slider.getValue(), 10);
    EXPECT_EQ (listener.calls, 0);
}

TEST_F (DataSliderTest, TheWheelStepsByOneAndAlwaysReports)
{
    slider.setValue (30);
    // The size of the delta is irrelevant: 30 goes to 31, stays there by clamping, stays for zero,
    // then drops to 30.
    for (auto delta : { 0.1f, 0.5f, 0.0f, -0.2f })
        slider.wheel (delta);
    EXPECT_EQ (slider.getValue(), 30);
    EXPECT_EQ (listener.calls, 4);
    EXPECT_EQ (listener.lastValue, 30);
}

TEST_F (DataSliderTest, ASliderNarrowerThanItsThumbSurvivesADrag)
{
    slider.setSize (20, 22);
    slider.pressAt ({ 5, 5 });
    slider.dragBy (3);
    EXPECT_GE (slider.getValue(), 0);
    EXPECT_LE (slider.getValue(), 31);
}

TEST_F (DataSliderTest, PaintsTheThumbAndItsTextOnlyWhenEnabled)
{
    const auto outline = juce::Colour (0xFFACACACu);
    const auto text = juce::Colour (0xFF202020u);
    const auto bg = juce::Colours::white;
    slider.setColours (outline, text);
    slider.setValue (31);

    auto enabled = Render::draw (158, 22, bg, [&] (juce::Graphics& g) { slider.paint (g); });
    EXPECT_EQ (enabled.getPixelAt (128, 11), outline);                       // thumb, beside its text
    // The thumb colour serves as the background here, so ink means text pixels.
    EXPECT_TRUE (Render::anyInk (enabled, { 130, 6, 24, 10 }, outline));      // text drawn on it
    EXPECT_EQ (enabled.getPixelAt (60, 11), bg);                             // the empty track
    EXPECT_TRUE (Render::near (enabled.getPixelAt (60, 1), outline, 60));    // its outline

    slider.setEnabled (false);
    auto disabled = Render::draw (158, 22, bg, [&] (juce::Graphics& g) { slider.paint (g); });
    const auto half = outline.interpolatedWith (text, 0.5f);
    EXPECT_EQ (disabled.getPixelAt (128, 11), half);
    EXPECT_FALSE (Render::anyInk (disabled, { 130, 6, 24, 10 }, half));
}
}
