#pragma once

#include <platform/TrayItem.h>
#include <platform/linux/StatusNotifierProtocol.h>

#include <memory>
#include <thread>

// Our tray icon as today's panels show it: a status notifier item on the session bus, announced
// to the panel's watcher, with its menu served over dbusmenu. The bus is reached from a thread
// of this object's own; what a panel asks of the item is handed to the message thread, and
// the message thread never waits for the bus: not to start, and only briefly to end.
class StatusNotifierItem : public TrayItem
{
public:
    // Told once soon after the item is made (false at once when there is no session bus), and
    // again whenever a watcher comes or goes.
    using Listener = TrayItem::Listener;

    // The item, its menu and the listener stay for the life of this object. Message thread.
    StatusNotifierItem (StatusNotifier::Item item, StatusNotifier::Menu menu, Listener& listener);
    ~StatusNotifierItem() override;

    static constexpr const char* itemPath = "/StatusNotifierItem";

private:
    // Shared with the bus thread, which may outlive this object when the bus stops answering.
    struct Bus;
    std::shared_ptr<Bus> bus;
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (StatusNotifierItem)
};
