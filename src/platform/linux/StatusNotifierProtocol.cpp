/*
 * Turns images into the byte layout tray hosts expect, and answers a host's menu requests from a
 * tree built once in the Menu constructor. Requests look nodes up by id with find, then hand back
 * filtered copies, so replies never expose the stored tree itself. Ids carry the meaning: 0 is the
 * root and also "no action", an entry's own number is its action, and separators are numbered from
 * 100. Repeated ids in a request collapse to their first appearance.
 */
#include <platform/linux/StatusNotifierProtocol.h>

#include <algorithm>

namespace StatusNotifier
{
    Pixmap toPixmap (const juce::Image& image)
    {
        Pixmap p;
        p.width = image.getWidth();
        p.height = image.getHeight();
        p.bytes.reserve ((size_t) (p.width * p.height * 4));

        // getPixelAt undoes JUCE's premultiplied storage; hosts expect straight alpha.
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
            {
                const auto c = image.getPixelAt (x, y);
                p.bytes.insert (p.bytes.end(), { c.getAlpha(), c.getRed(), c.getGreen(), c.getBlue() });
            }

        return p;
    }

    //==============================================================================
    namespace
    {
        // Entry items must stay below this: find returns the first node with an id, so an entry
        // numbered 100 could hide, or be hidden by, the first separator.
        constexpr std::int32_t firstSeparatorId = 100;

        // No names means every property; a name the node lacks is left out of the result without
        // an error.
        Properties filtered (const Properties& all, const std::vector<std::string>& names)
        {
            if (names.empty())
                return all;

            Properties some;
            for (const auto& name : names)
                if (auto it = all.find (name); it != all.end())
                    some.insert (*it);
            return some;
        }

        // Requests are short (Menu::maxRequestLength), so a look through what is kept so far
        // costs less than a set.
        template <typename T>
        bool addOnce (std::vector<T>& list, const T& value)
        {
            if (std::find (list.begin(), list.end(), value) != list.end())
                return false;

            list.push_back (value);
            return true;
        }

        // Depth 0 copies the node without its children, and 1 adds its direct children. A negative
        // depth is passed down unchanged, so it never reaches 0 and the whole subtree is copied.
        MenuNode copyOf (const MenuNode& node, std::int32_t depth, const std::vector<std::string>& names)
        {
            MenuNode result { node.id, filtered (node.properties, names), {} };

            if (depth != 0)
                for (const auto& child : node.children)
                    result.children.push_back (copyOf (child, depth < 0 ? depth : depth - 1, names));

            return result;
        }
    }

    Menu::Menu (std::span<const TrayMenuEntry> entries)
    {
        root.id = rootId;
        // The explicit std::string matters: under older variant rules a bare literal converts to
        // the bool alternative.
        root.properties["children-display"] = std::string ("submenu");

        std::int32_t separatorId = firstSeparatorId;
        for (const auto& entry : entries)
        {
            if (entry.item == 0)
                root.children.push_back ({ separatorId++, { { "type", std::string ("separator") } }, {} });
            else
                // dbusmenu reads '_' as a mnemonic marker; our texts have none to escape.
                root.children.push_back ({ entry.item, { { "label", std::string (entry.text) },
                                                         { "enabled", true },
                                                         { "visible", true } }, {} });
        }
    }

    // Depth first, the node itself before its children. The pointer refers into the tree searched,
    // so it lasts only as long as that tree.
    const MenuNode* Menu::find (const MenuNode& node, std::int32_t id)
    {
        if (node.id == id)
            return &node;

        for (const auto& child : node.children)
            if (auto* found = find (child, id))
                return found;

        return nullptr;
    }

    std::optional<MenuNode> Menu::layout (std::int32_t parentId, std::int32_t depth, const std::vector<std::string>& names) const
    {
        if (auto* node = find (root, parentId))
            return copyOf (*node, depth, names);

        return std::nullopt;
    }

    std::vector<std::pair<std::int32_t, Properties>> Menu::groupProperties (const std::vector<std::int32_t>& ids,
                                                                            const std::vector<std::string>& names) const
    {
        std::vector<std::int32_t> known;
        // Dropping unknown ids here is what makes the unchecked find below safe to dereference.
        for (auto id : ids)
            if (contains (id))
                addOnce (known, id);

        std::vector<std::pair<std::int32_t, Properties>> result;
        for (auto id : known)
            result.emplace_back (id, filtered (find (root, id)->properties, names));
        return result;
    }

    std::vector<std::int32_t> Menu::unknownIds (const std::vector<std::int32_t>& ids) const
    {
        std::vector<std::int32_t> unknown;
        for (auto id : ids)
            if (! contains (id))
                addOnce (unknown, id);
        return unknown;
    }

    int Menu::actionFor (std::int32_t id, const std::string& eventId) const
    {
        if (eventId != "clicked" || id == rootId)
            return 0;

        const auto* node = find (root, id);
        // Separators are built without a label, so its absence marks a node that runs nothing.
        if (node == nullptr || node->properties.count ("label") == 0)
            return 0;

        return (int) id;
    }

    std::vector<int> Menu::actionsFor (const std::vector<Event>& events) const
    {
        std::vector<int> actions;
        // With an entry 3 and a separator 100, clicks on 3, 100 and 3 give just { 3 }.
        for (const auto& e : events)
            if (const int action = actionFor (e.id, e.eventId); action != 0)
                addOnce (actions, action);
        return actions;
    }
}
