#include "StatusNotifierItem.h"

#include <juce_events/juce_events.h>

#include <sdbus-c++/sdbus-c++.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace
{
    const char* const itemInterface = "org.kde.StatusNotifierItem";
    const char* const watcherName = "org.kde.StatusNotifierWatcher";
    const char* const watcherPath = "/StatusNotifierWatcher";
    const char* const menuInterface = "com.canonical.dbusmenu";
    const char* const busName = "org.freedesktop.DBus";
    const char* const invalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";
    const char* const limitsExceeded = "org.freedesktop.DBus.Error.LimitsExceeded";
    const char* const noMemory = "org.freedesktop.DBus.Error.NoMemory";
    const char* const failed = "org.freedesktop.DBus.Error.Failed";

    // A watcher that takes longer than this to answer is taken as absent until it comes back.
    constexpr auto registrationTimeout = std::chrono::seconds (3);

    // How long quitting waits for the bus thread to leave the bus. A bus that has stopped
    // answering can hold the thread in a call for sd-bus's 25 s, several times over; then the
    // thread is left to end on its own, and the program's end takes it along.
    constexpr auto leaveTimeout = std::chrono::milliseconds (500);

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
        for (const auto& [name, value] : properties)
            result[name] = std::visit ([] (const auto& v) { return sdbus::Variant (v); }, value);
        return result;
    }

    DBusLayout toDBus (const StatusNotifier::MenuNode& node)
    {
        std::vector<sdbus::Variant> children;
        for (const auto& child : node.children)
            children.emplace_back (toDBus (child));
        return { node.id, toDBus (node.properties), std::move (children) };
    }

    template <typename... Types>
    std::string signatureOf()
    {
        return (std::string() + ... + sdbus::signature_of<Types>::str());
    }

    // sdbus-c++ hands only its own errors back to the caller; anything else thrown while
    // answering would unwind through sd-bus and end the bus thread. So every answer, from
    // reading the arguments to sending the reply, runs through here.
    template <typename Function>
    auto answering (Function&& f) -> decltype (f())
    {
        try
        {
            return f();
        }
        catch (const sdbus::Error&)
        {
            throw;
        }
        catch (const std::bad_alloc&)
        {
            throw sdbus::Error (noMemory, "out of memory");
        }
        catch (const std::exception& e)
        {
            throw sdbus::Error (failed, e.what());
        }
        catch (...)
        {
            throw sdbus::Error (failed, "unexpected failure");
        }
    }

    // A method whose body reads its arguments from the call and writes its results into the
    // reply; a method that names its parameters names its results too, as sd-bus wants.
    using MethodBody = std::function<void (sdbus::MethodCall&, sdbus::MethodReply&)>;

    void addMethod (sdbus::IObject& o, const char* interface, const char* name,
                    const std::string& inputs, const std::vector<std::string>& inputNames,
                    const std::string& outputs, const std::vector<std::string>& outputNames,
                    MethodBody body)
    {
        o.registerMethod (interface, name, inputs, inputNames, outputs, outputNames,
                          [body = std::move (body)] (sdbus::MethodCall call)
                          {
                              answering ([&]
                              {
                                  auto reply = call.createReply();
                                  body (call, reply);
                                  reply.send();
                              });
                          });
    }

    template <typename Getter>
    void addProperty (sdbus::IObject& o, const char* interface, const char* name, Getter getter)
    {
        o.registerProperty (interface, name, signatureOf<decltype (getter())>(),
                            [getter = std::move (getter)] (sdbus::PropertyGetReply& reply)
                            {
                                answering ([&] { reply << getter(); });
                            });
    }

    // An array argument, read one element at a time so that one past the menu's limit refuses
    // the request before the rest of it is read.
    template <typename Element>
    std::vector<Element> readArray (sdbus::MethodCall& call)
    {
        std::vector<Element> elements;
        if (! call.enterContainer (sdbus::signature_of<Element>::str()))
            throw sdbus::Error (invalidArgs, "an array was expected");

        for (;;)
        {
            Element e;
            if (! (call >> e))
                break;

            if (elements.size() == StatusNotifier::Menu::maxRequestLength)
                throw sdbus::Error (limitsExceeded, "more entries than the menu has");

            elements.push_back (std::move (e));
        }

        call.clearFlags();
        call.exitContainer();
        return elements;
    }
}

//==============================================================================
// Everything that touches the bus. The bus thread connects, publishes both objects, announces
// the item and then serves requests until the item is destroyed or the bus fails; either way it
// closes the connection itself, so that the item's name never stays on the bus without it.
struct StatusNotifierItem::Bus
{
    Bus (StatusNotifier::Item i, StatusNotifier::Menu m, Listener& l)
        : item (std::move (i)),
          menu (std::move (m)),
          serviceName ("org.kde.StatusNotifierItem-" + std::to_string (::getpid()) + "-1"),
          listener (std::make_shared<Listener*> (&l))
    {
    }

    //==============================================================================
    // Message thread: no news reaches the listener after this, and the bus thread is asked to
    // end. Whether it has ended within `timeout`.
    bool stop (std::chrono::milliseconds timeout)
    {
        *listener = nullptr;

        std::unique_lock<std::mutex> l (lock);
        stopping = true;

        if (serving)
        {
            try
            {
                connection->leaveEventLoop();
            }
            catch (const sdbus::Error&)
            {
                // Its wake-up could not be written; the thread is left to end with the program.
            }
        }

        return ended.wait_for (l, timeout, [this] { return finished; });
    }

    // News for the listener, which lives on the message thread: the post checks there that it
    // is still there, and nothing is posted once stop() has begun (the message thread may be
    // taking the program down).
    void post (std::function<void (Listener&)> call)
    {
        const std::lock_guard<std::mutex> l (lock);
        if (stopping)
            return;

        juce::MessageManager::callAsync ([target = listener, call = std::move (call)]
        {
            if (*target != nullptr)
                call (**target);
        });
    }

    //==============================================================================
    // Bus thread.
    void run()
    {
        try
        {
            connection = sdbus::createSessionBusConnection (serviceName);
            publishItem();
            publishMenu();
            watchWatcher();
            announce();

            bool serve = false;
            {
                const std::lock_guard<std::mutex> l (lock);
                serving = serve = ! stopping;
            }

            if (serve)
                connection->enterEventLoop();
        }
        catch (...)
        {
            // No session bus, it went away, or it could not be served: no item. The message
            // thread hears it once, below.
        }

        leaveBus();

        try
        {
            setShown (false);
        }
        catch (...)
        {
            // Could not be posted; the message thread keeps what it was told last.
        }

        const std::lock_guard<std::mutex> l (lock);
        finished = true;
        ended.notify_all();
    }

    // Objects and proxies go before the connection that carries them; closing the connection
    // gives up the item's name.
    void leaveBus() noexcept
    {
        {
            const std::lock_guard<std::mutex> l (lock);
            serving = false;
        }

        watcher.reset();
        busProxy.reset();
        menuObject.reset();
        itemObject.reset();
        connection.reset();
    }

    // Where the item cannot keep up its side (out of memory while following the watcher), it
    // leaves the bus rather than stay there half working.
    void giveUp() noexcept
    {
        try
        {
            connection->leaveEventLoop();
        }
        catch (...)
        {
        }
    }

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
        watcher->callMethodAsync ("RegisterStatusNotifierItem")
            .onInterface (watcherName)
            .withTimeout (registrationTimeout)
            .withArguments (serviceName)
            .uponReplyInvoke ([this] (const sdbus::Error* error)
            {
                try
                {
                    setShown (error == nullptr);
                }
                catch (...)
                {
                    giveUp();
                }
            });
    }

    // A panel that restarts brings a new watcher, which knows nothing of the item: announce it
    // again whenever the watcher's name gets an owner.
    void watchWatcher()
    {
        watcher = sdbus::createProxy (*connection, watcherName, watcherPath);

        busProxy = sdbus::createProxy (*connection, busName, "/org/freedesktop/DBus");
        busProxy->registerSignalHandler (busName, "NameOwnerChanged", [this] (sdbus::Signal& signal)
        {
            try
            {
                std::string name, oldOwner, newOwner;
                signal >> name >> oldOwner >> newOwner;

                if (name != watcherName)
                    return;

                if (newOwner.empty())
                    setShown (false);
                else
                    announce();
            }
            catch (const sdbus::Error&)
            {
                // Not the bus's own signal as it sends it; nothing to follow.
            }
            catch (...)
            {
                giveUp();
            }
        });
        busProxy->finishRegistration();
    }

    void publishItem()
    {
        itemObject = sdbus::createObject (*connection, itemPath);
        auto& o = *itemObject;
        const auto* const i = itemInterface;

        addProperty (o, i, "Category", [this] { return item.category; });
        addProperty (o, i, "Id", [this] { return item.id; });
        addProperty (o, i, "Title", [this] { return item.title; });
        addProperty (o, i, "Status", [this] { return item.status; });
        addProperty (o, i, "WindowId", [] { return std::int32_t (0); });
        addProperty (o, i, "IconName", [this] { return item.iconName; });
        addProperty (o, i, "IconThemePath", [this] { return item.iconThemePath; });
        addProperty (o, i, "IconPixmap", [this] { return toDBus (item.pixmaps); });
        addProperty (o, i, "OverlayIconName", [] { return std::string(); });
        addProperty (o, i, "OverlayIconPixmap", [] { return std::vector<DBusPixmap>(); });
        addProperty (o, i, "AttentionIconName", [] { return std::string(); });
        addProperty (o, i, "AttentionIconPixmap", [] { return std::vector<DBusPixmap>(); });
        addProperty (o, i, "AttentionMovieName", [] { return std::string(); });
        addProperty (o, i, "ToolTip", [this]
        {
            return DBusToolTip (item.iconName, toDBus (item.pixmaps), item.title, std::string());
        });
        addProperty (o, i, "ItemIsMenu", [this] { return item.itemIsMenu; });
        addProperty (o, i, "Menu", [this] { return sdbus::ObjectPath (item.menuPath); });

        const auto point = signatureOf<std::int32_t, std::int32_t>();
        addMethod (o, i, "Activate", point, { "x", "y" }, "", {}, [this] (sdbus::MethodCall&, sdbus::MethodReply&)
        {
            post ([] (Listener& l) { l.statusItemActivated(); });
        });

        // The menu is served over dbusmenu, so hosts have no use for these; they stay quiet.
        const auto nothing = [] (sdbus::MethodCall&, sdbus::MethodReply&) {};
        addMethod (o, i, "SecondaryActivate", point, {}, "", {}, nothing);
        addMethod (o, i, "ContextMenu", point, {}, "", {}, nothing);
        addMethod (o, i, "Scroll", signatureOf<std::int32_t, std::string>(), {}, "", {}, nothing);

        for (const char* name : { "NewTitle", "NewIcon", "NewAttentionIcon", "NewOverlayIcon", "NewToolTip" })
            o.registerSignal (name).onInterface (i);
        o.registerSignal ("NewStatus").onInterface (i).withParameters<std::string>();
        o.registerSignal ("NewIconThemePath").onInterface (i).withParameters<std::string>();

        o.finishRegistration();
    }

    // Any peer on the bus may call these. Lists longer than the menu can use are refused
    // (readArray), and a repeated id or click is answered once, so no request costs more than
    // the menu itself.
    void publishMenu()
    {
        menuObject = sdbus::createObject (*connection, item.menuPath);
        auto& o = *menuObject;
        const auto* const i = menuInterface;
        using Ids = std::vector<std::int32_t>;
        using Names = std::vector<std::string>;
        using DBusEvent = sdbus::Struct<std::int32_t, std::string, sdbus::Variant, std::uint32_t>;
        using DBusGroupProperties = std::vector<sdbus::Struct<std::int32_t, DBusProperties>>;

        addMethod (o, i, "GetLayout", signatureOf<std::int32_t, std::int32_t, Names>(), { "parentId", "recursionDepth", "propertyNames" },
                   signatureOf<std::uint32_t, DBusLayout>(), { "revision", "layout" },
                   [this] (sdbus::MethodCall& call, sdbus::MethodReply& reply)
                   {
                       std::int32_t parent = 0, depth = 0;
                       call >> parent >> depth;
                       const auto node = menu.layout (parent, depth, readArray<std::string> (call));
                       if (! node)
                           throw sdbus::Error (invalidArgs, "no such menu item");
                       reply << StatusNotifier::Menu::revision << toDBus (*node);
                   });

        addMethod (o, i, "GetGroupProperties", signatureOf<Ids, Names>(), { "ids", "propertyNames" },
                   signatureOf<DBusGroupProperties>(), { "properties" },
                   [this] (sdbus::MethodCall& call, sdbus::MethodReply& reply)
                   {
                       const auto ids = readArray<std::int32_t> (call);
                       const auto names = readArray<std::string> (call);

                       DBusGroupProperties result;
                       for (const auto& [id, properties] : menu.groupProperties (ids, names))
                           result.emplace_back (id, toDBus (properties));
                       reply << result;
                   });

        addMethod (o, i, "GetProperty", signatureOf<std::int32_t, std::string>(), { "id", "name" },
                   signatureOf<sdbus::Variant>(), { "value" },
                   [this] (sdbus::MethodCall& call, sdbus::MethodReply& reply)
                   {
                       std::int32_t id = 0;
                       std::string name;
                       call >> id >> name;

                       const auto found = menu.groupProperties ({ id }, { name });
                       if (found.empty() || found.front().second.empty())
                           throw sdbus::Error (invalidArgs, "no such menu item or property");
                       reply << toDBus (found.front().second).begin()->second;
                   });

        // The event's data and time mean nothing to this menu and are left unread.
        addMethod (o, i, "Event", signatureOf<std::int32_t, std::string, sdbus::Variant, std::uint32_t>(), { "id", "eventId", "data", "timestamp" }, "", {},
                   [this] (sdbus::MethodCall& call, sdbus::MethodReply&)
                   {
                       std::int32_t id = 0;
                       std::string event;
                       call >> id >> event;
                       perform (menu.actionFor (id, event));
                   });

        addMethod (o, i, "EventGroup", signatureOf<std::vector<DBusEvent>>(), { "events" },
                   signatureOf<Ids>(), { "idErrors" },
                   [this] (sdbus::MethodCall& call, sdbus::MethodReply& reply)
                   {
                       std::vector<StatusNotifier::Menu::Event> events;
                       Ids ids;
                       for (const auto& e : readArray<DBusEvent> (call))
                       {
                           events.push_back ({ e.get<0>(), e.get<1>() });
                           ids.push_back (e.get<0>());
                       }

                       for (const int action : menu.actionsFor (events))
                           perform (action);
                       reply << menu.unknownIds (ids);
                   });

        // The menu never changes, so it never needs an update before it is shown.
        addMethod (o, i, "AboutToShow", signatureOf<std::int32_t>(), { "id" }, signatureOf<bool>(), { "needUpdate" },
                   [] (sdbus::MethodCall&, sdbus::MethodReply& reply) { reply << false; });

        addMethod (o, i, "AboutToShowGroup", signatureOf<Ids>(), { "ids" }, signatureOf<Ids, Ids>(), { "updatesNeeded", "idErrors" },
                   [this] (sdbus::MethodCall& call, sdbus::MethodReply& reply)
                   {
                       reply << Ids() << menu.unknownIds (readArray<std::int32_t> (call));
                   });

        addProperty (o, i, "Version", [] { return std::uint32_t (3); });
        addProperty (o, i, "TextDirection", [] { return std::string ("ltr"); });
        addProperty (o, i, "Status", [] { return std::string ("normal"); });
        addProperty (o, i, "IconThemePath", [] { return std::vector<std::string>(); });

        o.registerSignal ("ItemsPropertiesUpdated").onInterface (i)
            .withParameters<DBusGroupProperties, std::vector<sdbus::Struct<std::int32_t, Names>>>();
        o.registerSignal ("LayoutUpdated").onInterface (i).withParameters<std::uint32_t, std::int32_t>();
        o.registerSignal ("ItemActivationRequested").onInterface (i).withParameters<std::int32_t, std::uint32_t>();

        o.finishRegistration();
    }

    void perform (int action)
    {
        if (action != 0)
            post ([action] (Listener& l) { l.statusItemMenuChosen (action); });
    }

    //==============================================================================
    const StatusNotifier::Item item;
    const StatusNotifier::Menu menu;
    const std::string serviceName;

    // The listener, for posts to check on the message thread; null once the item is gone.
    const std::shared_ptr<Listener*> listener;

    // Made, used and destroyed on the bus thread.
    std::unique_ptr<sdbus::IConnection> connection;
    std::unique_ptr<sdbus::IObject> itemObject, menuObject;
    std::unique_ptr<sdbus::IProxy> watcher, busProxy;
    bool told = false, isShown = false;

    std::mutex lock;
    std::condition_variable ended;
    bool stopping = false, serving = false, finished = false;     // guarded by lock
};

//==============================================================================
StatusNotifierItem::StatusNotifierItem (StatusNotifier::Item item, StatusNotifier::Menu menu, Listener& listener)
    : bus (std::make_shared<Bus> (std::move (item), std::move (menu), listener))
{
    thread = std::thread ([b = bus] { b->run(); });
}

StatusNotifierItem::~StatusNotifierItem()
{
    // The thread owns its share of everything it touches, and posts nothing from now on.
    if (bus->stop (leaveTimeout))
        thread.join();
    else
        thread.detach();
}
