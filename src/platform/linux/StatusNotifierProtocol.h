#pragma once

#include <platform/TrayMenuEntry.h>

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

// What the desktop's tray protocol carries for our icon, apart from the bus itself: the
// status notifier item's properties and its menu in the dbusmenu layout. Kept free of D-Bus
// types so that it can be checked without a bus or a display.
namespace StatusNotifier
{
    // One icon image as the item protocol wants it: 32-bit ARGB, not premultiplied, each pixel
    // as four bytes in network order (alpha, red, green, blue), rows top to bottom.
    struct Pixmap
    {
        std::int32_t width = 0, height = 0;
        std::vector<std::uint8_t> bytes;
    };

    Pixmap toPixmap (const juce::Image& image);

    // The item's properties. None of them change while the program runs.
    struct Item
    {
        std::string id;
        std::string title;
        std::string category = "ApplicationStatus";
        std::string status = "Active";
        std::string iconName;           // in the installed icon theme
        std::string iconThemePath;      // where that theme is, when not in the usual places
        std::vector<Pixmap> pixmaps;    // the same icon, for hosts without the theme
        std::string menuPath = "/MenuBar";
        bool itemIsMenu = false;        // a primary click activates; the menu is on the secondary one
    };

    //==============================================================================
    // A menu item's properties by name; values of the three types the menu uses.
    using Value = std::variant<bool, std::int32_t, std::string>;
    using Properties = std::map<std::string, Value>;

    struct MenuNode
    {
        std::int32_t id = 0;
        Properties properties;
        std::vector<MenuNode> children;
    };

    // The tray menu as dbusmenu serves it: a root (id 0) whose children are the menu's entries.
    // An entry's id is its item, so a click names the action directly; separators get ids of
    // their own above those.
    class Menu
    {
    public:
        static constexpr std::int32_t rootId = 0;
        static constexpr std::uint32_t revision = 1;    // the menu never changes

        explicit Menu (std::span<const TrayMenuEntry> entries);

        // GetLayout: the subtree at `parentId`, children down to `depth` levels (-1: all), each
        // node with only the named properties (all of them when none are named). Nothing for an
        // unknown id.
        std::optional<MenuNode> layout (std::int32_t parentId, std::int32_t depth,
                                        const std::vector<std::string>& names) const;

        // The most ids, events or property names one request may carry. A host asks for each of
        // the menu's few items and properties once; any peer on the bus may ask, so a longer
        // list is refused before any of it is read or answered.
        static constexpr size_t maxRequestLength = 64;

        // GetGroupProperties: the named properties of each known id, once each, in the order
        // first asked.
        std::vector<std::pair<std::int32_t, Properties>> groupProperties (const std::vector<std::int32_t>& ids,
                                                                          const std::vector<std::string>& names) const;

        bool contains (std::int32_t id) const            { return find (root, id) != nullptr; }

        // AboutToShowGroup, EventGroup: the ids asked for that the menu does not have, once each.
        std::vector<std::int32_t> unknownIds (const std::vector<std::int32_t>& ids) const;

        // Event: the menu's item a host's event runs, or 0 when it runs nothing (an event
        // other than a click, a separator, an unknown id).
        int actionFor (std::int32_t id, const std::string& eventId) const;

        // EventGroup: the menu's items its events run, each once, in the order first asked.
        struct Event
        {
            std::int32_t id;
            std::string eventId;
        };

        std::vector<int> actionsFor (const std::vector<Event>& events) const;

        const MenuNode& getRoot() const noexcept         { return root; }

    private:
        static const MenuNode* find (const MenuNode& node, std::int32_t id);

        MenuNode root;
    };
}
