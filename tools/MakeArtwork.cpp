// Draws the program's artwork and writes it as PNG files into the folder given on the command
// line (resources/images). Everything is vector drawing, so the images can be made again at
// any time from this file alone.
#include <midi/Orientation.h>
#include <ui/HeadDrawing.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <vector>

namespace
{
using Rect = juce::Rectangle<float>;

const juce::Colour disconnectRed (0xFFD83A34u);
const juce::Colour connectBlue (0xFF2F7BE0u);
const juce::Colour trayBlue (0xFF2A64C8u);
const juce::Colour white (0xFFFFFFFFu);

// The largest centred square of an area, shrunk by a margin.
Rect iconSquare (Rect area, float margin)
{
    const float side = juce::jmin (area.getWidth(), area.getHeight()) * (1.0f - 2.0f * margin);
    return Rect (side, side).withCentre (area.getCentre());
}

// A wire-frame head in one colour, seen from behind and turned a little for depth.
void drawWireHead (juce::Graphics& g, Rect square, juce::Colour ink, float lineWidth)
{
    HeadWireframe head;
    head.buildWireframe (Orientation::fromAngles (-0.45f, -0.25f, 0.0f));
    const float s = square.getWidth() * 0.5f;
    const auto transform = juce::AffineTransform::scale (s * 0.98f).translated (square.getCentreX(), square.getCentreY() - 0.05f * s);

    g.setColour (ink);
    for (int i = 0; i < head.getNumSegments(); ++i)
        g.strokePath (head.getSegment (i).path,
                      juce::PathStrokeType (lineWidth, juce::PathStrokeType::beveled, juce::PathStrokeType::rounded),
                      transform);
}

// Column 0: the tracker's settings; a wire-frame head wearing a headband with the sensor.
void drawTrackerIcon (juce::Graphics& g, Rect sq, juce::Colour ink)
{
    drawWireHead (g, sq.reduced (sq.getWidth() * 0.06f).translated (0.0f, sq.getHeight() * 0.06f), ink,
                  juce::jmax (1.0f, sq.getWidth() * 0.035f));
    juce::Path band;
    band.addCentredArc (sq.getCentreX(), sq.getCentreY() + sq.getHeight() * 0.08f, sq.getWidth() * 0.47f, sq.getHeight() * 0.47f,
                        0.0f, -1.3f, 1.3f, true);
    g.setColour (ink);
    g.strokePath (band, juce::PathStrokeType (sq.getWidth() * 0.07f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.fillRoundedRectangle (Rect (sq.getWidth() * 0.26f, sq.getHeight() * 0.13f).withCentre ({ sq.getCentreX(), sq.getY() + sq.getHeight() * 0.08f }),
                            sq.getWidth() * 0.04f);
}

// Column 1: the program's own settings; a cog wheel.
void drawCogIcon (juce::Graphics& g, Rect sq, juce::Colour ink)
{
    const auto c = sq.getCentre();
    const float outer = sq.getWidth() * 0.47f, inner = sq.getWidth() * 0.36f, hole = sq.getWidth() * 0.15f;
    constexpr int teeth = 8;

    juce::Path cog;
    for (int i = 0; i < teeth * 4; ++i)
    {
        const float a = juce::MathConstants<float>::twoPi * ((float) i - 0.5f) / (float) (teeth * 4);
        const float r = (i % 4 == 0 || i % 4 == 1) ? outer : inner;
        const auto p = c.getPointOnCircumference (r, a);
        if (i == 0)
            cog.startNewSubPath (p);
        else
            cog.lineTo (p);
    }
    cog.closeSubPath();
    cog.addEllipse (Rect (2.0f * hole, 2.0f * hole).withCentre (c));
    cog.setUsingNonZeroWinding (false);

    g.setColour (ink);
    g.fillPath (cog);
}

// Column 2: the OSC bridge; a source sending waves out to the right.
void drawBridgeIcon (juce::Graphics& g, Rect sq, juce::Colour ink)
{
    const float w = sq.getWidth();
    const juce::Point<float> source (sq.getX() + w * 0.24f, sq.getCentreY());
    g.setColour (ink);
    g.fillEllipse (Rect (w * 0.2f, w * 0.2f).withCentre (source));

    for (int i = 1; i <= 3; ++i)
    {
        juce::Path arc;
        const float r = w * (0.06f + 0.19f * (float) i);
        arc.addCentredArc (source.x, source.y, r, r, 0.0f, 0.55f, 2.6f, true);
        g.strokePath (arc, juce::PathStrokeType (w * 0.08f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

// Column 3: version information; a ring with an "i".
void drawInfoIcon (juce::Graphics& g, Rect sq, juce::Colour ink)
{
    const float w = sq.getWidth();
    g.setColour (ink);
    g.drawEllipse (sq.reduced (w * 0.05f), w * 0.08f);
    g.fillEllipse (Rect (w * 0.13f, w * 0.13f).withCentre ({ sq.getCentreX(), sq.getY() + w * 0.29f }));
    g.fillRoundedRectangle (Rect (w * 0.11f, w * 0.36f).withCentre ({ sq.getCentreX(), sq.getY() + w * 0.61f }), w * 0.03f);
}

// Column 4: troubleshooting; a scope screen with three traces, like the raw-data graphs.
void drawScopeIcon (juce::Graphics& g, Rect sq, juce::Colour ink)
{
    const float w = sq.getWidth();
    const auto screen = sq.reduced (w * 0.06f, w * 0.14f);
    g.setColour (ink);
    g.drawRoundedRectangle (screen, w * 0.08f, w * 0.065f);

    const auto inner = screen.reduced (w * 0.1f, w * 0.12f);
    for (int trace = 0; trace < 3; ++trace)
    {
        juce::Path p;
        for (int i = 0; i <= 24; ++i)
        {
            const float t = (float) i / 24.0f;
            const float y = inner.getCentreY() + inner.getHeight() * 0.42f
                          * std::sin (juce::MathConstants<float>::twoPi * (t * (1.0f + 0.5f * (float) trace) + 0.3f * (float) trace));
            const juce::Point<float> pt (inner.getX() + t * inner.getWidth(), y);
            if (i == 0)
                p.startNewSubPath (pt);
            else
                p.lineTo (pt);
        }
        g.setColour (ink.withMultipliedAlpha (1.0f - 0.3f * (float) trace));
        g.strokePath (p, juce::PathStrokeType (w * 0.045f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

// Column 5, top half: disconnect (shown while connected); a red disc with a broken link.
// Bottom half: connect; a blue disc with a closed link.
void drawLinkIcon (juce::Graphics& g, Rect sq, juce::Colour disc, bool broken)
{
    const float w = sq.getWidth();
    g.setColour (disc);
    g.fillEllipse (sq);

    const auto c = sq.getCentre();
    const float gap = broken ? w * 0.09f : -w * 0.07f;
    const float linkW = w * 0.34f, linkH = w * 0.2f, stroke = w * 0.075f;
    const auto rotation = juce::AffineTransform::rotation (-juce::MathConstants<float>::pi / 4.0f, c.x, c.y);

    juce::Path links;
    links.addRoundedRectangle (Rect (linkW, linkH).withCentre ({ c.x - linkW * 0.5f - gap * 0.5f + w * 0.03f, c.y }), linkH * 0.5f);
    links.addRoundedRectangle (Rect (linkW, linkH).withCentre ({ c.x + linkW * 0.5f + gap * 0.5f - w * 0.03f, c.y }), linkH * 0.5f);
    g.setColour (white);
    g.strokePath (links, juce::PathStrokeType (stroke), rotation);

    if (broken)
    {
        // Two short sparks across the break.
        juce::Path sparks;
        sparks.startNewSubPath (c.x - w * 0.02f, c.y - w * 0.3f);
        sparks.lineTo (c.x - w * 0.02f, c.y - w * 0.2f);
        sparks.startNewSubPath (c.x + w * 0.02f, c.y + w * 0.2f);
        sparks.lineTo (c.x + w * 0.02f, c.y + w * 0.3f);
        g.strokePath (sparks, juce::PathStrokeType (stroke * 0.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded), rotation);
    }
}

using IconPainter = void (*) (juce::Graphics&, Rect, juce::Colour);

// The sprite sheet: six columns in three sizes, each in a dark and a light band.
juce::Image makeSpriteSheet()
{
    juce::Image sheet (juce::Image::ARGB, 839, 360, true, juce::SoftwareImageType());
    juce::Graphics g (sheet);
    const auto sheetBounds = sheet.getBounds().toFloat();

    struct Size { float cellW, cellH, x, yDark, yLight; };
    const Size sizes[] = {
        { 156.0f, 120.0f, 0.0f,   0.0f,   120.0f },
        { 78.0f,  60.0f,  0.0f,   240.0f, 300.0f },
        { 52.0f,  40.0f,  468.0f, 280.0f, 320.0f },
    };
    const IconPainter painters[] = { drawTrackerIcon, drawCogIcon, drawBridgeIcon, drawInfoIcon, drawScopeIcon };

    for (auto& size : sizes)
    {
        for (bool dark : { true, false })
        {
            const float y = dark ? size.yDark : size.yLight;
            const auto ink = dark ? juce::Colour (0xFFF0F0F0u) : juce::Colour (0xFF1A1A1Au);

            for (int c = 0; c < 5; ++c)
            {
                const auto cell = Rect (size.x + size.cellW * (float) c, y, size.cellW, size.cellH);
                juce::Graphics::ScopedSaveState state (g);
                g.reduceClipRegion (cell.toNearestInt());
                painters[c] (g, iconSquare (cell, 0.1f), ink);
            }

            // The connect buttons use half cells, and the sheet's right edge clips the large
            // ones: draw each icon within what remains of its half cell.
            const auto half = Rect (size.x + size.cellW * 5.0f, y, size.cellW * 0.5f, size.cellH * 0.5f);
            for (bool broken : { true, false })
            {
                const auto area = (broken ? half : half.translated (0.0f, half.getHeight())).getIntersection (sheetBounds);
                juce::Graphics::ScopedSaveState state (g);
                g.reduceClipRegion (area.toNearestInt());
                drawLinkIcon (g, iconSquare (area, 0.06f), broken ? disconnectRed : connectBlue, broken);
            }
        }
    }
    return sheet;
}

// A light wire-frame head on a blue disc: the coloured tray icon and the program icon.
juce::Image makeDiscIcon (int side, float lineWidth)
{
    juce::Image image (juce::Image::ARGB, side, side, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    const auto area = image.getBounds().toFloat();
    g.setColour (trayBlue);
    g.fillEllipse (area.reduced (0.25f));
    drawWireHead (g, area.reduced ((float) side * 0.16f), juce::Colour (0xFFF4F6FAu), lineWidth);
    return image;
}

// The template tray icon: a black disc with a head in profile cut out of it. Only the alpha
// channel matters to a template image.
juce::Image makeTemplateIcon()
{
    constexpr int side = 64;
    juce::Image disc (juce::Image::ARGB, side, side, true, juce::SoftwareImageType());
    juce::Image head (juce::Image::ARGB, side, side, true, juce::SoftwareImageType());
    {
        juce::Graphics g (disc);
        g.setColour (juce::Colours::black);
        g.fillEllipse (disc.getBounds().toFloat().reduced (0.5f));
    }
    {
        juce::Graphics g (head);
        auto profile = HeadWireframe::sideProfile();
        profile.closeSubPath();
        const float scale = 0.36f * (float) side;
        const auto transform = juce::AffineTransform::scale (scale).translated ((float) side * 0.5f - 0.05f * scale, (float) side * 0.5f - 0.15f * scale);
        g.setColour (juce::Colours::white);
        g.fillPath (profile, transform);
    }

    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            const float alpha = disc.getPixelAt (x, y).getFloatAlpha() * (1.0f - head.getPixelAt (x, y).getFloatAlpha());
            disc.setPixelAt (x, y, juce::Colours::black.withAlpha (alpha));
        }
    return disc;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}
}

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: make_artwork <output folder>\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    if (! folder.createDirectory())
    {
        std::cerr << "make_artwork: cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    const std::pair<const char*, juce::Image> images[] = {
        { "master_tile.png",            makeSpriteSheet() },
        { "Vantorel-tray-windows.png",  makeDiscIcon (16, 1.0f) },
        { "Vantorel-tray-macos.png",    makeTemplateIcon() },
        { "Vantorel-icon.png",          makeDiscIcon (40, 1.4f) },
    };

    std::vector<std::pair<juce::String, juce::Image>> all (std::begin (images), std::end (images));

    // The program's icon for the desktop's icon theme, at the sizes themes usually carry. The
    // lines thicken with the size, but never below one pixel.
    for (int side : { 16, 22, 24, 32, 48, 64, 128, 256 })
        all.emplace_back ("icons/Vantorel-" + juce::String (side) + ".png",
                          makeDiscIcon (side, juce::jmax (1.0f, 0.035f * (float) side)));

    for (auto& [name, image] : all)
    {
        const auto file = folder.getChildFile (name);
        if (! file.getParentDirectory().createDirectory() || ! writePng (image, file))
        {
            std::cerr << "make_artwork: cannot write " << name << "\n";
            return 1;
        }
    }
    return 0;
}
