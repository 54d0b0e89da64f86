#pragma once

#include "../StatusNotifierProtocol.h"

#include <memory>
#include <thread>

// Our tray icon as today's panels show it: a status notifier item on the session bus, announced
// to the panel's watcher, with its menu served over dbusmenu. The bus is reached from a thread
// of this object's own; what a panel asks of the item is handed to the message thread, and
// the message thread never waits for the bus: not to start, and only briefly to end.
class StatusNotifierItem
{
public:
    // All called on the message thread, never after the item is gone.
    struct Listener
    {
        virtual ~Listener() = default;

        // Whether a watcher has taken the item, so that a panel shows it. Told once soon after
        // the item is made (false at once when there is no session bus), and again whenever a
        // watcher comes or goes (a panel restarts, the user changes desktops).
        virtual void statusItemShown (bool shown) = 0;

        // The panel's primary click on the icon.
        virtual void statusItemActivated() = 0;

        // An entry of the menu was clicked: a TrayMenu item.
        virtual void statusItemMenuChosen (int item) = 0;
    };

    // The item and the listener stay for the life of this object. Message thread.
    StatusNotifierItem (StatusNotifier::Item item, Listener& listener);
    ~StatusNotifierItem();

    static constexpr const char* itemPath = "/StatusNotifierItem";

private:
    // Shared with the bus thread, which may outlive this object when the bus stops answering.
    struct Bus;
    std::shared_ptr<Bus> bus;
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (StatusNotifierItem)
};
