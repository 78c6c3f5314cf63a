#!/usr/bin/python3
"""A status notifier watcher of the fault scripts' own on the session bus.

  watcher_stub.py silent     takes org.kde.StatusNotifierWatcher and never answers a call
  watcher_stub.py answering  takes the name (the first owner; later ones queue) and answers as a
                             watcher with a host: items registered with it are listed, and each
                             registration is printed as "registered NAME" on standard output

Prints "owned" once it holds the name (a queued one when it gets it). Ends on SIGTERM.
"""
import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.kde.StatusNotifierWatcher"
PATH = "/StatusNotifierWatcher"


class Watcher(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, PATH)
        self.items = []

    @dbus.service.method(NAME, in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        entry = sender + service if service.startswith("/") else service
        if "/" not in entry:
            entry += "/StatusNotifierItem"
        if entry not in self.items:
            self.items.append(entry)
        print("registered", entry, flush=True)
        self.StatusNotifierItemRegistered(entry)

    @dbus.service.method(NAME, in_signature="s")
    def RegisterStatusNotifierHost(self, service):
        print("host", service, flush=True)

    @dbus.service.signal(NAME, signature="s")
    def StatusNotifierItemRegistered(self, entry):
        pass

    @dbus.service.signal(NAME, signature="")
    def StatusNotifierHostRegistered(self):
        pass

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, prop):
        return self.GetAll(interface)[prop]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {
            "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(True),
            "ProtocolVersion": dbus.Int32(0),
        }


def main():
    mode = sys.argv[1] if len(sys.argv) > 1 else "answering"
    if mode == "silent":
        bus = dbus.SessionBus()
        bus.request_name(NAME, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
        print("owned", flush=True)
        # No main loop: calls to the name are never read, never answered.
        time.sleep(24 * 3600)
        return
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    watcher = Watcher(bus)
    # Held for as long as the stub runs: the name goes with the object.
    name = dbus.service.BusName(NAME, bus, allow_replacement=True, do_not_queue=False)
    loop = GLib.MainLoop()

    def acquired(owned):
        if owned == NAME:
            print("owned", flush=True)
            watcher.StatusNotifierHostRegistered()

    bus.add_signal_receiver(acquired, signal_name="NameAcquired",
                            dbus_interface="org.freedesktop.DBus")
    loop.run()
    del name


main()
