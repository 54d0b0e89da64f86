/*
 * Keeps an integer value and derives the thumb's place from it. Mouse input passes through
 * pressAt, dragBy and wheel into setValue, which clamps, moves the thumb and repaints; only the
 * user's drags and scrolls then reach the listeners.
 */
#include "DataSlider.h"

namespace
{
constexpr int thumbWidth = 32;
constexpr float cornerSize = 6.0f;
}

DataSlider::DataSlider (float scale, const juce::String& fmt)
    : displayScale (scale), format (fmt)
{
    updateThumb();
}

void DataSlider::setValue (int newValue)
{
    // Clamping comes before the comparison, so pushing past an end counts as no change and costs
    // no repaint.
    newValue = juce::jlimit (0, maximum, newValue);
    if (newValue == value)
        return;

    value = newValue;
    updateThumb();
    repaint();
}

void DataSlider::setColours (juce::Colour outline, juce::Colour text)
{
    outlineColour = outline;
    textColour = text;
    repaint();
}

juce::String DataSlider::getValueText() const
{
    // The format receives one double, so it needs a floating-point conversion. With offset 1 and
    // scale 0.5, value 3 shows 2.
    return juce::String::formatted (format, (double) ((float) (displayOffset + value) * displayScale));
}

void DataSlider::updateThumb()
{
    // Multiplies before the integer division to keep precision. At width 134 the travel is 100:
    // value 10 of 31 puts the left edge at 33, value 31 at 101, one pixel short of the right
    // border.
    const int left = (getWidth() - (thumbWidth + 2)) * value / juce::jmax (1, maximum) + 1;
    thumb = { left, 1, thumbWidth, getHeight() - 2 };
}

void DataSlider::callListeners()
{
    for (auto* l : listeners)
        l->dataSliderChanged (*this);
}

void DataSlider::pressAt (juce::Point<int> position)
{
    // Values are never negative, so -1 can mark a press beside the thumb, which makes dragBy
    // ignore that whole drag.
    dragStartValue = thumb.contains (position) ? value : -1;
}

void DataSlider::dragBy (int distanceX)
{
    if (dragStartValue < 0)
        return;

    // A slider narrower than its thumb has no travel; it must not divide by zero.
    const int travel = juce::jmax (1, getWidth() - thumbWidth);
    // Counts from the value at the press, so rounding does not add up over a drag. At width 132,
    // 10 pixels give 10 * 31 / 100 = 3 steps.
    setValue (dragStartValue + distanceX * maximum / travel);
    callListeners();
}

void DataSlider::wheel (float deltaY)
{
    if (deltaY > 0.0f)
        setValue (value + 1);
    else if (deltaY < 0.0f)
        setValue (value - 1);

    // One event moves one step whatever its size, and listeners are told even when the value
    // stayed at a limit.
    callListeners();
}

void DataSlider::resized()
{
    updateThumb();
}

void DataSlider::mouseDown (const juce::MouseEvent& e)
{
    pressAt (e.getMouseDownPosition());
}

void DataSlider::mouseDrag (const juce::MouseEvent& e)
{
    dragBy (e.getDistanceFromDragStartX());
}

void DataSlider::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheelDetails)
{
    wheel (wheelDetails.deltaY);
}

void DataSlider::paint (juce::Graphics& g)
{
    const bool enabled = isEnabled();   // false when any parent is disabled too
    // A disabled slider is drawn halfway towards the text colour and without its number.
    const auto colour = enabled ? outlineColour : outlineColour.interpolatedWith (textColour, 0.5f);

    g.setColour (colour);
    g.drawRoundedRectangle (juce::Rectangle<float> (1.0f, 1.0f, (float) getWidth() - 2.0f, (float) getHeight() - 2.0f), cornerSize, 1.0f);
    g.fillRoundedRectangle (thumb.toFloat(), cornerSize);

    if (enabled)
    {
        g.setColour (textColour);
        g.setFont (juce::Font (12.0f));
        g.drawText (getValueText(), thumb, juce::Justification::centred, false);
    }
}
