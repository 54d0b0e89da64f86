#pragma once

#include <juce_graphics/juce_graphics.h>

// The main view's icons all come from one embedded image, "master_tile.png" (839 x 360): six
// columns of cells in three sizes, each size in a dark and a light band. The connect column
// holds two half cells: the red disconnect icon above the blue connect icon.
namespace SpriteSheet
{
enum class CellSize { small, medium, large };

enum Column
{
    trackerSettingsColumn = 0,
    appSettingsColumn = 1,
    bridgeSettingsColumn = 2,
    versionInfoColumn = 3,
    troubleshootingColumn = 4,
    connectColumn = 5
};

constexpr int width = 839;
constexpr int height = 360;

// Large cells above 192 DPI, medium above 96, small otherwise.
CellSize sizeForDpi (double dpi) noexcept;

// Where a cell lies on the sheet, before clipping to the sheet's bounds.
juce::Rectangle<int> cell (CellSize, bool dark, int column) noexcept;

// The connect column's half cells.
juce::Rectangle<int> disconnectCell (CellSize, bool dark) noexcept;
juce::Rectangle<int> connectCell (CellSize, bool dark) noexcept;

// The decoded sheet (an invalid image if the embedded data cannot be decoded).
juce::Image load();

// A copy of an area of the sheet, clipped to its bounds.
juce::Image subImage (const juce::Image& sheet, juce::Rectangle<int> area);
}
