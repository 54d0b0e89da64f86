/*
 * Checks the embedded artwork from two sides: the arithmetic that finds a cell in the sprite
 * sheet, and the pixels really found there. Images are reduced by inkOf to a pixel count and mean
 * colours, so the tests can ask for light, dark, red or blue without being tied to exact artwork.
 * The tray images are decoded here from their embedded bytes and also probed at chosen points.
 */
#include <ui/SpriteSheet.h>

#include <VantorelImages.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace
{
struct InkStats
{
    int opaque = 0;
    double brightness = 0.0, red = 0.0, blue = 0.0;
};

// Sums over the nearly opaque pixels, then divides by their number. An image without ink keeps all
// its means at 0, which reads as black, so a caller that wants darkness must check the count too.
InkStats inkOf (const juce::Image& image)
{
    InkStats s;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            if (p.getAlpha() < 200)
                continue;
            ++s.opaque;
            s.brightness += p.getPerceivedBrightness();
            s.red += p.getFloatRed();
            s.blue += p.getFloatBlue();
        }
    if (s.opaque > 0)
    {
        s.brightness /= s.opaque;
        s.red /= s.opaque;
        s.blue /= s.opaque;
    }
    return s;
}

// Bytes that cannot be decoded give a null image with empty bounds, so the size checks in the
// callers catch that case as well.
juce::Image embedded (const char* data, int size)
{
    return juce::ImageFileFormat::loadFrom (data, (size_t) size);
}

TEST (SpriteSheet, CellSizeFollowsTheDisplayDensity)
{
    using SpriteSheet::CellSize;
    // Both limits belong to the smaller size: up to 96 is small, above 96 to 192 medium, and
    // beyond that large.
    struct Case { double dpi; CellSize size; };
    for (auto c : { Case { 72.0, CellSize::small }, Case { 96.0, CellSize::small }, Case { 97.0, CellSize::medium },
                    Case { 192.0, CellSize::medium }, Case { 193.0, CellSize::large } })
        EXPECT_EQ (SpriteSheet::sizeForDpi (c.dpi), c.size) << c.dpi;
}

TEST (SpriteSheet, CellsOfEachSizeAndTheConnectIconsLieAtTheirOffsets)
{
    using SpriteSheet::CellSize;
    // Each size has a dark-scheme row above a light-scheme row. The medium columns fill 6 * 78 =
    // 468 pixels, and the small ones start there: column 3 lies at 468 + 3 * 52 = 624.
    EXPECT_EQ (SpriteSheet::cell (CellSize::large, true, 2), juce::Rectangle<int> (312, 0, 156, 120));
    EXPECT_EQ (SpriteSheet::cell (CellSize::large, false, 0), juce::Rectangle<int> (0, 120, 156, 120));
    EXPECT_EQ (SpriteSheet::cell (CellSize::medium, true, 4), juce::Rectangle<int> (312, 240, 78, 60));
    EXPECT_EQ (SpriteSheet::cell (CellSize::medium, false, 1), juce::Rectangle<int> (78, 300, 78, 60));
    EXPECT_EQ (SpriteSheet::cell (CellSize::small, true, 3), juce::Rectangle<int> (624, 280, 52, 40));
    EXPECT_EQ (SpriteSheet::cell (CellSize::small, false, 5), juce::Rectangle<int> (728, 320, 52, 40));
    // The two icons share column 5 (5 * 78 = 390), each half a cell wide and high, with connect 30
    // pixels below disconnect.
    EXPECT_EQ (SpriteSheet::disconnectCell (CellSize::medium, true), juce::Rectangle<int> (390, 240, 39, 30));
    EXPECT_EQ (SpriteSheet::connectCell (CellSize::medium, true), juce::Rectangle<int> (390, 270, 39, 30));
}

TEST (SpriteSheet, EveryCellHoldsAnIconInItsBandsColours)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    const auto sheet = SpriteSheet::load();
    ASSERT_TRUE (sheet.isValid());
    EXPECT_EQ (sheet.getWidth(), SpriteSheet::width);
    EXPECT_EQ (sheet.getHeight(), SpriteSheet::height);

    using SpriteSheet::CellSize;
    for (auto size : { CellSize::small, CellSize::medium, CellSize::large })
        for (bool dark : { true, false })
        {
            for (int column = 0; column < 5; ++column)
            {
                const auto icon = SpriteSheet::subImage (sheet, SpriteSheet::cell (size, dark, column));
                const auto ink = inkOf (icon);
                // A twentieth of a small cell is 52 * 40 / 20 = 104 pixels. Without this check an
                // empty cell would pass as dark, its mean brightness being 0.
                EXPECT_GT (ink.opaque, icon.getWidth() * icon.getHeight() / 20) << (int) size << dark << column;
                if (dark)
                    EXPECT_GT (ink.brightness, 0.8) << "light icons for the dark scheme";
                else
                    EXPECT_LT (ink.brightness, 0.2) << "dark icons for the light scheme";
            }

            const auto disconnect = inkOf (SpriteSheet::subImage (sheet, SpriteSheet::disconnectCell (size, dark)));
            const auto connect = inkOf (SpriteSheet::subImage (sheet, SpriteSheet::connectCell (size, dark)));
            EXPECT_GT (disconnect.red, disconnect.blue + 0.2) << (int) size;
            EXPECT_GT (connect.blue, connect.red + 0.2) << (int) size;
        }

    // The large connect icons are clipped by the sheet's right edge.
    EXPECT_EQ (SpriteSheet::subImage (sheet, SpriteSheet::connectCell (CellSize::large, true)).getWidth(), 59);
}

TEST (TrayImages, AreHeadsOnDiscs)
{
    juce::ScopedJuceInitialiser_GUI juceInit;

    const auto windows = embedded (VantorelImages::Vantoreltraywindows_png, VantorelImages::Vantoreltraywindows_pngSize);
    ASSERT_EQ (windows.getBounds(), juce::Rectangle<int> (16, 16));
    EXPECT_EQ (windows.getPixelAt (0, 0).getAlpha(), 0);
    const auto edge = windows.getPixelAt (1, 8);
    EXPECT_GT (edge.getFloatBlue(), edge.getFloatRed() + 0.3f) << "a blue disc";
    EXPECT_GT (inkOf (windows).brightness, 0.4) << "with a light head on it";

    const auto icon = embedded (VantorelImages::Vantorelicon_png, VantorelImages::Vantorelicon_pngSize);
    EXPECT_EQ (icon.getBounds(), juce::Rectangle<int> (40, 40));

    // A template image: black only, the head a hole in the disc.
    const auto mac = embedded (VantorelImages::Vantoreltraymacos_png, VantorelImages::Vantoreltraymacos_pngSize);
    ASSERT_EQ (mac.getBounds(), juce::Rectangle<int> (64, 64));
    int opaque = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            const auto p = mac.getPixelAt (x, y);
            // The OR is 0 only if all three channels are; macOS takes a template image's shape
            // from its alpha alone.
            EXPECT_EQ (p.getRed() | p.getGreen() | p.getBlue(), 0);
            opaque += p.getAlpha() > 200 ? 1 : 0;
        }
    EXPECT_EQ (mac.getPixelAt (32, 24).getAlpha(), 0) << "the head";
    EXPECT_EQ (mac.getPixelAt (32, 58).getAlpha(), 255) << "the disc below it";
    EXPECT_GT (opaque, 1000);
}
}
