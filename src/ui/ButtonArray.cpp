#include "ButtonArray.h"

#include "ColourScheme.h"

namespace
{
// The smallest area of an ARGB image that holds every pixel that is not fully clear.
juce::Rectangle<int> inkBounds (const juce::Image& image)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    int left = image.getWidth(), right = -1, top = image.getHeight(), bottom = -1;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (data.getPixelColour (x, y).getAlpha() != 0)
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y);
            }

    return right < left ? juce::Rectangle<int>() : juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1);
}
}

ButtonArray::~ButtonArray()
{
    stopTimer();
}

void ButtonArray::setColourScheme (const ColourScheme& scheme)
{
    colourScheme = &scheme;
    scheduleRepaint();
}

int ButtonArray::addItem (juce::Rectangle<int> bounds, ButtonKind kind, int groupTag, int itemTag)
{
    auto* item = items.add (new Item());
    item->bounds = bounds;
    item->kind = kind;
    item->groupTag = groupTag;
    item->itemTag = itemTag;
    placedImages.add ({});
    placedImages.add ({});
    return items.size() - 1;
}

// Stores a new value in one field of an item and schedules a repaint; false when the index is
// outside the list or the value is unchanged.
template <typename Value>
bool ButtonArray::changeItem (int index, Value Item::* field, Value value)
{
    auto* item = getItem (index);
    if (item == nullptr || item->*field == value)
        return false;

    item->*field = value;
    scheduleRepaint();
    return true;
}

void ButtonArray::setKind (int index, ButtonKind kind)
{
    if (changeItem (index, &Item::kind, kind) && index == hoveredIndex)
    {
        hoveredIndex = -1;
        if (listener != nullptr)
            listener->hoverChanged (-1);
    }
}

void ButtonArray::setLit (int index, bool lit)
{
    changeItem (index, &Item::lit, lit);
}

void ButtonArray::setUseAlternate (int index, bool on)
{
    changeItem (index, &Item::useAlternate, on);
}

int ButtonArray::hitTestItem (juce::Point<int> position) const
{
    for (int i = 0; i < items.size(); ++i)
        if (items.getUnchecked (i)->bounds.contains (position))
            return i;

    return -1;
}

void ButtonArray::pointerMoved (juce::Point<int> position, juce::ModifierKeys mods)
{
    const int index = hitTestItem (position);
    const bool inactive = index >= 0 && items.getUnchecked (index)->kind == ButtonKind::Inactive;

    if (! inactive && index != hoveredIndex)
    {
        hoveredIndex = index;
        scheduleRepaint();
        if (listener != nullptr)
            listener->hoverChanged (index);
    }

    const bool ctrl = mods.isCtrlDown();
    const bool shift = mods.isShiftDown();
    if (ctrl != ctrlDown || shift != shiftDown)
    {
        ctrlDown = ctrl;
        shiftDown = shift;
        if (listener != nullptr)
            listener->modifierKeysChanged (ctrlDown, shiftDown);
    }
}

void ButtonArray::pointerExited()
{
    if (ctrlDown || shiftDown)
    {
        ctrlDown = shiftDown = false;
        if (listener != nullptr)
            listener->modifierKeysChanged (false, false);
    }

    if (hoveredIndex != -1)
    {
        hoveredIndex = -1;
        scheduleRepaint();
        if (listener != nullptr)
            listener->hoverChanged (-1);
    }
}

void ButtonArray::pointerReleased (juce::Point<int> position)
{
    const int index = hitTestItem (position);
    if (index < 0 || items.getUnchecked (index)->kind == ButtonKind::Inactive)
        return;

    if (listener != nullptr)
        listener->itemClicked (index);
    scheduleRepaint();
}

void ButtonArray::pointerDoubleClicked (juce::Point<int> position)
{
    const int index = hitTestItem (position);
    if (index >= 0 && listener != nullptr)
        listener->itemDoubleClicked (index);
}

void ButtonArray::scheduleRepaint()
{
    if (repaintPending)
        return;

    repaintPending = true;
    startTimer (repaintIntervalMs);
}

void ButtonArray::flushRepaint()
{
    repaintPending = false;
    stopTimer();
    repaint();
}

void ButtonArray::mouseMove (const juce::MouseEvent& e)          { pointerMoved (e.getPosition(), e.mods); }
void ButtonArray::mouseExit (const juce::MouseEvent&)            { pointerExited(); }
void ButtonArray::mouseUp (const juce::MouseEvent& e)            { pointerReleased (e.getPosition()); }
void ButtonArray::mouseDoubleClick (const juce::MouseEvent& e)   { pointerDoubleClicked (e.getPosition()); }

void ButtonArray::paint (juce::Graphics& g)
{
    if (colourScheme == nullptr)
        return;

    const bool oneToOne = g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f;

    for (int i = 0; i < items.size(); ++i)
    {
        const auto& item = *items.getUnchecked (i);
        if (item.kind == ButtonKind::Inactive || item.kind == ButtonKind::HotZone)
            continue;

        juce::Colour colour = colourScheme->controlText;
        if (item.kind == ButtonKind::Normal)
        {
            if (i == hoveredIndex && ! item.lit)
            {
                g.setColour (colourScheme->hoverFill);
                g.fillRect (item.bounds);
                colour = colourScheme->controlTextDim;
            }
            else if (! item.lit)
            {
                colour = colourScheme->controlTextDim;
            }
        }

        // The image keeps its own colours; the chosen colour only gives its opacity.
        const auto& image = item.useAlternate ? item.alternateImage : item.normalImage;
        if (! image.isValid())
            continue;

        g.setOpacity (colour.getFloatAlpha());

        // The kept icon has one pixel per logical pixel; a display with more pixels than that
        // gets the icon drawn from its source, which is sharper there.
        if (oneToOne)
        {
            const auto& placed = placedImage (i, item.useAlternate);
            if (placed.placed.isValid())
                g.drawImageAt (placed.placed, item.bounds.getX() + placed.inkOrigin.x, item.bounds.getY() + placed.inkOrigin.y);
        }
        else
        {
            g.drawImage (image, item.bounds.toFloat(), juce::RectanglePlacement::centred);
        }
    }
}

const ButtonArray::PlacedImage& ButtonArray::placedImage (int index, bool alternate)
{
    const auto& item = *items.getUnchecked (index);
    const auto& source = alternate ? item.alternateImage : item.normalImage;
    auto& cached = placedImages.getReference (2 * index + (alternate ? 1 : 0));

    // Scaling an icon into its item on every frame costs the renderer a resampling pass; the
    // icons and bounds rarely change, so the scaled icon is kept until either does. The cache
    // holds on to the source, so an image that replaces it cannot share its identity.
    if (cached.source != source || cached.bounds != item.bounds)
    {
        cached.source = source;
        cached.bounds = item.bounds;
        cached.placed = {};

        if (source.isValid() && ! item.bounds.isEmpty())
        {
            cached.placed = juce::Image (juce::Image::ARGB, item.bounds.getWidth(), item.bounds.getHeight(), true,
                                         juce::SoftwareImageType());
            {
                juce::Graphics g (cached.placed);
                g.drawImage (source, item.bounds.withZeroOrigin().toFloat(), juce::RectanglePlacement::centred);
            }

            // Blitting costs the same for a clear pixel as for ink, and icons have wide clear
            // margins: keep only the part with ink.
            const auto ink = inkBounds (cached.placed);
            cached.inkOrigin = ink.getPosition();
            cached.placed = ink.isEmpty() ? juce::Image() : cached.placed.getClippedImage (ink).createCopy();
        }
    }

    return cached;
}
