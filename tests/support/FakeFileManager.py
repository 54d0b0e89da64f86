#!/usr/bin/python3
# A file manager that only answers org.freedesktop.FileManager1.ShowItems on the session bus:
# it writes the addresses it was asked to show, one a line, and then "startup=" and the startup
# id into RECORD (which appears whole once complete). READY appears once the name is owned.
#
#   FakeFileManager.py RECORD READY
import os
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

record, ready = sys.argv[1], sys.argv[2]


class FileManager(dbus.service.Object):
    @dbus.service.method("org.freedesktop.FileManager1", in_signature="ass", out_signature="")
    def ShowItems(self, uris, startup_id):
        with open(record + ".part", "w") as f:
            f.writelines(str(u) + "\n" for u in uris)
            f.write("startup=" + str(startup_id) + "\n")
        os.rename(record + ".part", record)


dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
name = dbus.service.BusName("org.freedesktop.FileManager1", bus, do_not_queue=True)
FileManager(bus, "/org/freedesktop/FileManager1")
open(ready, "w").close()
GLib.MainLoop().run()
