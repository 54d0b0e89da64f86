#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A compact horizontal slider showing its formatted value inside its thumb. Values run from 0
// to `maximum`; the shown number is (value + displayOffset) * displayScale, printed with
// `format`. Message thread only.
class DataSlider : public juce::Component
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        // Message thread: the user dragged or scrolled; read the value from the slider.
        virtual void dataSliderChanged (DataSlider&) {}
    };

    DataSlider (float displayScale, const juce::String& format);

    void addListener (Listener* l)              { listeners.add (l); }

    // Clamps to 0 ... maximum; moves the thumb and repaints on a change. Tells no listener.
    void setValue (int newValue);
    int getValue() const noexcept               { return value; }
    int getMaximum() const noexcept             { return maximum; }

    void setColours (juce::Colour outline, juce::Colour text);
    juce::Colour getOutlineColour() const       { return outlineColour; }
    juce::Colour getTextColour() const          { return textColour; }

    juce::Rectangle<int> getThumb() const       { return thumb; }

    // The text shown on the thumb for the current value.
    juce::String getValueText() const;

    // The mouse handling as plain steps, so it runs without a display.
    void pressAt (juce::Point<int> position);
    void dragBy (int distanceX);
    void wheel (float deltaY);

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

private:
    void updateThumb();
    void callListeners();

    juce::Colour outlineColour { 0xFFACACACu };
    juce::Colour textColour { 0xFF202020u };
    int maximum = 31;
    int value = 0;
    int dragStartValue = 0;
    int displayOffset = 1;
    float displayScale;
    juce::String format;
    juce::Array<Listener*> listeners;
    juce::Rectangle<int> thumb;

    JUCE_DECLARE_NON_COPYABLE (DataSlider)
};
