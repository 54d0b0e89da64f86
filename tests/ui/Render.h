#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Software rendering into an image, and the pixel questions the drawing tests ask of it.
namespace Render
{
inline juce::Image draw (int w, int h, juce::Colour background, const std::function<void (juce::Graphics&)>& paint)
{
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (background);
    paint (g);
    return image;
}

// A pixel that differs visibly from the background (shapes filled in the background colour
// leave rounding traces at their anti-aliased edges; those are not ink).
inline bool isInk (const juce::Image& image, int x, int y, juce::Colour background)
{
    const auto p = image.getPixelAt (x, y);
    return std::abs ((int) p.getRed() - (int) background.getRed()) > 6
        || std::abs ((int) p.getGreen() - (int) background.getGreen()) > 6
        || std::abs ((int) p.getBlue() - (int) background.getBlue()) > 6
        || std::abs ((int) p.getAlpha() - (int) background.getAlpha()) > 6;
}

// Whether any pixel of the rectangle differs from the background.
inline bool anyInk (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (isInk (image, x, y, background))
                return true;
    return false;
}

// The smallest rectangle holding every pixel of `area` that differs from the background.
inline juce::Rectangle<int> inkBounds (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    area = area.getIntersection (image.getBounds());
    int left = area.getRight(), right = area.getX() - 1, top = area.getBottom(), bottom = area.getY() - 1;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (isInk (image, x, y, background))
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y);
            }
    return right < left ? juce::Rectangle<int>() : juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1);
}

inline bool sameImage (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

// Channel-wise closeness, for colours that went through blending.
inline bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs ((int) a.getRed() - (int) b.getRed()) <= tolerance
        && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance
        && std::abs ((int) a.getBlue() - (int) b.getBlue()) <= tolerance
        && std::abs ((int) a.getAlpha() - (int) b.getAlpha()) <= tolerance;
}
}
