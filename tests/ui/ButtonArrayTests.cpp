/*
 * Drives a button array without a window: the pointer methods are called directly with positions,
 * and the reports to the listener are collected as text, so one string shows both which events
 * came and in what order. The fixture supplies four small items of different kinds with a large
 * zone behind them; the painting tests build their own arrays and read pixels from an image. Item
 * state is changed through setters or directly on the item that getItem returns, and both ways
 * have to show in the next paint.
 */
#include "Render.h"

#include <ui/ButtonArray.h>
#include <ui/ColourScheme.h>

#include <gtest/gtest.h>

namespace
{
// Writes each callback as a short text in the order of arrival; "keys C-", for instance, means
// Ctrl down and Shift up.
struct Recorder : ButtonArray::Listener
{
    void hoverChanged (int index) override                      { log.add ("hover " + juce::String (index)); }
    void itemClicked (int index) override                       { log.add ("click " + juce::String (index)); }
    void itemDoubleClicked (int index) override                 { log.add ("double " + juce::String (index)); }
    void modifierKeysChanged (bool ctrl, bool shift) override   { log.add (juce::String ("keys ") + (ctrl ? "C" : "-") + (shift ? "S" : "-")); }

    // Emptying the log here makes each check cover only what happened since the one before; a
    // check for "" then proves silence.
    juce::String take()
    {
        auto s = log.joinIntoString (", ");
        log.clear();
        return s;
    }

    juce::StringArray log;
};

class ButtonArrayTest : public ::testing::Test
{
protected:
    // The indices follow the order of adding, 0 to 4. The large zone covers the whole array and is
    // added last, so that it wins only where no other item lies; the tests name it by its number,
    // 4.
    ButtonArrayTest()
    {
        array.setListener (&recorder);
        array.setBounds (0, 0, 200, 100);
        normal = array.addItem ({ 0, 0, 40, 40 }, ButtonKind::Normal, 0, 0);
        inactive = array.addItem ({ 40, 0, 40, 40 }, ButtonKind::Inactive, 0, 1);
        hotZone = array.addItem ({ 80, 0, 40, 40 }, ButtonKind::HotZone, 1, 0);
        lit = array.addItem ({ 120, 0, 40, 40 }, ButtonKind::AlwaysLit, 1, 1);
        array.addItem ({ 0, 0, 200, 100 }, ButtonKind::HotZone, 2, 0);   // behind all the others
    }

    static constexpr juce::ModifierKeys none {};

    // Declared first, so JUCE is running before the array is built and until after it is
    // destroyed.
    juce::ScopedJuceInitialiser_GUI juceInit;
    ButtonArray array;
    Recorder recorder;
    int normal, inactive, hotZone, lit;
};

TEST_F (ButtonArrayTest, HitTestTakesTheEarliestItemAndExcludesRightAndBottomEdges)
{
    // The point lies in item 0 and in the large zone; the lower index wins. Items include their
    // left and top edges but not the right and bottom ones, so x = 39 is still item 0 and x = 40
    // is item 1.
    EXPECT_EQ (array.hitTestItem ({ 0, 0 }), normal);
    EXPECT_EQ (array.hitTestItem ({ 39, 39 }), normal);
    EXPECT_EQ (array.hitTestItem ({ 40, 39 }), inactive);
    EXPECT_EQ (array.hitTestItem ({ 10, 40 }), 4);          // only the large zone
    EXPECT_EQ (array.hitTestItem ({ 200, 50 }), -1);
}

TEST_F (ButtonArrayTest, HoverFollowsTheMouseButSkipsInactiveItems)
{
    array.pointerMoved ({ 5, 5 }, none);
    EXPECT_EQ (recorder.take(), "hover 0");
    array.pointerMoved ({ 6, 6 }, none);                     // same item: nothing
    EXPECT_EQ (recorder.take(), "");

    // The inactive item also hides the large zone behind it: the hit test stops at item 1, so
    // neither 1 nor 4 is reported.
    array.pointerMoved ({ 45, 5 }, none);                    // inactive keeps the first one hovered
    EXPECT_EQ (recorder.take(), "");
    EXPECT_EQ (array.getHoveredIndex(), normal);

    array.pointerMoved ({ 85, 5 }, none);
    array.pointerMoved ({ 10, 80 }, none);
    EXPECT_EQ (recorder.take(), "hover 2, hover 4");

    array.pointerExited();
    EXPECT_EQ (recorder.take(), "hover -1");
    EXPECT_EQ (array.getHoveredIndex(), -1);
    array.pointerExited();
    EXPECT_EQ (recorder.take(), "");
}

TEST_F (ButtonArrayTest, ClicksSkipInactiveItemsButDoubleClicksReachEveryItem)
{
    // One point in each of the items 0 to 3. A release alone is enough for a click; no press has
    // to come first.
    for (auto x : { 5, 45, 85, 125 })
    {
        array.pointerReleased ({ x, 5 });
        array.pointerDoubleClicked ({ x, 5 });
    }
    array.pointerReleased ({ 250, 5 });
    array.pointerDoubleClicked ({ 250, 5 });

    EXPECT_EQ (recorder.take(), "click 0, double 0, double 1, click 2, double 2, click 3, double 3");
}

TEST_F (ButtonArrayTest, ModifierKeysAreReportedOnMoveAndClearedOnExit)
{
    const juce::ModifierKeys ctrl (juce::ModifierKeys::ctrlModifier);
    const juce::ModifierKeys ctrlShift (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier);

    array.pointerMoved ({ 5, 5 }, ctrl);
    EXPECT_EQ (recorder.take(), "hover 0, keys C-");
    array.pointerMoved ({ 6, 5 }, ctrl);
    EXPECT_EQ (recorder.take(), "");
    array.pointerMoved ({ 45, 5 }, ctrlShift);               // even over an inactive item
    EXPECT_EQ (recorder.take(), "keys CS");

    array.pointerExited();
    // On leaving, the keys are reported before the hover, the reverse of the order on a move; the
    // expected strings fix both.
    EXPECT_EQ (recorder.take(), "keys --, hover -1");
}

TEST_F (ButtonArrayTest, AnEmptyArrayReportsOnlyModifierKeys)
{
    ButtonArray empty;
    Recorder r;
    empty.setListener (&r);
    // Shift is reported although nothing can be hit. Leaving then clears the keys but sends no
    // hover -1, as nothing was hovered.
    empty.pointerMoved ({ 5, 5 }, juce::ModifierKeys (juce::ModifierKeys::shiftModifier));
    empty.pointerReleased ({ 5, 5 });
    empty.pointerDoubleClicked ({ 5, 5 });
    empty.pointerExited();
    EXPECT_EQ (r.take(), "keys -S, keys --");
}

TEST_F (ButtonArrayTest, ChangingTheKindOfTheHoveredItemDropsTheHover)
{
    array.pointerMoved ({ 5, 5 }, none);
    recorder.take();

    array.setKind (lit, ButtonKind::Normal);                 // not hovered: no report
    EXPECT_EQ (recorder.take(), "");
    array.setKind (normal, ButtonKind::Normal);              // no change
    EXPECT_EQ (recorder.take(), "");
    // The pointer has not moved, yet item 0 can no longer be hovered, so the array drops the hover
    // at once and says so.
    array.setKind (normal, ButtonKind::Inactive);
    EXPECT_EQ (recorder.take(), "hover -1");
    EXPECT_EQ (array.getHoveredIndex(), -1);

    array.setKind (99, ButtonKind::Normal);                  // outside the list: ignored
    array.setLit (-1, true);
    array.setUseAlternate (99, true);
    EXPECT_EQ (recorder.take(), "");
}

TEST_F (ButtonArrayTest, ManyChangesInOneFrameCostOneRepaint)
{
    array.flushRepaint();
    EXPECT_FALSE (array.isRepaintPending());

    array.setLit (normal, false);                            // unchanged: nothing scheduled
    EXPECT_FALSE (array.isRepaintPending());

    // Three changes of different sorts, a hover among them, share one pending flag, and a single
    // flush clears it.
    array.setLit (normal, true);
    array.setUseAlternate (lit, true);
    array.pointerMoved ({ 85, 5 }, none);
    EXPECT_TRUE (array.isRepaintPending());

    array.flushRepaint();
    EXPECT_FALSE (array.isRepaintPending());
    EXPECT_TRUE (array.getItem (normal)->lit);
    EXPECT_TRUE (array.getItem (lit)->useAlternate);
}

// A solid square image drawn into a wider item: centred, proportional, and as opaque as the
// chosen colour's alpha.
TEST (ButtonArrayPainting, ImagesAreCentredAndTakeOpacityFromTheirState)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    const auto& scheme = darkScheme;
    const auto bg = juce::Colours::black;
    const auto red = juce::Colour (0xFFFF0000u);
    const auto green = juce::Colour (0xFF00FF00u);

    juce::Image redSquare (juce::Image::ARGB, 10, 10, true, juce::SoftwareImageType());
    redSquare.clear (redSquare.getBounds(), red);
    juce::Image greenSquare (juce::Image::ARGB, 10, 10, true, juce::SoftwareImageType());
    greenSquare.clear (greenSquare.getBounds(), green);

    ButtonArray array;
    array.setBounds (0, 0, 400, 40);
    array.setColourScheme (scheme);
    for (int i = 0; i < 5; ++i)
    {
        const auto kind = i == 3 ? ButtonKind::AlwaysLit : i == 4 ? ButtonKind::HotZone : ButtonKind::Normal;
        auto index = array.addItem ({ i * 80, 0, 80, 40 }, kind, 0, i);
        // Even the hot zone gets images, so its empty area below is due to its kind and not to a
        // missing picture.
        array.getItem (index)->normalImage = redSquare;
        array.getItem (index)->alternateImage = greenSquare;
    }
    array.setLit (1, true);
    array.setUseAlternate (2, true);
    array.pointerMoved ({ 85, 5 }, {});                      // lit and hovered: no hover fill
    // Only one item is hovered at a time, so at the paint the hover belongs to item 0 and item 1
    // is merely lit.
    array.pointerMoved ({ 5, 5 }, {});                       // item 0 hovered and unlit

    auto image = Render::draw (400, 40, bg, [&] (juce::Graphics& g) { array.paint (g); });

    const auto dim = red.withAlpha (scheme.controlTextDim.getAlpha());
    const auto hover = bg.overlaidWith (scheme.hoverFill);

    // Item 0: hover fill at the sides, the image dimmed over it, 40 pixels square in the middle.
    EXPECT_TRUE (Render::near (image.getPixelAt (5, 20), hover));
    // The 10 by 10 image grows to the item's height, 40, and is centred in 80, covering x = 20 to
    // 59. Hence 24 and 40 show the image and 16 only the fill.
    EXPECT_TRUE (Render::near (image.getPixelAt (40, 20), hover.overlaidWith (dim)));
    EXPECT_TRUE (Render::near (image.getPixelAt (24, 20), hover.overlaidWith (dim)));
    EXPECT_TRUE (Render::near (image.getPixelAt (16, 20), hover));

    // Item 1: lit, full strength, no fill.
    EXPECT_TRUE (Render::near (image.getPixelAt (120, 20), red));
    EXPECT_EQ (image.getPixelAt (85, 20), bg);

    // Item 2: unlit and not hovered, dimmed; shows its alternate image.
    EXPECT_TRUE (Render::near (image.getPixelAt (200, 20), bg.overlaidWith (green.withAlpha (scheme.controlTextDim.getAlpha()))));
    EXPECT_EQ (image.getPixelAt (165, 20), bg);

    // Item 3: always lit at full strength; item 4 is a hot zone and draws nothing.
    EXPECT_TRUE (Render::near (image.getPixelAt (280, 20), red));
    EXPECT_FALSE (Render::anyInk (image, { 320, 0, 80, 40 }, bg));
}
}

// Scaled icons are kept between frames: a new image or new bounds must show on the next paint.
TEST (ButtonArrayPainting, ANewImageOrNewBoundsShowOnTheNextPaint)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    const auto bg = juce::Colours::black;
    auto square = [] (juce::Colour c)
    {
        juce::Image image (juce::Image::ARGB, 10, 10, true, juce::SoftwareImageType());
        image.clear (image.getBounds(), c);
        return image;
    };

    ButtonArray array;
    array.setBounds (0, 0, 200, 40);
    array.setColourScheme (darkScheme);
    const int index = array.addItem ({ 0, 0, 40, 40 }, ButtonKind::AlwaysLit, 0, 0);
    array.getItem (index)->normalImage = square (juce::Colours::red);
    auto paint = [&] { return Render::draw (200, 40, bg, [&] (juce::Graphics& g) { array.paint (g); }); };

    EXPECT_EQ (paint().getPixelAt (20, 20), juce::Colour (0xFFFF0000u));

    // The image is replaced directly on the item, with no setter to announce it, so paint() has to
    // notice the change itself.
    array.getItem (index)->normalImage = square (juce::Colours::blue);
    EXPECT_EQ (paint().getPixelAt (20, 20), juce::Colour (0xFF0000FFu));

    array.getItem (index)->bounds = { 100, 10, 20, 20 };
    const auto moved = paint();
    EXPECT_EQ (moved.getPixelAt (20, 20), bg);
    EXPECT_EQ (moved.getPixelAt (110, 20), juce::Colour (0xFF0000FFu));
    EXPECT_EQ (Render::inkBounds (moved, moved.getBounds(), bg), juce::Rectangle<int> (100, 10, 20, 20));

    array.getItem (index)->normalImage = {};
    EXPECT_FALSE (Render::anyInk (paint(), { 0, 0, 200, 40 }, bg));
}

// On a display with two pixels per logical pixel, an icon with twice the item's resolution keeps
// its sharp edges.
TEST (ButtonArrayPainting, AScaledDisplayGetsTheIconsFullResolution)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    juce::Image icon (juce::Image::ARGB, 20, 20, true, juce::SoftwareImageType());
    icon.clear ({ 0, 0, 10, 20 }, juce::Colours::red);
    icon.clear ({ 10, 0, 10, 20 }, juce::Colours::blue);

    ButtonArray array;
    // Ten logical pixels become 20 real ones under the scale below, exactly the icon's own size.
    array.setBounds (0, 0, 10, 10);
    array.setColourScheme (darkScheme);
    array.getItem (array.addItem ({ 0, 0, 10, 10 }, ButtonKind::AlwaysLit, 0, 0))->normalImage = icon;

    const auto image = Render::draw (20, 20, juce::Colours::black, [&] (juce::Graphics& g)
    {
        g.addTransform (juce::AffineTransform::scale (2.0f));
        array.paint (g);
    });
    // Pixels 9 and 10 lie on either side of the seam between red and blue. An icon first shrunk to
    // 10 by 10 and then enlarged with smoothing would mix the colours here.
    EXPECT_EQ (image.getPixelAt (9, 10), juce::Colour (0xFFFF0000u));
    EXPECT_EQ (image.getPixelAt (10, 10), juce::Colour (0xFF0000FFu));
}
