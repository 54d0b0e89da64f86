#include "Render.h"

#include <midi/Tracker.h>
#include <ui/HeadDrawing.h>

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

TEST (HeadWireframe, DepthBandsFollowTheCosineThresholds)
{
    HeadWireframe w;
    EXPECT_NEAR (w.getDepthThreshold (0), -0.995185f, 1e-6f);
    EXPECT_NEAR (w.getDepthThreshold (15), 0.995185f, 1e-6f);

    struct Case { float depth; int band; };
    const Case cases[] = {
        { -1.0f, 0 }, { -0.99f, 0 }, { -0.95f, 1 }, { 0.0f, 7 }, { 0.1f, 8 }, { 0.99f, 14 }, { 1.0f, 15 },
        { 5.0f, 15 }, { -5.0f, 0 },
        { w.getDepthThreshold (1), 0 },    // equal to a threshold: the lower band
        { w.getDepthThreshold (8), 7 },
        { std::nextafter (w.getDepthThreshold (8), 1.0f), 8 },
        { w.getDepthThreshold (15), 14 },
    };
    for (auto c : cases)
        EXPECT_EQ (w.bandOf (c.depth), c.band) << c.depth;
}

TEST (HeadPalette, RampsRunFromTheEndColourNearToTheStartColourFar)
{
    const HeadPalette p (darkScheme);
    EXPECT_EQ (p.normalRamp[0], darkScheme.firstRampEnd);
    EXPECT_EQ (p.normalRamp[15], darkScheme.firstRampStart);
    EXPECT_EQ (p.focusRamp[0], darkScheme.secondRampEnd);
    EXPECT_EQ (p.focusRamp[15], darkScheme.secondRampStart);

    // Band 8: 0x38 * 0.52174997 + 0xD4 * 0.47825003 = 130.61 -> 130 (truncated).
    EXPECT_EQ (p.normalRamp[8], juce::Colour (0xFF828282u));
    // Each channel on its own: red 0x92 * w + 0xF4 * (1 - w), blue 0x30 * w + 0xAC * (1 - w).
    EXPECT_EQ (p.focusRamp[8], juce::Colour ((juce::uint8) 192, (juce::uint8) 65, (juce::uint8) 107, (juce::uint8) 255));

    // Alpha is ramped like any other channel.
    const auto half = HeadPalette::rampColour (juce::Colour (0x00000000u), juce::Colour (0xFFFFFFFFu), 8);
    EXPECT_EQ (half.getAlpha(), 121);

    EXPECT_FLOAT_EQ (p.lineWidths[0], 0.065f);
    EXPECT_FLOAT_EQ (p.lineWidths[15], 0.033f);
    for (int i = 1; i < 16; ++i)
        EXPECT_LT (p.lineWidths[i], p.lineWidths[i - 1]);
}

// The bands of every vertex the wire frame passes through at a screen position (head units).
std::set<int> bandsAt (const HeadWireframe& w, juce::Point<float> screen)
{
    std::set<int> bands;
    for (int i = 0; i < w.getNumSegments(); ++i)
    {
        const auto& segment = w.getSegment (i);
        for (juce::Path::Iterator it (segment.path); it.next();)
            if (std::abs (it.x1 - screen.x) < 1.0e-4f && std::abs (it.y1 - screen.y) < 1.0e-4f)
                bands.insert (segment.band);
    }
    return bands;
}

TEST (HeadWireframe, TheBackOfTheHeadIsNearFromBehindAndTheFaceAfterAHalfTurn)
{
    HeadWireframe w;
    const juce::Point<float> noseTip { 0.0f, 0.083f };        // (0, .762, -.083)
    const juce::Point<float> backOfHead { 0.0f, -0.232f };    // (0, -.671, .232)

    // From behind, depth is the forward coordinate: the nose tip (.762) lies in band 11, the
    // back of the head (-.671) in band 3. A half turn swaps them.
    w.buildWireframe (Orientation());
    EXPECT_EQ (bandsAt (w, noseTip).count (11), 1u);
    EXPECT_EQ (bandsAt (w, backOfHead).count (3), 1u);

    w.buildWireframe (Orientation::fromAngles (pi, 0.0f, 0.0f));
    EXPECT_EQ (bandsAt (w, noseTip).count (3), 1u);
    EXPECT_EQ (bandsAt (w, backOfHead).count (11), 1u);

    // From above, depth is down: the crown (.986 up) is the nearest band.
    w.setPlanView (true);
    w.buildWireframe (Orientation());
    EXPECT_EQ (bandsAt (w, { 0.0f, 0.0f }).count (0), 1u);
}

TEST (HeadWireframe, SegmentsMeetAndPolylinesStayWhole)
{
    HeadWireframe w;
    w.buildWireframe (Orientation::fromAngles (0.4f, 0.3f, -0.2f));

    // 231 points in eight polylines; the closing line of the neck ring and the shared point at
    // every band change add one line each, so the vertices are the points plus the joins.
    int vertices = 0, subPaths = 0;
    for (int i = 0; i < w.getNumSegments(); ++i)
    {
        const auto& s = w.getSegment (i);
        EXPECT_GE (s.band, 0);
        EXPECT_LE (s.band, 15);
        for (juce::Path::Iterator it (s.path); it.next();)
        {
            ++vertices;
            subPaths += it.elementType == juce::Path::Iterator::startNewSubPath ? 1 : 0;
        }
    }
    EXPECT_EQ (subPaths, w.getNumSegments());
    const int joins = w.getNumSegments() - 8;
    EXPECT_EQ (vertices, 231 + 1 + joins);

    // Neighbouring segments of one polyline share the point where the band changes.
    int shared = 0;
    for (int i = 1; i < w.getNumSegments(); ++i)
    {
        juce::Path::Iterator start (w.getSegment (i).path);
        start.next();
        juce::Point<float> last;
        for (juce::Path::Iterator it (w.getSegment (i - 1).path); it.next();)
            last = { it.x1, it.y1 };
        shared += last == juce::Point<float> (start.x1, start.y1) ? 1 : 0;
    }
    EXPECT_GE (shared, joins);
    EXPECT_GT (joins, 8);
}

// Segments are reused from build to build: a build after a busier one must leave nothing of it.
TEST (HeadWireframe, ARebuildMatchesAFreshBuild)
{
    const auto busy = Orientation::fromAngles (0.4f, 0.3f, -0.2f);
    const auto calm = Orientation();

    HeadWireframe reused, fresh;
    reused.buildWireframe (busy);
    reused.buildWireframe (calm);
    fresh.buildWireframe (calm);

    ASSERT_EQ (reused.getNumSegments(), fresh.getNumSegments());
    for (int i = 0; i < fresh.getNumSegments(); ++i)
    {
        EXPECT_EQ (reused.getSegment (i).band, fresh.getSegment (i).band) << i;
        EXPECT_TRUE (reused.getSegment (i).path == fresh.getSegment (i).path) << i;
    }

    reused.clear();
    EXPECT_EQ (reused.getNumSegments(), 0);
}

//==============================================================================
class HeadPaintingTest : public ::testing::Test
{
protected:
    static constexpr float s = 45.0f;
    const juce::Point<float> centre { 100.0f, 100.0f };
    const juce::Colour bg = darkScheme.controlBackground;

    juce::Image drawHead (const Orientation& o, bool planView, int marks = 0, const juce::String& caption = {}, bool focused = false)
    {
        wireframe.setPlanView (planView);
        wireframe.buildWireframe (o);
        return Render::draw (200, 200, bg, [&] (juce::Graphics& g) { wireframe.drawHead (g, centre, s, palette, caption, focused, marks); });
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    HeadWireframe wireframe;
    HeadPalette palette { darkScheme };
};

TEST_F (HeadPaintingTest, FromBehindTheProfileIsAVerticalLineThroughTheCentre)
{
    auto image = drawHead (Orientation(), false);

    // Ink on the centre column from the top of the head (z = .986) down to the chin (z = -.63).
    for (int y = (int) (100 - 0.97f * s); y <= (int) (100 + 0.62f * s); ++y)
        EXPECT_TRUE (Render::isInk (image, 100, y, bg)) << "row " << y;

    // A few pixels to the side there are gaps: the column is one line, not a crossing.
    int gaps = 0;
    for (int y = (int) (100 - 0.9f * s); y <= (int) (100 + 0.6f * s); ++y)
        gaps += Render::isInk (image, 107, y, bg) ? 0 : 1;
    EXPECT_GT (gaps, 30);

    // Where the back of the head (band 4 there) covers the face line, it is drawn over it.
    EXPECT_TRUE (Render::near (image.getPixelAt (100, 110), palette.normalRamp[4], 6));

    // The lowest curve is the neck ring (its front at z = -.771), the head is symmetric.
    const auto ink = Render::inkBounds (image, image.getBounds(), bg);
    EXPECT_NEAR (ink.getBottom(), 100 + 0.771f * s + 1.0f, 1.5f);
    EXPECT_NEAR (ink.getY(), 100 - 0.986f * s - 1.0f, 1.5f);
    EXPECT_NEAR (ink.getCentreX(), 100, 1);
    const auto bottomRow = Render::inkBounds (image, { 0, ink.getBottom() - 1, 200, 1 }, bg);
    EXPECT_NEAR (bottomRow.getCentreX(), 100, 2);
    EXPECT_LT (bottomRow.getWidth(), 20);
}

TEST_F (HeadPaintingTest, FromAboveTheHeadSitsOnAFilledDiscWithTheCrownNearest)
{
    auto image = drawHead (Orientation(), true);
    const auto disc = darkScheme.headDiscFill;

    int discPixels = 0, inside = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
        {
            const float r = juce::Point<float> ((float) x + 0.5f, (float) y + 0.5f).getDistanceFrom (centre);
            if (r < s - 1.0f)
            {
                ++inside;
                discPixels += image.getPixelAt (x, y) == disc ? 1 : 0;
            }
            else if (r > s + 1.0f && y < 100 + 0.8f * s)
            {
                EXPECT_EQ (image.getPixelAt (x, y), bg) << x << "," << y;
            }
        }
    EXPECT_GT (discPixels, inside / 2);

    // The top of the head, in the centre, is the nearest band.
    EXPECT_TRUE (Render::near (image.getPixelAt (100, 100), palette.normalRamp[0], 12));
}

// The bands are filled from outlines built here rather than by the general stroker; drawn
// over the same frame, the two must agree but for anti-aliasing at joints and round ends.
TEST_F (HeadPaintingTest, BandsMatchAStrokeWithBevelledJointsAndRoundEnds)
{
    for (bool planView : { false, true })
        for (auto o : { Orientation(), Orientation::fromAngles (0.4f, 0.3f, -0.2f), Orientation::fromAngles (2.5f, -1.0f, 0.7f) })
        {
            const auto image = drawHead (o, planView);
            const auto reference = Render::draw (200, 200, bg, [&] (juce::Graphics& g)
            {
                if (planView)
                {
                    g.setColour (darkScheme.headDiscFill);
                    g.fillEllipse (centre.x - s, centre.y - s, 2.0f * s, 2.0f * s);
                }
                g.setColour (darkScheme.controlBackground);
                for (int i = 0; i < 4; ++i)
                    g.fillEllipse (centre.x - 0.86f * s + (float) i * s / 5.0f, centre.y + 0.86f * s, s / 6.0f, s / 6.0f);

                const auto toPixels = juce::AffineTransform::scale (s).translated (centre);
                for (int band = 15; band >= 0; --band)
                {
                    g.setColour (palette.normalRamp[band]);
                    const juce::PathStrokeType stroke (s * palette.lineWidths[band], juce::PathStrokeType::beveled, juce::PathStrokeType::rounded);
                    for (int i = 0; i < wireframe.getNumSegments(); ++i)
                        if (wireframe.getSegment (i).band == band)
                            g.strokePath (wireframe.getSegment (i).path, stroke, toPixels);
                }
            });

            int ink = 0, off = 0, worst = 0;
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 200; ++x)
                {
                    const auto a = image.getPixelAt (x, y), b = reference.getPixelAt (x, y);
                    const int d = juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                              std::abs (a.getBlue() - b.getBlue()));
                    ink += Render::isInk (reference, x, y, bg) ? 1 : 0;
                    off += d > 16 ? 1 : 0;
                    worst = juce::jmax (worst, d);
                }

            EXPECT_GT (ink, 1500);
            EXPECT_LT (off, 50) << (planView ? "above" : "behind");
            EXPECT_LT (worst, 64) << (planView ? "above" : "behind");
        }
}

TEST_F (HeadPaintingTest, MarksShowTheCount)
{
    const auto dim = bg.overlaidWith (darkScheme.controlTextDim);
    const auto bright = darkScheme.controlText;

    struct Case { int marks; int dimCount; int brightCount; };
    for (auto c : { Case { 0, 0, 0 }, Case { 1, 1, 0 }, Case { 3, 3, 0 }, Case { 4, 0, 4 }, Case { 5, 4, 0 } })
    {
        auto image = drawHead (Orientation(), false, c.marks);
        int dimSeen = 0, brightSeen = 0, leftmost = 4;
        for (int i = 0; i < 4; ++i)
        {
            const auto p = image.getPixelAt ((int) (100 - 0.86f * s + (float) i * s / 5.0f + s / 12.0f),
                                             (int) (100 + 0.86f * s + s / 12.0f));
            if (Render::near (p, dim))
            {
                ++dimSeen;
                leftmost = juce::jmin (leftmost, i);
            }
            brightSeen += p == bright ? 1 : 0;
            EXPECT_TRUE (Render::near (p, dim) || p == bright || p == bg) << "mark " << i;
        }
        EXPECT_EQ (dimSeen, c.dimCount) << c.marks;
        EXPECT_EQ (brightSeen, c.brightCount) << c.marks;
        if (c.dimCount > 0 && c.dimCount < 4)
        {
            EXPECT_EQ (leftmost, 0);
        }
    }
}

TEST_F (HeadPaintingTest, CaptionsShowTheirLastThreeCharacters)
{
    auto caption = [&] (const juce::String& text)
    {
        return Render::draw (200, 200, bg, [&] (juce::Graphics& g) { HeadWireframe::drawCaption (g, centre, s, palette, text, -0.25f * s); });
    };

    const auto cde = caption ("CDE");
    EXPECT_TRUE (Render::anyInk (cde, cde.getBounds(), bg));
    EXPECT_TRUE (Render::sameImage (caption ("ABCDE"), cde));
    EXPECT_FALSE (Render::sameImage (caption ("BCDE"), caption ("BCD")));
    EXPECT_FALSE (Render::anyInk (caption ({}), cde.getBounds(), bg));

    // Two characters are drawn whole, centred on the tile.
    const auto ab = Render::inkBounds (caption ("AB"), { 0, 0, 200, 200 }, bg);
    EXPECT_NEAR (ab.getCentreX(), 100, 2);
    EXPECT_GT (ab.getWidth(), 30);
    EXPECT_EQ (HeadWireframe::shownCaption (juce::String (juce::CharPointer_UTF8 ("x\xc3\xa9\xc3\xa8\xc3\xaa"))),
               juce::String (juce::CharPointer_UTF8 ("\xc3\xa9\xc3\xa8\xc3\xaa")));

    // In a head, the caption sits between the far and the near lines.
    const auto withCaption = drawHead (Orientation(), false, 0, "ABCDE");
    const auto without = drawHead (Orientation(), false);
    EXPECT_FALSE (Render::sameImage (withCaption, without));
}

TEST_F (HeadPaintingTest, TheBootloaderIsARingWithTwoWords)
{
    auto image = Render::draw (200, 200, bg, [&] (juce::Graphics& g) { HeadWireframe::drawBootloader (g, centre, s, palette, {}); });
    const auto ring = bg.overlaidWith (darkScheme.captionText);

    EXPECT_TRUE (Render::near (image.getPixelAt (100 + 45, 100), ring, 40));
    EXPECT_TRUE (Render::near (image.getPixelAt (100, 100 - 45), ring, 40));
    EXPECT_TRUE (Render::near (image.getPixelAt (100 - 45, 100), ring, 40));

    // The two words, inside the ring: "BOOT-" centred 22 pixels above the centre, the wider
    // "LOADER" 4 pixels above it; nothing below them.
    const juce::Rectangle<int> inner (100 - 34, 0, 68, 200);     // clear of the ring at these heights
    const auto boot = Render::inkBounds (image, inner.withY (100 - 27).withHeight (10), bg);
    const auto loader = Render::inkBounds (image, inner.withY (100 - 9).withHeight (10), bg);
    ASSERT_FALSE (boot.isEmpty());
    ASSERT_FALSE (loader.isEmpty());
    EXPECT_NEAR (boot.getCentreX(), 100, 2);
    EXPECT_NEAR (loader.getCentreX(), 100, 2);
    EXPECT_GT (loader.getWidth(), boot.getWidth());
    EXPECT_FALSE (Render::anyInk (image, { 100 - 20, 100 + 10, 40, 20 }, bg));
    const auto words = Render::inkBounds (image, { 100 - 25, 100 - 34, 50, 42 }, bg);
    EXPECT_NEAR (words.getY(), 100 - 22 - 6, 3);
    EXPECT_NEAR (words.getBottom(), 100 - 4 + 7, 3);

    // With a caption, its characters appear below the words.
    auto captioned = Render::draw (200, 200, bg, [&] (juce::Graphics& g) { HeadWireframe::drawBootloader (g, centre, s, palette, "XYZ12"); });
    EXPECT_TRUE (Render::anyInk (captioned, { 100 - 20, 100 + 10, 40, 20 }, bg));
}

//==============================================================================
// A tile is drawn through a clip around it; whatever it shows must stay well inside that clip,
// or the clip would cut it off. The widest cases: turned heads, from above, bootloaders, captions.
TEST_F (HeadPaintingTest, EveryTileStaysWellInsideItsOwnArea)
{
    Tracker tracker ("ABCDE");
    tracker.markCount = 4;
    const auto centre2 = HeadWireframe::slotCentre (2);
    const auto inner = juce::Rectangle<int> (122, 122).withCentre (centre2.roundToInt());

    for (bool planView : { false, true })
        for (float yaw : { 0.0f, 0.8f, 1.6f, 2.4f })
            for (auto state : { HeadWireframe::Slot { &tracker, true, false, "ABCDE", true, false },
                                HeadWireframe::Slot { &tracker, true, true, "ABCDE", false, false },
                                HeadWireframe::Slot { &tracker, false, false, "ABCDE", false, false } })
            {
                wireframe.setPlanView (planView);
                tracker.orientation.publish (Orientation::fromAngles (yaw, 1.0f, 0.7f));
                auto image = Render::draw (236, 318, bg, [&] (juce::Graphics& g) { wireframe.drawSlot (g, 2, darkScheme, state); });
                const auto ink = Render::inkBounds (image, image.getBounds(), bg);
                EXPECT_FALSE (ink.isEmpty());
                EXPECT_TRUE (inner.contains (ink)) << ink.toString() << " yaw " << yaw << (planView ? " above" : " behind");
            }
}

TEST_F (HeadPaintingTest, SlotsDrawHeadsBootloadersAndRings)
{
    EXPECT_EQ (HeadWireframe::slotCentre (0), juce::Point<float> (164.0f, 74.0f));
    EXPECT_EQ (HeadWireframe::slotCentre (1), juce::Point<float> (60.0f, 170.0f));
    EXPECT_EQ (HeadWireframe::slotCentre (2), juce::Point<float> (164.0f, 170.0f));
    EXPECT_EQ (HeadWireframe::slotCentre (9), juce::Point<float> (60.0f, 554.0f));

    Tracker tracker ("ABCDE");
    tracker.markCount = 4;
    tracker.orientation.publish (Orientation::fromAngles (0.0f, 0.0f, 0.0f));

    auto slot = [&] (HeadWireframe::Slot state)
    {
        return Render::draw (236, 222, bg, [&] (juce::Graphics& g) { wireframe.drawSlot (g, 2, darkScheme, state); });
    };
    const int cx = 164, cy = 170;
    const auto ring = bg.overlaidWith (darkScheme.hoverFill);

    // A connected tracker: the head, with its profile through the centre and its four marks.
    auto head = slot ({ &tracker, true, false, {}, false, false });
    EXPECT_TRUE (Render::isInk (head, cx, cy - 30, bg));
    EXPECT_EQ (head.getPixelAt ((int) (cx - 0.86f * s + s / 12.0f), (int) (cy + 0.86f * s + s / 12.0f)), darkScheme.controlText);
    EXPECT_FALSE (Render::near (head.getPixelAt (cx + 45, cy), ring, 2));

    // Focused: the second ramp.
    auto focused = slot ({ &tracker, true, false, {}, true, false });
    EXPECT_TRUE (Render::near (focused.getPixelAt (cx, cy + 10), HeadPalette (darkScheme).focusRamp[4], 6));

    // Disconnected or locked: the faint ring with the caption on it, no head.
    for (auto state : { HeadWireframe::Slot { &tracker, false, false, "ABCDE", false, false },
                        HeadWireframe::Slot { &tracker, true, false, "ABCDE", false, true } })
    {
        auto image = slot (state);
        EXPECT_TRUE (Render::near (image.getPixelAt (cx + 45, cy), ring, 2));
        EXPECT_TRUE (Render::near (image.getPixelAt (cx, cy - 45), ring, 2));
        EXPECT_FALSE (Render::anyInk (image, { cx - 10, cy - 40, 20, 15 }, bg)) << "no wire frame";
        EXPECT_TRUE (Render::anyInk (image, { cx - 30, cy - 10, 60, 20 }, bg)) << "the caption";
    }

    // A connected bootloader: the bright ring and the words, no wire frame.
    auto boot = slot ({ &tracker, true, true, {}, false, false });
    EXPECT_TRUE (Render::near (boot.getPixelAt (cx + 45, cy), bg.overlaidWith (darkScheme.captionText), 40));
    EXPECT_TRUE (Render::anyInk (boot, { cx - 30, cy - 27, 60, 10 }, bg));
    EXPECT_FALSE (Render::anyInk (boot, { cx - 10, cy + 10, 20, 25 }, bg));

    // A connected device without a record draws no stale head.
    auto noRecord = slot ({ nullptr, true, false, {}, false, false });
    EXPECT_FALSE (Render::isInk (noRecord, cx, cy - 30, bg));
}
}
