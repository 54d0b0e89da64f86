// "Version Info": the texts shown and the update query, with and without a device, and what the
// panel paints of them.
#include "PanelTesting.h"
#include "Render.h"
#include "support/RecordingOpener.h"

#include <ui/panels/InfoPanel.h>

#include <gtest/gtest.h>

namespace
{
    using ConfigPanel::VersionInfo;

    // A scanner entry for a device that sent this info text.
    std::unique_ptr<Midi::DeviceView> deviceWith (const char* text, bool bootloader = false, bool connected = true)
    {
        // The text goes through the same append and parse steps whatever the device kind. The
        // bootloader and connected flags are set by hand, so a case can combine them freely with
        // any text. The caller owns the result and must keep it alive while a panel or VersionInfo
        // has it selected.
        auto device = std::make_unique<Midi::DeviceView>();
        device->info.append (reinterpret_cast<const std::uint8_t*> (text), (int) std::strlen (text));
        device->info.parse();
        device->isBootloader = bootloader;
        device->connected = connected;
        return device;
    }

    juce::StringArray shown (const VersionInfo& info)
    {
        juce::StringArray lines;
        for (auto& row : info.rows())
            lines.add (row.caption + ": " + row.value);
        return lines;
    }

    // A one-character key starts each line and an empty line ends the text. The bracketed part
    // after a version is not shown: the b line yields just 1.18.
    const char* const trackerText = "=headtrk\n/234678\n#100.414\nb1.18 (2023-03-20)\nm0.72 (2024-09-09)\n\n";
}

TEST (VersionInfo, TextsAndQueryFollowTheSelectedDevice)
{
    struct Case
    {
        const char* name;
        const char* text;          // null: nothing selected
        bool bootloader, connected;
        // The expected order is platform and program version, then hardware, firmware and serial
        // number, joined by underscores.
        const char* query;
        juce::StringArray rows;
    };

    // Missing fields keep their underscores, so the position of a field still tells which one it
    // is: without a serial number the query ends in "_", and a bootloader with neither firmware
    // nor serial ends in "__". A disconnected device gives the same result as no selection, even
    // though its text was parsed.
    const Case cases[] = {
        { "nothing selected", nullptr, false, true, "linux_1.30", { "Vantorel: 1.30" } },
        { "a tracker", trackerText, false, true, "linux_1.30_234678_0.72_100.414",
          { "Vantorel: 1.30", "Serial number: 100.414", "Firmware: 0.72", "Bootloader: 1.18", "Hardware: 234678" } },
        { "keyed lines", "serial:100.9\nhwver:2x\nmain:0.80\n\n", false, true, "linux_1.30_2x_0.80_100.9",
          { "Vantorel: 1.30", "Serial number: 100.9", "Firmware: 0.80", "Bootloader: ", "Hardware: 2x" } },
        { "no serial line", "=headtrk\n/234678\nm0.72\n\n", false, true, "linux_1.30_234678_0.72_",
          { "Vantorel: 1.30", "Serial number: ", "Firmware: 0.72", "Bootloader: ", "Hardware: 234678" } },
        { "a bootloader", "=bootldr\n/234678\nb1.19 (2024-01-02)\n\n", true, true, "linux_1.30_234678__",
          { "Vantorel: 1.30", "Serial number: ", "Firmware: ", "Bootloader: 1.19", "Hardware: 234678" } },
        { "a disconnected tracker", trackerText, false, false, "linux_1.30", { "Vantorel: 1.30" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VersionInfo info;
        // The device stays alive until the end of the iteration, past the query and row checks
        // that follow its selection.
        const auto device = c.text != nullptr ? deviceWith (c.text, c.bootloader, c.connected) : nullptr;
        info.select (device.get());
        EXPECT_EQ (info.updateQuery(), c.query);
        EXPECT_EQ (shown (info), c.rows);
    }
}

TEST (VersionInfo, LosingTheSelectionStopsShowingAndSendingTheDevice)
{
    VersionInfo info;
    const auto device = deviceWith (trackerText);
    info.select (device.get());
    ASSERT_TRUE (info.deviceKnown);

    // The device itself still exists and is still connected, so what disappears here does so
    // because of the selection alone.
    info.select (nullptr);
    EXPECT_FALSE (info.deviceKnown);
    EXPECT_EQ (info.updateQuery(), "linux_1.30");
    EXPECT_EQ (info.rows().size(), 1u);
}

TEST (VersionInfo, TheQueryValueIsEncodedIntoTheAddress)
{
    VersionInfo info;
    EXPECT_EQ (info.updatePage().toString (true), "https://vantorel.example.org/headtracker/?v=linux_1.30");

    // The hardware and serial texts carry characters with a meaning in an address. A raw & or =
    // could be read as the start of another parameter, so they must arrive as %26 and %3D, while
    // the joining underscores and the parentheses stay as they are.
    const auto device = deviceWith ("=headtrk\n/a b&c=d\n#\"$(x)`y`'\nm0.72\n\n");
    info.select (device.get());
    EXPECT_EQ (info.updatePage().toString (true),
               "https://vantorel.example.org/headtracker/?v=linux_1.30_a%20b%26c%3Dd_0.72_%22%24(x)%60y%60%27");
}

TEST (InfoPanel, ShowsTheDeviceRowsOnlyWhileADeviceIsKnown)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    // The panel is given this opener, so it is declared first and outlives the panel.
    test::RecordingDesktopOpener opener;
    ConfigPanel::InfoPanel panel (opener);
    EXPECT_EQ (panel.getTitle(), "Version Info");
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 244, 222));
    EXPECT_EQ (panel.getTextButton (0)->getButtonText(), "Check for updates online");
    EXPECT_EQ (panel.getTextButton (0)->getBounds(), juce::Rectangle<int> (28, 186, 180, 24));
    EXPECT_EQ (panel.getLogo().getBounds(), juce::Rectangle<int> (0, 0, 40, 40));

    const auto background = darkScheme.controlBackground;
    // The caption and value areas end at y 181, above the button at 186, and start below the
    // separator at 71. Neither the button nor the line can therefore count as ink in them.
    const juce::Rectangle<int> logoArea { 32, 42, 20, 20 }, versionArea { 148, 44, 96, 25 },
                               captions { 16, 81, 120, 100 }, values { 148, 81, 96, 100 };

    auto image = PanelTesting::snapshot (panel, background);
    EXPECT_TRUE (Render::anyInk (image, logoArea, background));
    EXPECT_TRUE (Render::anyInk (image, versionArea, background));
    EXPECT_TRUE (Render::anyInk (image, { 16, 71, 200, 1 }, background)) << "the separator line";
    // With no device the version row is the only one, and it lies higher up, in versionArea.
    EXPECT_FALSE (Render::anyInk (image, captions, background));
    EXPECT_FALSE (Render::anyInk (image, values, background));

    const auto device = deviceWith (trackerText);
    panel.deviceSelected (device.get(), nullptr);
    // Checked before the snapshot, because a snapshot paints the panel whether or not the
    // selection asked for a repaint.
    EXPECT_TRUE (panel.isRepaintPending());
    image = PanelTesting::snapshot (panel, background);
    EXPECT_TRUE (Render::anyInk (image, captions, background));
    EXPECT_TRUE (Render::anyInk (image, values, background));

    // Captions are right-aligned against the value column, values start at it.
    EXPECT_GT (Render::inkBounds (image, captions, background).getRight(), 125);
    // The value area starts at x 148, which leaves a few pixels for the blank edge of the first
    // glyph.
    EXPECT_LT (Render::inkBounds (image, values, background).getX(), 152);

    // Deselecting must also clear what was painted for the previous device, not just stop updating
    // it.
    panel.deviceSelected (nullptr, nullptr);
    EXPECT_FALSE (Render::anyInk (PanelTesting::snapshot (panel, background), values, background));
}
