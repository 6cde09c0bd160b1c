#!/usr/bin/python3
"""A fake NetworkManager for the end-to-end tests, on the bus named by
DBUS_SYSTEM_BUS_ADDRESS (a private bus of the test).

  nm_fake.py answer IFACE   one device for IFACE with one active connection;
                            prints "ready", then one line per call:
                              deactivate ACTIVE_PATH
                              activate CONNECTION DEVICE SPECIFIC
  nm_fake.py silent         owns the name and never answers a call; prints
                            "ready", then "call METHOD" for each call
"""
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

NM = "org.freedesktop.NetworkManager"
NM_PATH = "/org/freedesktop/NetworkManager"
PROPS = "org.freedesktop.DBus.Properties"
DEVICE_PATH = NM_PATH + "/Devices/7"
ACTIVE_PATH = NM_PATH + "/ActiveConnection/3"
CONNECTION_PATH = NM_PATH + "/Settings/5"


def say(*words):
    print(*words, flush=True)


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(__import__("os").environ["DBUS_SYSTEM_BUS_ADDRESS"])
    mode = sys.argv[1]
    iface = sys.argv[2] if len(sys.argv) > 2 else ""
    state = {"active": ACTIVE_PATH}

    class Manager(dbus.service.Object):
        def __init__(self):
            super().__init__(bus, NM_PATH)

        @dbus.service.method(NM, in_signature="s", out_signature="o",
                             async_callbacks=("ok", "err"))
        def GetDeviceByIpIface(self, name, ok, err):
            if mode == "silent":
                say("call GetDeviceByIpIface", name)
                return  # never answered
            if name != iface:
                err(dbus.exceptions.DBusException(
                    "No device found for the requested iface.",
                    name="org.freedesktop.NetworkManager.UnknownDevice"))
                return
            ok(dbus.ObjectPath(DEVICE_PATH))

        @dbus.service.method(NM, in_signature="o", out_signature="")
        def DeactivateConnection(self, active):
            say("deactivate", active)
            if active != state["active"]:
                raise dbus.exceptions.DBusException(
                    "The connection was not active.",
                    name="org.freedesktop.NetworkManager.ConnectionNotActive")
            state["active"] = "/"

        @dbus.service.method(NM, in_signature="ooo", out_signature="o")
        def ActivateConnection(self, connection, device, specific):
            say("activate", connection, device, specific)
            state["active"] = ACTIVE_PATH
            return dbus.ObjectPath(ACTIVE_PATH)

    class Properties(dbus.service.Object):
        def __init__(self, path, values):
            super().__init__(bus, path)
            self.values = values

        @dbus.service.method(PROPS, in_signature="ss", out_signature="v")
        def Get(self, interface, name):
            value = self.values(interface, name)
            if value is None:
                raise dbus.exceptions.DBusException(
                    "No such property " + name,
                    name="org.freedesktop.DBus.Error.InvalidArgs")
            return value

    def device(interface, name):
        if interface == NM + ".Device" and name == "ActiveConnection":
            return dbus.ObjectPath(state["active"], variant_level=1)
        return None

    def active(interface, name):
        if interface != NM + ".Connection.Active":
            return None
        if name == "Connection":
            return dbus.ObjectPath(CONNECTION_PATH, variant_level=1)
        if name == "Id":
            return dbus.String("test wired", variant_level=1)
        return None

    keep = [Manager()]
    if mode == "answer":
        keep += [Properties(DEVICE_PATH, device), Properties(ACTIVE_PATH, active)]
    name = dbus.service.BusName(NM, bus)  # noqa: F841 (owned while it lives)
    say("ready")
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
