/*
 * Draws the rows that the VersionInfo member supplies as a two-column table below and beside the
 * program's icon, and opens the update page from one button. A device selection is handed to that
 * member and a repaint scheduled; paint() then asks for the rows afresh, so no row text is kept
 * here.
 */
#include "InfoPanel.h"

#include <VantorelImages.h>

namespace ConfigPanel
{
namespace
{
constexpr int rowHeight = 25;
constexpr int captionX = 16;
constexpr int valueX = 148;
constexpr int columnWidth = 120;
constexpr int nameRowY = 44;
constexpr int firstDeviceRowY = 81;
}

InfoPanel::InfoPanel (DesktopOpener& o)
    : BasePanel ("Version Info"),
      opener (o),
      // (not from JUCE's image cache, whose timer runs for as long as a cached image is held)
      logo (juce::ImageFileFormat::loadFrom (VantorelImages::Vantorelicon_png, (size_t) VantorelImages::Vantorelicon_pngSize))
{
    // The button is placed from y 184 so that five rows fit above it: the fifth starts at 81 + 25
    // * 3 = 156 and ends at 181.
    juce::Point<int> at { 0, 184 };
    addTextButton (at, "Check for updates online", 180);
    setSize (width, height);
    applyColours();
}

void InfoPanel::deviceSelected (const Midi::DeviceView* device, const Tracker*)
{
    info.select (device);
    scheduleRepaint();
}

void InfoPanel::controlButtonClicked (bool isTextButton, int index, bool)
{
    if (! isTextButton || index != 0)
        return;

    if (const auto page = info.updatePage(); ! opener.open (page))
        showUnopened ("No program was found to open the update page in a browser (xdg-open, from the "
                      "package xdg-utils). Its address is:", page.toString (true));
}

void InfoPanel::paint (juce::Graphics& g)
{
    BasePanel::paint (g);
    const auto& scheme = *colourScheme;

    g.drawImageWithin (logo, 32, 42, 20, 20, juce::RectanglePlacement::centred);

    g.setFont (juce::Font (16.0f));
    g.setColour (scheme.controlTextDim);
    g.fillRect (16, 71, 200, 1);

    const auto rows = info.rows();
    for (size_t i = 0; i < rows.size(); ++i)
    {
        // The first row sits beside the icon, above the rule at y 71; the next ones start below
        // it, at 81, 106, 131.
        const int y = i == 0 ? nameRowY : firstDeviceRowY + rowHeight * (int) (i - 1);

        g.setColour (scheme.controlTextDim);
        g.drawText (rows[i].caption, captionX, y, columnWidth, rowHeight, juce::Justification::topRight, true);
        g.setColour (scheme.controlText);
        g.drawText (rows[i].value, valueX, y, columnWidth, rowHeight, juce::Justification::topLeft, true);
    }
}
}
