#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

struct ColourScheme;

enum class ButtonKind : int
{
    Inactive = 0,   // not drawn, not hovered, not clicked; double-clicks are still reported
    HotZone = 1,    // not drawn, but hovered and clicked
    AlwaysLit = 2,  // drawn at full strength, never with a hover background
    Normal = 3      // drawn lit or dimmed, with a hover background
};

// One component holding many rectangular image buttons and hot zones. Items are addressed by
// their index, which is their position in the order they were added. Changes are painted
// on the next 16 ms tick, so many changes within one frame cost one repaint.
// Message thread only.
class ButtonArray : public juce::Component,
                    private juce::Timer
{
public:
    struct Item
    {
        juce::Image normalImage;
        juce::Image alternateImage;
        juce::Rectangle<int> bounds;
        ButtonKind kind = ButtonKind::Inactive;
        bool lit = false;
        bool useAlternate = false;
        int groupTag = 0;
        int itemTag = 0;
    };

    // All callbacks come on the message thread, from the mouse handlers.
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void hoverChanged (int /*index, -1 for none*/) {}
        virtual void itemClicked (int /*index*/) {}
        virtual void itemDoubleClicked (int /*index*/) {}
        virtual void modifierKeysChanged (bool /*ctrlDown*/, bool /*shiftDown*/) {}
    };

    ButtonArray() = default;
    ~ButtonArray() override;

    void setListener (Listener* l) noexcept             { listener = l; }
    void setColourScheme (const ColourScheme& scheme);

    int addItem (juce::Rectangle<int> bounds, ButtonKind kind, int groupTag, int itemTag);
    int getNumItems() const noexcept                    { return items.size(); }

    // Null for an index outside the list. The owner sets the images through this.
    Item* getItem (int index) noexcept                  { return items[index]; }
    const Item* getItem (int index) const noexcept      { return items[index]; }

    void setKind (int index, ButtonKind kind);
    void setLit (int index, bool lit);
    void setUseAlternate (int index, bool on);

    int getHoveredIndex() const noexcept                { return hoveredIndex; }

    // The first item whose bounds hold the position, -1 for none.
    int hitTestItem (juce::Point<int> position) const;

    // The mouse handling as plain steps, so it runs without a display.
    void pointerMoved (juce::Point<int> position, juce::ModifierKeys mods);
    void pointerExited();
    void pointerReleased (juce::Point<int> position);
    void pointerDoubleClicked (juce::Point<int> position);

    // Deferred repaint: the first change of a frame starts the 16 ms timer; its tick (or a
    // test calling flushRepaint) repaints once.
    void scheduleRepaint();
    bool isRepaintPending() const noexcept              { return repaintPending; }
    void flushRepaint();

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    static constexpr int repaintIntervalMs = 16;

private:
    void timerCallback() override                       { flushRepaint(); }

    template <typename Value>
    bool changeItem (int index, Value Item::* field, Value value);

    struct PlacedImage
    {
        juce::Image source;
        juce::Rectangle<int> bounds;
        juce::Image placed;             // the part of the scaled icon with ink ...
        juce::Point<int> inkOrigin;     // ... and where it lies in the item
    };

    // Item `index`'s normal or alternate image scaled and centred into its bounds, cut to the
    // part with ink; made again when the image or the bounds have changed.
    const PlacedImage& placedImage (int index, bool alternate);

    const ColourScheme* colourScheme = nullptr;
    juce::OwnedArray<Item> items;
    juce::Array<PlacedImage> placedImages;      // two per item: normal, alternate
    int hoveredIndex = -1;
    bool repaintPending = false;
    Listener* listener = nullptr;
    bool ctrlDown = false;
    bool shiftDown = false;

    JUCE_DECLARE_NON_COPYABLE (ButtonArray)
};
