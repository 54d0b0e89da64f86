/*
 * Checks the data a tray icon hands to its host, without a bus: the icon's pixels as bytes, and
 * the menu as a tree of nodes with ids and properties. The menu tests build a Menu from the real
 * tray entries, then ask it for layouts, for the properties of several ids, and for the actions
 * that events lead to. Ids tie these together, since a node's id in the layout is what later
 * property requests and events refer to. Unknown ids and repeats are mixed in to pin down what is
 * skipped and what is answered once.
 */
#include <platform/linux/StatusNotifierProtocol.h>

#include <app/TrayMenu.h>

#include <gtest/gtest.h>

#include <set>

using StatusNotifier::Menu;
using StatusNotifier::MenuNode;

namespace
{
    // A node without a label gives an empty string; a label of another type than string makes
    // std::get throw and fails the test.
    std::string label (const MenuNode& node)
    {
        auto it = node.properties.find ("label");
        return it != node.properties.end() ? std::get<std::string> (it->second) : std::string();
    }

    std::vector<std::string> namesOf (const StatusNotifier::Properties& properties)
    {
        std::vector<std::string> names;
        for (const auto& p : properties)
            names.push_back (p.first);
        return names;
    }
}

// Hosts read straight (not premultiplied) ARGB with each pixel's bytes in network order, rows
// from the top; JUCE stores premultiplied pixels in the machine's order.
TEST (StatusNotifierPixmap, IsStraightArgbInNetworkOrderRowByRow)
{
    // The image starts cleared, so the pixel that is never set, at (0, 1), must come out as four
    // zero bytes.
    juce::Image image (juce::Image::ARGB, 2, 2, true, juce::SoftwareImageType());
    image.setPixelAt (0, 0, juce::Colour (0xffff0000u));
    image.setPixelAt (1, 0, juce::Colour (0x8000ff00u));
    image.setPixelAt (1, 1, juce::Colour (0xff123456u));

    const auto p = StatusNotifier::toPixmap (image);
    EXPECT_EQ (p.width, 2);
    EXPECT_EQ (p.height, 2);
    // Two rows of two pixels at four bytes each, with no padding between rows.
    ASSERT_EQ (p.bytes.size(), 16u);

    const std::vector<std::uint8_t> first (p.bytes.begin(), p.bytes.begin() + 4);
    EXPECT_EQ (first, (std::vector<std::uint8_t> { 0xff, 0xff, 0x00, 0x00 }));

    // Half transparent: the colour comes back whole (give or take the rounding of JUCE's
    // premultiplied storage), not darkened by its alpha.
    EXPECT_EQ (p.bytes[4], 0x80);
    // Bytes 4 to 7 are the second pixel as alpha, red, green, blue. Only green gets a tolerance:
    // zero stays zero through premultiplying, but a full channel scaled by 0x80 and back may lose
    // a little.
    EXPECT_EQ (p.bytes[5], 0x00);
    EXPECT_GE (p.bytes[6], 0xf8);
    EXPECT_EQ (p.bytes[7], 0x00);

    // The second row starts at byte 8, after two pixels of four bytes.
    const std::vector<std::uint8_t> secondRow (p.bytes.begin() + 8, p.bytes.end());
    EXPECT_EQ (secondRow, (std::vector<std::uint8_t> { 0x00, 0x00, 0x00, 0x00, 0xff, 0x12, 0x34, 0x56 }));
}

TEST (StatusNotifierMenu, LaysOutTheTrayMenuUnderTheRoot)
{
    const Menu menu (TrayMenu::entries);
    // A depth of -1 asks for the whole tree, and an empty list of names for every property.
    const auto root = menu.layout (Menu::rootId, -1, {});
    ASSERT_TRUE (root.has_value());
    EXPECT_EQ (root->id, 0);
    EXPECT_EQ (std::get<std::string> (root->properties.at ("children-display")), "submenu");

    ASSERT_EQ (root->children.size(), 3u);
    EXPECT_EQ (root->children[0].id, TrayMenu::openWindowItem);
    EXPECT_EQ (label (root->children[0]), "Open Window");
    EXPECT_EQ (std::get<std::string> (root->children[1].properties.at ("type")), "separator");
    EXPECT_EQ (root->children[2].id, TrayMenu::quitItem);
    EXPECT_EQ (label (root->children[2]), "Quit Vantorel");
    EXPECT_TRUE (std::get<bool> (root->children[2].properties.at ("enabled")));

    const std::set<std::int32_t> ids { root->children[0].id, root->children[1].id, root->children[2].id, root->id };
    EXPECT_EQ (ids.size(), 4u) << "every node has an id of its own";
}

TEST (StatusNotifierMenu, LayoutHonoursDepthParentAndPropertyNames)
{
    const Menu menu (TrayMenu::entries);

    // Depth counts levels below the node asked for: 0 gives the node alone, 1 adds its direct
    // children.
    const auto shallow = menu.layout (Menu::rootId, 0, {});
    ASSERT_TRUE (shallow.has_value());
    EXPECT_TRUE (shallow->children.empty());
    EXPECT_EQ (menu.layout (Menu::rootId, 1, {})->children.size(), 3u);

    // A layout can start at any node, so a leaf gives just itself, whereas an id that is not in
    // the menu gives no value at all.
    const auto quit = menu.layout (TrayMenu::quitItem, -1, {});
    ASSERT_TRUE (quit.has_value());
    EXPECT_EQ (label (*quit), "Quit Vantorel");
    EXPECT_FALSE (menu.layout (9999, -1, {}).has_value());

    // Names filter the properties of each node but never drop a node: the root and the separator
    // stay, with nothing left in them. A name that no node has is simply ignored.
    const auto labelsOnly = menu.layout (Menu::rootId, -1, { "label", "no-such-property" });
    ASSERT_TRUE (labelsOnly.has_value());
    EXPECT_TRUE (labelsOnly->properties.empty());
    EXPECT_EQ (namesOf (labelsOnly->children[0].properties), std::vector<std::string> { "label" });
    EXPECT_TRUE (labelsOnly->children[1].properties.empty()) << "the separator has no label";
}

TEST (StatusNotifierMenu, GroupPropertiesKeepTheOrderAskedAndSkipUnknownIds)
{
    const Menu menu (TrayMenu::entries);
    // The answer follows the request and not the menu, so Quit comes first although it is the last
    // entry; 9999 leaves no gap.
    const auto group = menu.groupProperties ({ TrayMenu::quitItem, 9999, TrayMenu::openWindowItem }, { "label" });
    ASSERT_EQ (group.size(), 2u);
    EXPECT_EQ (group[0].first, TrayMenu::quitItem);
    EXPECT_EQ (std::get<std::string> (group[0].second.at ("label")), "Quit Vantorel");
    EXPECT_EQ (group[1].first, TrayMenu::openWindowItem);
}

// Any peer on the bus may ask: a repeated id is answered once, so that what a request costs
// is bounded by the menu, not by the request.
TEST (StatusNotifierMenu, GroupRequestsAnswerEachIdOnce)
{
    const Menu menu (TrayMenu::entries);
    const std::int32_t open = TrayMenu::openWindowItem, quit = TrayMenu::quitItem;

    struct Case { std::vector<std::int32_t> ids, answered, unknown; };
    // Both lists keep the order in which an id first appears. In the third case open, open, quit,
    // open, 9999, -1, 9999 splits into open, quit and 9999, -1. The long lists shrink to a single
    // id, known in one case and unknown in the other.
    const Case cases[] = {
        { {},                                      {},             {} },
        { { quit, 9999, open },                    { quit, open }, { 9999 } },
        { { open, open, quit, open, 9999, -1, 9999 }, { open, quit }, { 9999, -1 } },
        { std::vector<std::int32_t> (100000, open), { open },      {} },
        { std::vector<std::int32_t> (100000, 7),   {},             { 7 } },
    };

    for (const auto& c : cases)
    {
        std::vector<std::int32_t> answered;
        for (const auto& [id, properties] : menu.groupProperties (c.ids, { "label" }))
            answered.push_back (id);

        EXPECT_EQ (answered, c.answered) << c.ids.size() << " ids";
        EXPECT_EQ (menu.unknownIds (c.ids), c.unknown) << c.ids.size() << " ids";
    }
}

TEST (StatusNotifierMenu, AnEventGroupRunsEachActionOnce)
{
    const Menu menu (TrayMenu::entries);
    const std::int32_t open = TrayMenu::openWindowItem, quit = TrayMenu::quitItem;
    // The separator's id is read from the tree, where it is the middle child.
    const auto separatorId = menu.getRoot().children[1].id;

    struct Case { std::vector<Menu::Event> events; std::vector<int> actions; };
    // The order is that of each entry's first click. In the second case the hover over Quit does
    // not count, so Open leads, Quit follows and the second click on Open is dropped. Clicks on
    // the separator, an unknown id and the root yield nothing.
    const Case cases[] = {
        { {},                                                         {} },
        { { { quit, "hovered" }, { open, "clicked" }, { quit, "clicked" }, { open, "clicked" } },
          { TrayMenu::openWindowItem, TrayMenu::quitItem } },
        { { { separatorId, "clicked" }, { 9999, "clicked" }, { Menu::rootId, "clicked" } }, {} },
        { std::vector<Menu::Event> (100000, { open, "clicked" }),    { TrayMenu::openWindowItem } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (menu.actionsFor (c.events), c.actions) << c.events.size() << " events";
}

TEST (StatusNotifierMenu, OnlyAClickOnAnEntryRunsItsAction)
{
    const Menu menu (TrayMenu::entries);
    const auto separatorId = menu.getRoot().children[1].id;

    // An action of 0 means there is nothing to run, which works because 0 is the root's id and no
    // entry shares it.
    struct Case { std::int32_t id; const char* event; int action; };
    const Case cases[] = {
        { TrayMenu::openWindowItem, "clicked", TrayMenu::openWindowItem },
        { TrayMenu::quitItem,       "clicked", TrayMenu::quitItem },
        { TrayMenu::quitItem,       "hovered", 0 },
        { TrayMenu::quitItem,       "opened",  0 },
        { separatorId,              "clicked", 0 },
        { Menu::rootId,             "clicked", 0 },
        { 9999,                     "clicked", 0 },
    };

    // The id and the event both have to fit: the same Quit entry gives its action when clicked and
    // 0 when hovered or opened.
    for (const auto& c : cases)
        EXPECT_EQ (menu.actionFor (c.id, c.event), c.action) << c.id << " " << c.event;
}
