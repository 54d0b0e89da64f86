#pragma once

#include "ColourScheme.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

struct Orientation;
struct Tracker;

// The colours and line widths of one head drawing, derived from a colour scheme. Band 0 (the
// nearest lines) takes a ramp's end colour and the widest line; band 15 the start colour and
// the thinnest.
struct HeadPalette
{
    static constexpr int numBands = 16;

    explicit HeadPalette (const ColourScheme& scheme);

    // Colour i of a ramp between `start` (band 15) and `end` (band 0).
    static juce::Colour rampColour (juce::Colour start, juce::Colour end, int i);

    const ColourScheme* scheme;
    juce::Colour normalRamp[numBands];
    juce::Colour focusRamp[numBands];
    float lineWidths[numBands];
};

// The wire-frame head: eight polylines of a head model projected with a tracker's orientation,
// cut into segments by depth band so the far lines can be drawn first, thinner and closer to the
// background colour. Rebuilt for every tile that is painted.
//
// Message thread (the main view's paint); building and drawing hold the object's lock.
class HeadWireframe
{
public:
    static constexpr int numBands = HeadPalette::numBands;

    struct WireSegment
    {
        int band = 0;
        juce::Path path;
    };

    HeadWireframe();

    void setPlanView (bool on) noexcept             { planView = on; }
    bool isPlanView() const noexcept                { return planView; }

    // Projects the model with the tracker's latest complete orientation sample. Takes the
    // sample through the orientation buffer's read side, so call it from the one reader thread.
    void buildWireframe (Tracker&);
    void buildWireframe (const Orientation&);

    // Drops every segment: nothing is drawn until the next build.
    void clear();

    // The band of a depth: 0 (nearest) ... 15 (farthest). A depth equal to a threshold falls
    // into the lower band.
    int bandOf (float depth) const noexcept;
    float getDepthThreshold (int i) const noexcept  { return depthThresholds[i]; }

    int getNumSegments() const noexcept             { return numSegments; }
    const WireSegment& getSegment (int i) const     { return *segments.getUnchecked (i); }

    // Painting. Centre and size s in pixels; the head spans about 2s.
    void drawHead (juce::Graphics&, juce::Point<float> centre, float s, const HeadPalette&,
                   const juce::String& caption, bool focused, int marks) const;
    static void drawBootloader (juce::Graphics&, juce::Point<float> centre, float s, const HeadPalette&,
                                const juce::String& caption);
    static void drawCaption (juce::Graphics&, juce::Point<float> centre, float s, const HeadPalette&,
                             const juce::String& caption, float yOffset);

    // What one tile of the main view shows.
    struct Slot
    {
        Tracker* tracker = nullptr;     // the slot's record; null draws no wire frame
        bool connected = false;         // the device's ports are open
        bool isBootloader = false;
        juce::String caption;           // the device key when several trackers are listed
        bool focused = false;
        bool locked = false;            // the upgrade panel is shown: plain rings only
    };

    static constexpr float slotSize = 45.0f;
    static juce::Point<float> slotCentre (int slot) noexcept;

    // Draws tile `slot` of the main view.
    void drawSlot (juce::Graphics&, int slot, const ColourScheme&, const Slot&);

    // The head's mid-line profile seen from its right side, face to the right, in head units
    // (y forward, screen y down). The artwork draws icons from it.
    static juce::Path sideProfile();

    // The text a caption shows: the last three characters.
    static juce::String shownCaption (const juce::String& caption);

private:
    void addPoint (float x, float y, float depth);
    void lineToLastSegment (float x, float y);

    // Fills the path through a clip around it.
    static void fillWithinBounds (juce::Graphics&, const juce::Path&);

    // Adds the outline of a segment stroked halfWidth * 2 pixels wide, with bevelled joints
    // (mitred where the turn is gentle) and round ends, to `dest` as one closed sub-path in
    // pixels.
    void addStrokeOutline (juce::Path& dest, const juce::Path& polyline, juce::Point<float> centre,
                           float scale, float halfWidth) const;

    // Segments and paths are kept from frame to frame so that drawing allocates nothing once
    // they have grown to the head's size; only the first numSegments segments are in use.
    juce::OwnedArray<WireSegment> segments;
    int numSegments = 0;
    mutable juce::Path bandPaths[numBands];
    mutable juce::Path shapePath;
    mutable juce::Array<juce::Point<float>> outlinePoints, outlineOffsets;
    float firstPoint[2] {};
    int currentBand = -1;
    float depthThresholds[numBands];
    bool planView = false;
    mutable juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE (HeadWireframe)
};
