#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What the panel tests do to controls as a user would.
namespace PanelTesting
{
// A left click in the middle of the button: press and release, as JUCE's own mouse handling
// delivers them. A disabled or hidden button ignores it, as on screen.
inline void click (juce::Button& button)
{
    auto& component = static_cast<juce::Component&> (button);     // the handlers are public there
    const auto centre = button.getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent press (juce::Desktop::getInstance().getMainMouseSource(), centre,
                                  juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure,
                                  0.0f, 0.0f, 0.0f, 0.0f, &button, &button, now, centre, now, 1, false);
    component.mouseDown (press);
    component.mouseUp (press.withNewPosition (centre));
}

// The component as it paints itself, children included, on an opaque background.
inline juce::Image snapshot (juce::Component& component, juce::Colour background)
{
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (background);
    component.paintEntireComponent (g, true);
    return image;
}
}
