/*
 * Works out where an icon lies on the embedded sheet and cuts it out. The DPI gives a cell size,
 * size, scheme and column give a rectangle, and subImage turns that rectangle into an image of its
 * own.
 */
#include "SpriteSheet.h"

#include <VantorelImages.h>

namespace SpriteSheet
{
CellSize sizeForDpi (double dpi) noexcept
{
    if (dpi > 192.0)
        return CellSize::large;
    if (dpi > 96.0)
        return CellSize::medium;
    return CellSize::small;
}

juce::Rectangle<int> cell (CellSize size, bool dark, int column) noexcept
{
    switch (size)
    {
        case CellSize::large:   return { 156 * column, dark ? 0 : 120, 156, 120 };
        case CellSize::medium:  return { 78 * column, dark ? 240 : 300, 78, 60 };
        case CellSize::small:   break;
    }
    // Small cells begin at x 468, where the six medium columns end (6 * 78).
    return { 468 + 52 * column, dark ? 280 : 320, 52, 40 };
}

juce::Rectangle<int> disconnectCell (CellSize size, bool dark) noexcept
{
    const auto c = cell (size, dark, connectColumn);
    return c.withSize (c.getWidth() / 2, c.getHeight() / 2);
}

juce::Rectangle<int> connectCell (CellSize size, bool dark) noexcept
{
    const auto top = disconnectCell (size, dark);
    return top.translated (0, top.getHeight());
}

juce::Image load()
{
    return juce::ImageCache::getFromMemory (VantorelImages::master_tile_png, VantorelImages::master_tile_pngSize);
}

juce::Image subImage (const juce::Image& sheet, juce::Rectangle<int> area)
{
    // Large cells can overrun the sheet: a half cell in column 5 spans x 780 to 858, so 59 of its
    // 78 pixels remain.
    area = area.getIntersection (sheet.getBounds());
    if (area.isEmpty())
        return {};

    // A copy, so the icons do not share pixels with the cached sheet.
    return sheet.getClippedImage (area).createCopy();
}
}
