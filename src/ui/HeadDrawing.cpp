#include "HeadDrawing.h"

#include <midi/Tracker.h>

#include <cmath>

namespace
{
// The head model: x to the right, y forward out of the face, z up, in head units. Each table
// leaves out the coordinate that is constant along it.

// Mid-line profile, x = 0: (y, z).
constexpr float profile[][2] {
    { -.414f, -.630f }, { -.431f, -.564f }, { -.439f, -.522f }, { -.464f, -.389f }, { -.506f, -.290f },
    { -.539f, -.199f }, { -.580f, -.099f }, { -.638f, .058f }, { -.671f, .232f }, { -.671f, .340f },
    { -.663f, .472f }, { -.613f, .613f }, { -.564f, .696f }, { -.472f, .820f }, { -.331f, .920f },
    { -.166f, .986f }, { 0.0f, .986f }, { .124f, .978f }, { .249f, .945f }, { .406f, .878f },
    { .481f, .820f }, { .580f, .696f }, { .613f, .622f }, { .655f, .464f }, { .663f, .389f },
    { .663f, .307f }, { .655f, .240f }, { .671f, .191f }, { .746f, 0.0f }, { .762f, -.083f },
    { .746f, -.108f }, { .638f, -.141f }, { .622f, -.149f }, { .630f, -.166f }, { .671f, -.215f },
    { .663f, -.232f }, { .564f, -.273f }, { .655f, -.298f }, { .663f, -.315f }, { .638f, -.340f },
    { .622f, -.381f }, { .613f, -.439f }, { .622f, -.481f }, { .622f, -.514f }, { .597f, -.539f },
    { .564f, -.564f }, { .514f, -.580f }, { .481f, -.588f }, { .414f, -.572f }, { .315f, -.539f },
    { .224f, -.514f }, { .166f, -.489f }, { .116f, -.439f },
};

// Diagonal meridian, x = y = t: (t, z).
constexpr float diagonal[][2] {
    { -.281f, -.638f }, { -.281f, -.564f }, { -.299f, -.389f }, { -.322f, -.273f }, { -.369f, -.099f },
    { -.416f, .058f }, { -.439f, .232f }, { -.439f, .340f }, { -.434f, .472f }, { -.416f, .613f },
    { -.387f, .696f }, { -.322f, .820f }, { -.223f, .920f }, { -.100f, .978f }, { 0.0f, .986f },
    { .117f, .970f }, { .234f, .895f }, { .299f, .820f }, { .357f, .721f }, { .393f, .622f },
    { .416f, .481f }, { .422f, .389f }, { .422f, .307f }, { .428f, .240f }, { .439f, .166f },
    { .439f, .041f }, { .422f, -.083f }, { .398f, -.157f }, { .375f, -.257f }, { .346f, -.348f },
    { .293f, -.448f }, { .264f, -.481f }, { .229f, -.506f }, { .205f, -.506f },
};

// Neck ring: (x, y, z).
constexpr float neck[][3] {
    { -.414f, 0.0f, -.680f }, { -.373f, -.149f, -.655f }, { -.282f, -.282f, -.638f }, { -.149f, -.373f, -.630f },
    { 0.0f, -.414f, -.630f }, { .149f, -.373f, -.630f }, { .282f, -.282f, -.638f }, { .373f, -.149f, -.655f },
    { .414f, 0.0f, -.680f }, { .389f, .141f, -.704f }, { .290f, .290f, -.738f }, { .149f, .365f, -.762f },
    { 0.0f, .398f, -.771f }, { -.149f, .365f, -.762f }, { -.290f, .290f, -.738f }, { -.389f, .141f, -.704f },
};

// Side meridian with the ear, y = 0: (x, z).
constexpr float side[][2] {
    { 0.0f, .986f }, { .091f, .978f }, { .166f, .961f }, { .249f, .928f }, { .356f, .862f }, { .439f, .754f },
    { .481f, .688f }, { .514f, .605f }, { .539f, .448f }, { .547f, .315f }, { .539f, .249f }, { .572f, .265f },
    { .597f, .240f }, { .605f, .207f }, { .613f, .124f }, { .588f, 0.0f }, { .539f, -.108f }, { .497f, -.157f },
    { .481f, -.157f }, { .464f, -.141f }, { .414f, -.249f }, { .356f, -.365f }, { .315f, -.414f }, { .273f, -.439f },
};

// Half equator with the ear, z = 0: (x, y).
constexpr float equator[][2] {
    { 0.0f, .746f }, { .033f, .721f }, { .066f, .671f }, { .075f, .655f }, { .124f, .613f }, { .240f, .564f },
    { .340f, .514f }, { .439f, .448f }, { .497f, .348f }, { .530f, .249f }, { .539f, .199f }, { .547f, .075f },
    { .613f, -.091f }, { .605f, -.149f }, { .555f, -.149f }, { .539f, -.199f }, { .506f, -.282f }, { .456f, -.365f },
    { .398f, -.439f }, { .315f, -.506f }, { .215f, -.564f }, { .116f, -.597f }, { 0.0f, -.613f },
};

struct Vec3 { float x, y, z; };

enum class Table { neckRing, equatorHalf, sideMeridian, midProfile, diagonalMeridian };

int tableSize (Table t) noexcept
{
    switch (t)
    {
        case Table::neckRing:          return (int) std::size (neck);
        case Table::equatorHalf:       return (int) std::size (equator);
        case Table::sideMeridian:      return (int) std::size (side);
        case Table::midProfile:        return (int) std::size (profile);
        case Table::diagonalMeridian:  return (int) std::size (diagonal);
    }
    return 0;
}

Vec3 tablePoint (Table t, int i) noexcept
{
    switch (t)
    {
        case Table::neckRing:          return { neck[i][0], neck[i][1], neck[i][2] };
        case Table::equatorHalf:       return { equator[i][0], equator[i][1], 0.0f };
        case Table::sideMeridian:      return { side[i][0], 0.0f, side[i][1] };
        case Table::midProfile:        return { 0.0f, profile[i][0], profile[i][1] };
        case Table::diagonalMeridian:  return { diagonal[i][0], diagonal[i][0], diagonal[i][1] };
    }
    return {};
}

// The eight drawn polylines, in the order they are built.
struct Polyline { Table table; bool reversed; bool mirrored; };

constexpr Polyline polylines[] {
    { Table::neckRing,         false, true  },     // closed
    { Table::equatorHalf,      true,  false },
    { Table::equatorHalf,      false, true  },
    { Table::sideMeridian,     true,  false },
    { Table::sideMeridian,     false, true  },
    { Table::midProfile,       false, true  },
    { Table::diagonalMeridian, false, true  },
    { Table::diagonalMeridian, false, false },
};

// Beyond the head's radius, room for the line widths, the bootloader's words and the caption.
constexpr float tileMargin = 20.0f;

// Weights of the 16 ramp steps: even steps near the ends, wide ones in the middle.
constexpr float rampWeights[HeadPalette::numBands] {
    0.0f, 0.042568866f, 0.086615421f, 0.1315925f, 0.17904517f, 0.23284906f, 0.30147102f, 0.39737949f,
    0.52174997f, 0.64612049f, 0.74202895f, 0.81065094f, 0.86445481f, 0.91190749f, 0.95688456f, 1.0f,
};
}

//==============================================================================
HeadPalette::HeadPalette (const ColourScheme& s)
    : scheme (&s)
{
    for (int i = 0; i < numBands; ++i)
    {
        normalRamp[i] = rampColour (s.firstRampStart, s.firstRampEnd, i);
        focusRamp[i] = rampColour (s.secondRampStart, s.secondRampEnd, i);
        lineWidths[i] = ((float) (15 - i) * s.lineWidthStart + (float) i * s.lineWidthEnd) / 15.0f;
    }
}

juce::Colour HeadPalette::rampColour (juce::Colour start, juce::Colour end, int i)
{
    const float w = rampWeights[juce::jlimit (0, numBands - 1, i)];
    auto mix = [w] (juce::uint8 a, juce::uint8 b) { return (juce::uint8) ((float) a * w + (float) b * (1.0f - w)); };
    return juce::Colour (mix (start.getRed(), end.getRed()),
                         mix (start.getGreen(), end.getGreen()),
                         mix (start.getBlue(), end.getBlue()),
                         mix (start.getAlpha(), end.getAlpha()));
}

//==============================================================================
HeadWireframe::HeadWireframe()
{
    for (int i = 0; i < numBands; ++i)
        depthThresholds[i] = -std::cos (((float) i + 0.5f) * juce::MathConstants<float>::pi / (float) numBands);
}

int HeadWireframe::bandOf (float depth) const noexcept
{
    int k = 0;
    for (int step = 8; step > 0; step /= 2)
        if (depth > depthThresholds[k + step])
            k += step;
    return k;
}

void HeadWireframe::lineToLastSegment (float x, float y)
{
    if (numSegments > 0)
        segments.getUnchecked (numSegments - 1)->path.lineTo (x, y);
}

void HeadWireframe::addPoint (float x, float y, float depth)
{
    const int b = bandOf (depth);

    if (b == currentBand)
    {
        lineToLastSegment (x, y);
        return;
    }

    if (currentBand == -1)
    {
        firstPoint[0] = x;
        firstPoint[1] = y;
    }
    else
    {
        // The old piece ends where the new one starts, so the line stays unbroken.
        lineToLastSegment (x, y);
    }

    auto* segment = numSegments < segments.size() ? segments.getUnchecked (numSegments) : segments.add (new WireSegment());
    ++numSegments;
    segment->band = b;
    segment->path.clear();
    segment->path.startNewSubPath (x, y);
    currentBand = b;
}

void HeadWireframe::clear()
{
    const juce::ScopedLock sl (lock);
    numSegments = 0;
    currentBand = -1;
}

void HeadWireframe::buildWireframe (Tracker& tracker)
{
    tracker.orientation.take();
    buildWireframe (tracker.orientation.current());
}

void HeadWireframe::buildWireframe (const Orientation& orientation)
{
    const juce::ScopedLock sl (lock);
    const float* m = orientation.m;

    numSegments = 0;
    currentBand = -1;

    for (size_t line = 0; line < std::size (polylines); ++line)
    {
        const auto& polyline = polylines[line];
        const int n = tableSize (polyline.table);

        for (int j = 0; j < n; ++j)
        {
            auto v = tablePoint (polyline.table, polyline.reversed ? n - 1 - j : j);
            if (polyline.mirrored)
                v.x = -v.x;

            const float p0 = m[0] * v.x + m[1] * v.y + m[2] * v.z;
            const float p1 = m[3] * v.x + m[4] * v.y + m[5] * v.z;
            const float p2 = m[6] * v.x + m[7] * v.y + m[8] * v.z;

            // Larger depth is farther from the viewer.
            if (planView)
                addPoint (p0, -p1, -p2);
            else
                addPoint (p0, -p2, p1);
        }

        if (line == 0)
            lineToLastSegment (firstPoint[0], firstPoint[1]);

        currentBand = -1;
    }
}

juce::Path HeadWireframe::sideProfile()
{
    juce::Path p;
    p.startNewSubPath (profile[0][0], -profile[0][1]);
    for (size_t i = 1; i < std::size (profile); ++i)
        p.lineTo (profile[i][0], -profile[i][1]);
    return p;
}

//==============================================================================
juce::String HeadWireframe::shownCaption (const juce::String& caption)
{
    return caption.length() > 3 ? caption.getLastCharacters (3) : caption;
}

void HeadWireframe::drawCaption (juce::Graphics& g, juce::Point<float> centre, float s, const HeadPalette& palette,
                                 const juce::String& caption, float yOffset)
{
    if (caption.isEmpty())
        return;

    g.setColour (palette.scheme->captionText);
    g.setFont (juce::Font (0.8f * s, juce::Font::bold));
    g.drawText (shownCaption (caption), juce::Rectangle<float> (centre.x - s, centre.y + yOffset, 2.0f * s, s),
                juce::Justification::centred, true);
}

void HeadWireframe::fillWithinBounds (juce::Graphics& g, const juce::Path& path)
{
    // The renderer scans every row of the clip for a path, so clip to the path first: a band
    // or a mark covers a few rows, the tile many.
    const juce::Graphics::ScopedSaveState save (g);
    if (g.reduceClipRegion (path.getBounds().getSmallestIntegerContainer().expanded (1)))
        g.fillPath (path);
}

void HeadWireframe::addStrokeOutline (juce::Path& dest, const juce::Path& polyline, juce::Point<float> centre,
                                      float scale, float halfWidth) const
{
    auto& points = outlinePoints;
    auto& offsets = outlineOffsets;
    points.clearQuick();
    offsets.clearQuick();

    for (juce::Path::Iterator it (polyline); it.next();)
    {
        if (it.elementType != juce::Path::Iterator::startNewSubPath && it.elementType != juce::Path::Iterator::lineTo)
            continue;

        // A line shorter than this has no direction to offset along.
        const juce::Point<float> q (centre.x + scale * it.x1, centre.y + scale * it.y1);
        if (points.isEmpty() || points.getLast().getDistanceSquaredFrom (q) > 1.0e-4f)
            points.add (q);
    }

    const int n = points.size();
    if (n < 2)
        return;

    // Per line: the offset to its left side, half the width long.
    for (int i = 0; i + 1 < n; ++i)
    {
        const auto d = points.getUnchecked (i + 1) - points.getUnchecked (i);
        const float k = halfWidth / std::sqrt (d.x * d.x + d.y * d.y);
        offsets.add ({ d.y * k, -d.x * k });
    }

    // A round end as a half circle of three chords: at three pixels wide they stay within a
    // fifth of a pixel of the arc, where the curves of a general stroker cost the renderer
    // several times the edges. From the side `from` through `outward` to the opposite side;
    // the caller draws the two sides.
    const auto addRoundEnd = [&dest] (juce::Point<float> q, juce::Point<float> from, juce::Point<float> outward)
    {
        constexpr float c = 0.5f, d = 0.86602540f;
        dest.lineTo (q + from * c + outward * d);
        dest.lineTo (q - from * c + outward * d);
    };

    // Turning a left offset a quarter turn gives the line's direction, backwards.
    const auto backward = [] (juce::Point<float> offset) { return juce::Point<float> (offset.y, -offset.x); };

    // Where consecutive lines turn by less than about 37 degrees, a bevel and a mitre differ
    // by less than a sixth of a pixel at these widths, and the mitre's one corner per side
    // halves the edges the renderer has to scan. Sharper turns keep the bevel. Zero marks a
    // joint that keeps it.
    const float hh = halfWidth * halfWidth;
    const auto mitre = [&offsets, hh] (int vertex)
    {
        const auto a = offsets.getUnchecked (vertex - 1), b = offsets.getUnchecked (vertex);
        const float dot = a.x * b.x + a.y * b.y;
        return dot > 0.8f * hh ? (a + b) * (hh / (hh + dot)) : juce::Point<float>();
    };

    // From the right side at the start, round the start, along the left side, round the end,
    // and back along the right side.
    dest.startNewSubPath (points.getUnchecked (0) - offsets.getUnchecked (0));
    addRoundEnd (points.getUnchecked (0), -offsets.getUnchecked (0), backward (offsets.getUnchecked (0)));
    dest.lineTo (points.getUnchecked (0) + offsets.getUnchecked (0));

    for (int i = 1; i + 1 < n; ++i)
    {
        const auto m = mitre (i);
        if (m.isOrigin())
        {
            dest.lineTo (points.getUnchecked (i) + offsets.getUnchecked (i - 1));
            dest.lineTo (points.getUnchecked (i) + offsets.getUnchecked (i));
        }
        else
        {
            dest.lineTo (points.getUnchecked (i) + m);
        }
    }

    dest.lineTo (points.getUnchecked (n - 1) + offsets.getUnchecked (n - 2));
    addRoundEnd (points.getUnchecked (n - 1), offsets.getUnchecked (n - 2), -backward (offsets.getUnchecked (n - 2)));
    dest.lineTo (points.getUnchecked (n - 1) - offsets.getUnchecked (n - 2));

    for (int i = n - 2; i > 0; --i)
    {
        const auto m = mitre (i);
        if (m.isOrigin())
        {
            dest.lineTo (points.getUnchecked (i) - offsets.getUnchecked (i));
            dest.lineTo (points.getUnchecked (i) - offsets.getUnchecked (i - 1));
        }
        else
        {
            dest.lineTo (points.getUnchecked (i) - m);
        }
    }

    dest.closeSubPath();
}

void HeadWireframe::drawHead (juce::Graphics& g, juce::Point<float> centre, float s, const HeadPalette& palette,
                              const juce::String& caption, bool focused, int marks) const
{
    const juce::ScopedLock sl (lock);
    const auto& scheme = *palette.scheme;
    const float cx = centre.x, cy = centre.y;

    if (planView)
    {
        g.setColour (scheme.headDiscFill);
        shapePath.clear();
        shapePath.addEllipse (cx - s, cy - s, 2.0f * s, 2.0f * s);
        fillWithinBounds (g, shapePath);
    }

    for (int i = 0; i < 4; ++i)
    {
        if (marks == 4)
            g.setColour (scheme.controlText);
        else
            g.setColour (i < marks ? scheme.controlTextDim : scheme.controlBackground);

        shapePath.clear();
        shapePath.addEllipse (cx - 0.86f * s + (float) i * s / 5.0f, cy + 0.86f * s, s / 6.0f, s / 6.0f);
        fillWithinBounds (g, shapePath);
    }

    // One fill per band: the outlines of the band's segments, in order, as the sub-paths of
    // one path in pixels.
    for (auto& path : bandPaths)
        path.clear();
    for (int i = 0; i < numSegments; ++i)
    {
        const auto& segment = *segments.getUnchecked (i);
        addStrokeOutline (bandPaths[segment.band], segment.path, centre, s, 0.5f * s * palette.lineWidths[segment.band]);
    }

    for (int band = numBands - 1; band >= 0; --band)
    {
        if (! bandPaths[band].isEmpty())
        {
            g.setColour (focused ? palette.focusRamp[band] : palette.normalRamp[band]);
            fillWithinBounds (g, bandPaths[band]);
        }

        // The near half of the head is drawn over the caption.
        if (band == 8)
            drawCaption (g, centre, s, palette, caption, -0.25f * s);
    }
}

void HeadWireframe::drawBootloader (juce::Graphics& g, juce::Point<float> centre, float s, const HeadPalette& palette,
                                    const juce::String& caption)
{
    const float cx = centre.x, cy = centre.y;

    g.setFont (juce::Font (18.0f));
    g.setColour (palette.scheme->captionText);
    g.drawEllipse (cx - s, cy - s, 2.0f * s, 2.0f * s, s * palette.lineWidths[0]);
    g.drawText ("BOOT-", juce::Rectangle<float> (cx - s, cy - s - 22.0f, 2.0f * s, 2.0f * s), juce::Justification::centred, false);
    g.drawText ("LOADER", juce::Rectangle<float> (cx - s, cy - s - 4.0f, 2.0f * s, 2.0f * s), juce::Justification::centred, false);
    drawCaption (g, centre, s, palette, caption, -4.0f);
}

juce::Point<float> HeadWireframe::slotCentre (int slot) noexcept
{
    return { (slot % 2 != 0) ? 60.0f : 164.0f, (float) (((slot + 1) / 2) * 96 + 74) };
}

void HeadWireframe::drawSlot (juce::Graphics& g, int slot, const ColourScheme& scheme, const Slot& state)
{
    const auto centre = slotCentre (slot);
    const float s = slotSize;
    const HeadPalette palette (scheme);

    // Everything a tile draws lies within its tile; the clip keeps the renderer to that area.
    const juce::Graphics::ScopedSaveState save (g);
    g.reduceClipRegion (juce::Rectangle<float> (2.0f * (s + tileMargin), 2.0f * (s + tileMargin)).withCentre (centre)
                            .getSmallestIntegerContainer());

    if (! state.locked)
    {
        if (state.tracker != nullptr)
            buildWireframe (*state.tracker);
        else
            clear();    // never show the previous tile's head

        if (state.connected)
        {
            if (state.isBootloader)
                drawBootloader (g, centre, s, palette, state.caption);
            else
                drawHead (g, centre, s, palette, state.caption, state.focused,
                          state.tracker != nullptr ? (int) state.tracker->markCount.load() : 0);
            return;
        }
    }

    // Locked, or not connected: a faint ring with the caption centred on it.
    g.setColour (scheme.hoverFill);
    g.drawEllipse (centre.x - s, centre.y - s, 2.0f * s, 2.0f * s, s * palette.lineWidths[0]);
    drawCaption (g, centre, s, palette, state.caption, -0.5f * s);
}
