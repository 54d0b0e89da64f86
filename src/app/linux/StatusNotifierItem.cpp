/*
 * Offers a tray icon and its menu to the Linux desktop over the D-Bus session bus. A thread of its
 * own connects, publishes both, registers with the desktop's watcher and then answers requests
 * until destruction. Those answers come from constant data, so they need no lock. Registration
 * results, activations and menu choices go the other way, posted to the message thread, where a
 * shared relay tells whether the listener is still there. The item must be destroyed on the
 * message thread, since only there can the listener be cleared without racing a post.
 */
#include "StatusNotifierItem.h"

#include <juce_events/juce_events.h>

#include <sdbus-c++/sdbus-c++.h>

#include <mutex>
#include <thread>
#include <unistd.h>

namespace
{
    const char* const itemInterface = "org.kde.StatusNotifierItem";
    // Used both as the bus name to find the watcher by and as the interface to call on it.
    const char* const watcherName = "org.kde.StatusNotifierWatcher";
    const char* const watcherPath = "/StatusNotifierWatcher";
    const char* const menuInterface = "com.canonical.dbusmenu";
    const char* const busName = "org.freedesktop.DBus";
    const char* const invalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";

    // A watcher that takes longer than this to answer is taken as absent until it comes back.
    constexpr auto registrationTimeout = std::chrono::seconds (3);

    using DBusPixmap = sdbus::Struct<std::int32_t, std::int32_t, std::vector<std::uint8_t>>;
    using DBusToolTip = sdbus::Struct<std::string, std::vector<DBusPixmap>, std::string, std::string>;
    using DBusProperties = std::map<std::string, sdbus::Variant>;
    using DBusLayout = sdbus::Struct<std::int32_t, DBusProperties, std::vector<sdbus::Variant>>;

    std::vector<DBusPixmap> toDBus (const std::vector<StatusNotifier::Pixmap>& pixmaps)
    {
        std::vector<DBusPixmap> result;
        for (const auto& p : pixmaps)
            result.emplace_back (p.width, p.height, p.bytes);
        return result;
    }

    DBusProperties toDBus (const StatusNotifier::Properties& properties)
    {
        DBusProperties result;
        // The visitor wraps whichever type the value holds, so the variant carries the matching
        // D-Bus type, which hosts check when they read it.
        for (const auto& [name, value] : properties)
            result[name] = std::visit ([] (const auto& v) { return sdbus::Variant (v); }, value);
        return result;
    }

    // Converts a node and, recursively, everything below it. The children are wrapped in variants
    // because a D-Bus structure type cannot contain itself; a leaf gets an empty list.
    DBusLayout toDBus (const StatusNotifier::MenuNode& node)
    {
        std::vector<sdbus::Variant> children;
        for (const auto& child : node.children)
            children.emplace_back (toDBus (child));
        return { node.id, toDBus (node.properties), std::move (children) };
    }
}

//==============================================================================
// Everything that touches the bus. The bus thread connects, publishes both objects, announces
// the item and then serves requests until the object is destroyed.
struct StatusNotifierItem::Bus
{
    // The listener lives on the message thread; bus-thread news reach it through posts that
    // check, on the message thread, that it is still there.
    struct Relay
    {
        Listener* listener = nullptr;       // message thread only
    };

    Bus (StatusNotifier::Item i, Listener& l)
        : item (std::move (i)),
          serviceName ("org.kde.StatusNotifierItem-" + std::to_string (::getpid()) + "-1"),
          relay (std::make_shared<Relay>())
    {
        // The listener has to be in place before the thread starts, as the first news may be
        // posted at once.
        relay->listener = &l;
        thread = std::thread ([this] { run(); });
    }

    ~Bus()
    {
        // Posts already queued keep the relay alive and find no listener, so nothing reaches the
        // owner once destruction has begun.
        relay->listener = nullptr;
        {
            const std::lock_guard<std::mutex> l (lock);
            stopping = true;
            // serving is set only after the connection was made, so the pointer is valid here. If
            // it is still false, run() sees stopping before it enters the loop and returns by
            // itself; without that check join() would wait for a loop nobody ends.
            if (serving)
                connection->leaveEventLoop();
        }
        thread.join();

        // Callbacks run on the bus thread, so these go only after the join. The proxies and
        // objects work through the connection, which therefore goes last.
        watcher.reset();
        busProxy.reset();
        menuObject.reset();
        itemObject.reset();
        connection.reset();
    }

    // Carries news from the bus thread to the listener. The message captures the relay and not
    // this, because it may be run after the Bus is gone.
    void post (std::function<void (Listener&)> call)
    {
        juce::MessageManager::callAsync ([r = relay, call = std::move (call)]
        {
            if (r->listener != nullptr)
                call (*r->listener);
        });
    }

    //==============================================================================
    // Bus thread.
    void run()
    {
        try
        {
            // Each step relies on the one before. The objects are published before the item is
            // announced, so that a host reacting to the announcement finds them, and
            // watchWatcher() makes the proxy that announce() calls through. A failure in any step
            // throws past the rest and is reported as not shown.
            connection = sdbus::createSessionBusConnection (serviceName);
            publishItem();
            publishMenu();
            watchWatcher();
            announce();

            {
                // Checking stopping and setting serving under one lock leaves the destructor two
                // cases only: it came first and the loop is never entered, or it sees serving and
                // ends the loop.
                const std::lock_guard<std::mutex> l (lock);
                if (stopping)
                    return;
                serving = true;
            }

            connection->enterEventLoop();
        }
        catch (const std::exception&)
        {
            // No session bus, or it went away: no item. The message thread hears it once.
        }

        setShown (false);
    }

    // Passes on changes only, except that the first result is always told. Since isShown starts as
    // false, a first refusal would otherwise look like no change, and the listener would wait
    // forever to choose another tray. So the results false, false, true are posted as false, true.
    void setShown (bool shown)
    {
        if (told && shown == isShown)
            return;

        told = true;
        isShown = shown;
        post ([shown] (Listener& l) { l.statusItemShown (shown); });
    }

    // Hands the item to the watcher; the answer comes back on the bus thread.
    void announce()
    {
        // Only sends the request; the reply is handled once the event loop runs. A refusal, a
        // missing watcher and a timeout all arrive as an error and count as not shown.
        watcher->callMethodAsync ("RegisterStatusNotifierItem")
            .onInterface (watcherName)
            .withTimeout (registrationTimeout)
            .withArguments (serviceName)
            .uponReplyInvoke ([this] (const sdbus::Error* error) { setShown (error == nullptr); });
    }

    // A panel that restarts brings a new watcher, which knows nothing of the item: announce it
    // again whenever the watcher's name gets an owner.
    void watchWatcher()
    {
        // Both proxies borrow the item's connection, so their replies and signals are handled in
        // its event loop, on the bus thread.
        watcher = sdbus::createProxy (*connection, watcherName, watcherPath);

        busProxy = sdbus::createProxy (*connection, busName, "/org/freedesktop/DBus");
        busProxy->uponSignal ("NameOwnerChanged").onInterface (busName)
            .call ([this] (const std::string& name, const std::string&, const std::string& newOwner)
            {
                // The bus sends this signal for every name that changes hands, not just the
                // watcher's. An empty new owner means that the name was given up, so the icon is
                // gone with its panel.
                if (name != watcherName)
                    return;

                if (newOwner.empty())
                    setShown (false);
                else
                    announce();
            });
        busProxy->finishRegistration();
    }

    // Registers the item's properties and methods, which hosts can use once finishRegistration()
    // has run. The getters are called on the bus thread at each request and read item, which is
    // const.
    void publishItem()
    {
        itemObject = sdbus::createObject (*connection, itemPath);
        auto& o = *itemObject;
        const auto* const i = itemInterface;

        o.registerProperty ("Category").onInterface (i).withGetter ([this] { return item.category; });
        o.registerProperty ("Id").onInterface (i).withGetter ([this] { return item.id; });
        o.registerProperty ("Title").onInterface (i).withGetter ([this] { return item.title; });
        o.registerProperty ("Status").onInterface (i).withGetter ([this] { return item.status; });
        o.registerProperty ("WindowId").onInterface (i).withGetter ([] { return std::int32_t (0); });
        o.registerProperty ("IconName").onInterface (i).withGetter ([this] { return item.iconName; });
        o.registerProperty ("IconThemePath").onInterface (i).withGetter ([this] { return item.iconThemePath; });
        o.registerProperty ("IconPixmap").onInterface (i).withGetter ([this] { return toDBus (item.pixmaps); });
        // Overlay and attention icons are not used; the empty values give a host that asks for
        // them an answer instead of an error.
        o.registerProperty ("OverlayIconName").onInterface (i).withGetter ([] { return std::string(); });
        o.registerProperty ("OverlayIconPixmap").onInterface (i).withGetter ([] { return std::vector<DBusPixmap>(); });
        o.registerProperty ("AttentionIconName").onInterface (i).withGetter ([] { return std::string(); });
        o.registerProperty ("AttentionIconPixmap").onInterface (i).withGetter ([] { return std::vector<DBusPixmap>(); });
        o.registerProperty ("AttentionMovieName").onInterface (i).withGetter ([] { return std::string(); });
        o.registerProperty ("ToolTip").onInterface (i).withGetter ([this]
        {
            return DBusToolTip (item.iconName, toDBus (item.pixmaps), item.title, std::string());
        });
        o.registerProperty ("ItemIsMenu").onInterface (i).withGetter ([this] { return item.itemIsMenu; });
        // Wrapped so that it is sent as a D-Bus object path; a plain std::string would have a
        // different type on the bus.
        o.registerProperty ("Menu").onInterface (i).withGetter ([this] { return sdbus::ObjectPath (item.menuPath); });

        // The click position is dropped. The reply does not wait for the window, which belongs to
        // the message thread.
        o.registerMethod ("Activate").onInterface (i).withInputParamNames ("x", "y")
            .implementedAs ([this] (std::int32_t, std::int32_t) { post ([] (Listener& l) { l.statusItemActivated(); }); });

        // The menu is served over dbusmenu, so hosts have no use for these; they stay quiet.
        o.registerMethod ("SecondaryActivate").onInterface (i).implementedAs ([] (std::int32_t, std::int32_t) {});
        o.registerMethod ("ContextMenu").onInterface (i).implementedAs ([] (std::int32_t, std::int32_t) {});
        o.registerMethod ("Scroll").onInterface (i).implementedAs ([] (std::int32_t, const std::string&) {});

        for (const char* name : { "NewTitle", "NewIcon", "NewAttentionIcon", "NewOverlayIcon", "NewToolTip" })
            o.registerSignal (name).onInterface (i);
        o.registerSignal ("NewStatus").onInterface (i).withParameters<std::string>();
        o.registerSignal ("NewIconThemePath").onInterface (i).withParameters<std::string>();

        o.finishRegistration();
    }

    // Where a method names its parameters, sd-bus wants the names of its results too.
    void publishMenu()
    {
        menuObject = sdbus::createObject (*connection, item.menuPath);
        auto& o = *menuObject;
        const auto* const i = menuInterface;

        o.registerMethod ("GetLayout").onInterface (i).withInputParamNames ("parentId", "recursionDepth", "propertyNames")
            .withOutputParamNames ("revision", "layout")
            .implementedAs ([this] (std::int32_t parent, std::int32_t depth, const std::vector<std::string>& names)
            {
                const auto node = menu.layout (parent, depth, names);
                // An sdbus::Error thrown in a handler goes back to the caller as a D-Bus error
                // reply; the event loop carries on.
                if (! node)
                    throw sdbus::Error (invalidArgs, "no such menu item");
                return std::make_tuple (StatusNotifier::Menu::revision, toDBus (*node));
            });

        o.registerMethod ("GetGroupProperties").onInterface (i).withInputParamNames ("ids", "propertyNames").withOutputParamNames ("properties")
            .implementedAs ([this] (const std::vector<std::int32_t>& ids, const std::vector<std::string>& names)
            {
                std::vector<sdbus::Struct<std::int32_t, DBusProperties>> result;
                for (const auto& [id, properties] : menu.groupProperties (ids, names))
                    result.emplace_back (id, toDBus (properties));
                return result;
            });

        o.registerMethod ("GetProperty").onInterface (i).withInputParamNames ("id", "name").withOutputParamNames ("value")
            .implementedAs ([this] (std::int32_t id, const std::string& name)
            {
                // Asks the group query for one id and one name. No entry, or an entry without
                // properties, both mean not found.
                const auto found = menu.groupProperties ({ id }, { name });
                if (found.empty() || found.front().second.empty())
                    throw sdbus::Error (invalidArgs, "no such menu item or property");
                // The lambda returns by value, so the variant is copied out before the temporary
                // map is destroyed.
                return toDBus (found.front().second).begin()->second;
            });

        o.registerMethod ("Event").onInterface (i).withInputParamNames ("id", "eventId", "data", "timestamp")
            .implementedAs ([this] (std::int32_t id, const std::string& event, const sdbus::Variant&, std::uint32_t)
            {
                handleEvent (id, event);
            });

        o.registerMethod ("EventGroup").onInterface (i).withInputParamNames ("events").withOutputParamNames ("idErrors")
            .implementedAs ([this] (const std::vector<sdbus::Struct<std::int32_t, std::string, sdbus::Variant, std::uint32_t>>& events)
            {
                // An unknown id does not stop the batch: if the menu has 1 but not 99, events for
                // both handle 1 and return 99 as the error.
                std::vector<std::int32_t> unknown;
                for (const auto& e : events)
                {
                    if (menu.contains (e.get<0>()))
                        handleEvent (e.get<0>(), e.get<1>());
                    else
                        unknown.push_back (e.get<0>());
                }
                return unknown;
            });

        // The menu never changes, so it never needs an update before it is shown.
        o.registerMethod ("AboutToShow").onInterface (i).withInputParamNames ("id").withOutputParamNames ("needUpdate")
            .implementedAs ([] (std::int32_t) { return false; });
        o.registerMethod ("AboutToShowGroup").onInterface (i).withInputParamNames ("ids").withOutputParamNames ("updatesNeeded", "idErrors")
            .implementedAs ([this] (const std::vector<std::int32_t>& ids)
            {
                std::vector<std::int32_t> unknown;
                for (auto id : ids)
                    if (! menu.contains (id))
                        unknown.push_back (id);
                // The first list is always empty, as no item needs an update; the second names the
                // ids the menu does not have.
                return std::make_tuple (std::vector<std::int32_t>(), unknown);
            });

        o.registerProperty ("Version").onInterface (i).withGetter ([] { return std::uint32_t (3); });
        o.registerProperty ("TextDirection").onInterface (i).withGetter ([] { return std::string ("ltr"); });
        o.registerProperty ("Status").onInterface (i).withGetter ([] { return std::string ("normal"); });
        o.registerProperty ("IconThemePath").onInterface (i).withGetter ([] { return std::vector<std::string>(); });

        o.registerSignal ("ItemsPropertiesUpdated").onInterface (i)
            .withParameters<std::vector<sdbus::Struct<std::int32_t, DBusProperties>>,
                            std::vector<sdbus::Struct<std::int32_t, std::vector<std::string>>>>();
        o.registerSignal ("LayoutUpdated").onInterface (i).withParameters<std::uint32_t, std::int32_t>();
        o.registerSignal ("ItemActivationRequested").onInterface (i).withParameters<std::int32_t, std::uint32_t>();

        o.finishRegistration();
    }

    // Serves both single and grouped events. An action of 0 means that the event chooses nothing,
    // so nothing is posted; any other number reaches the listener as the chosen menu item.
    void handleEvent (std::int32_t id, const std::string& event)
    {
        if (const int action = menu.actionFor (id, event); action != 0)
            post ([action] (Listener& l) { l.statusItemMenuChosen (action); });
    }

    //==============================================================================
    const StatusNotifier::Item item;
    const StatusNotifier::Menu menu;
    // Holds the process id so that programs running side by side get different names: process 4321
    // asks for org.kde.StatusNotifierItem-4321-1. The ending is fixed, so a second item in the
    // same process would ask for the same name.
    const std::string serviceName;
    // Shared with each queued post, and so may outlive the Bus.
    std::shared_ptr<Relay> relay;

    // Made and used on the bus thread; destroyed after it has ended.
    std::unique_ptr<sdbus::IConnection> connection;
    std::unique_ptr<sdbus::IObject> itemObject, menuObject;
    std::unique_ptr<sdbus::IProxy> watcher, busProxy;
    // Touched only on the bus thread, hence not under lock.
    bool told = false, isShown = false;

    std::mutex lock;
    bool stopping = false, serving = false;     // guarded by lock
    std::thread thread;
};

//==============================================================================
StatusNotifierItem::StatusNotifierItem (StatusNotifier::Item item, Listener& listener)
    : bus (std::make_unique<Bus> (std::move (item), listener))
{
}

// Defined here because unique_ptr needs the complete Bus to delete it. It blocks until the bus
// thread has ended.
StatusNotifierItem::~StatusNotifierItem() = default;
