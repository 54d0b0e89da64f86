#!/usr/bin/python3
# A status notifier watcher and host for the tests, written against python-dbus: it owns
# org.kde.StatusNotifierWatcher on the session bus, and for every item that registers it reads
# back what a panel would (the item's properties and its menu layout) and prints it as one JSON
# line, so the test sees the item as a real host sees it.
import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"


def say(event):
    print(json.dumps(event), flush=True)


def plain(value):
    """D-Bus values as JSON: pixmap bytes become their length, variants their content."""
    if isinstance(value, dbus.Array) and value.signature == "y":
        return len(value)
    if isinstance(value, (dbus.Array, dbus.Struct, list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, dbus.Dictionary):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.Int32, dbus.UInt32, dbus.Int64, dbus.Byte)):
        return int(value)
    return str(value)


def menu_node(node):
    node_id, properties, children = node
    return {"id": int(node_id), "properties": plain(properties),
            "children": [menu_node(child) for child in children]}


class Watcher(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.bus = bus
        self.items = []
        bus.add_signal_receiver(self.owner_changed, "NameOwnerChanged", "org.freedesktop.DBus")

    @dbus.service.method(WATCHER, in_signature="s", out_signature="", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        if not service.startswith("/"):
            path = "/StatusNotifierItem"
        else:
            service, path = sender, service
        if service not in self.items:
            self.items.append(service)
        self.StatusNotifierItemRegistered(service)
        # Read the item back once this call has been answered, as a host does.
        GLib.idle_add(self.describe, service, path)

    @dbus.service.method(WATCHER, in_signature="s", out_signature="")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemUnregistered(self, service):
        pass

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.GetAll(interface)[name]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {"RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
                "IsStatusNotifierHostRegistered": True,
                "ProtocolVersion": dbus.Int32(0)}

    def owner_changed(self, name, old, new):
        if name in self.items and not new:
            self.items.remove(name)
            self.StatusNotifierItemUnregistered(name)
            say({"event": "unregistered", "service": str(name)})

    def describe(self, service, path):
        try:
            item = self.bus.get_object(service, path)
            properties = item.GetAll(ITEM, dbus_interface=dbus.PROPERTIES_IFACE)
            menu = self.bus.get_object(service, properties["Menu"])
            revision, layout = menu.GetLayout(0, -1, dbus.Array([], signature="s"), dbus_interface=MENU)
            say({"event": "registered", "service": str(service), "path": str(path),
                 "properties": plain(properties), "menu": menu_node(layout)})
        except dbus.DBusException as e:
            say({"event": "unreadable", "service": str(service), "error": str(e)})
        return False


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    watcher = Watcher(bus)
    if bus.request_name(WATCHER, dbus.bus.NAME_FLAG_DO_NOT_QUEUE) != dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER:
        sys.exit("another watcher runs on this bus")
    say({"event": "watching"})
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
