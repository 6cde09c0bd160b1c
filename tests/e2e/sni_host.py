#!/usr/bin/python3
"""A minimal StatusNotifierItem host for the end-to-end tests, on the session
bus named by DBUS_SESSION_BUS_ADDRESS.

  sni_host.py watcher           owns org.kde.StatusNotifierWatcher and serves
                                it until killed; prints "ready", then one line
                                per item that registers
  sni_host.py silent-watcher    owns org.kde.StatusNotifierWatcher and never
                                answers a call; prints "ready"
  sni_host.py item              waits for a registered item; prints its
                                service and Menu path
  sni_host.py layout SERVICE MENU
                                asks the menu to prepare (AboutToShow) and
                                prints its layout, one item a line
  sni_host.py click SERVICE MENU LABEL
                                sends the "clicked" event to the item with
                                that label
  sni_host.py activate SERVICE  calls Activate on the item
  sni_host.py context SERVICE   calls ContextMenu on the item; it must answer
  sni_host.py tip SERVICE       prints the item's tooltip title, then the
                                sizes of its icon images
"""
import sys
import time

import dbus
import dbus.service

WATCHER = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
ITEM_PATH = "/StatusNotifierItem"
MENU = "com.canonical.dbusmenu"
PROPS = "org.freedesktop.DBus.Properties"
CALL_TIMEOUT_S = 10


def watcher():
    import dbus.mainloop.glib
    from gi.repository import GLib

    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()

    class Watcher(dbus.service.Object):
        def __init__(self):
            super().__init__(bus, WATCHER_PATH)
            self.items = []

        @dbus.service.method(WATCHER, in_signature="s", out_signature="",
                             sender_keyword="sender")
        def RegisterStatusNotifierItem(self, service, sender=None):
            # Qt passes its service name; some items pass only a path.
            name = service if not service.startswith("/") else sender
            self.items.append(name)
            print("registered", name, flush=True)
            self.StatusNotifierItemRegistered(name)

        @dbus.service.method(WATCHER, in_signature="s", out_signature="")
        def RegisterStatusNotifierHost(self, service):
            pass

        @dbus.service.signal(WATCHER, signature="s")
        def StatusNotifierItemRegistered(self, service):
            pass

        def _props(self):
            return {
                "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
                "IsStatusNotifierHostRegistered": dbus.Boolean(True),
                "ProtocolVersion": dbus.Int32(0),
            }

        # Qt reads the properties through an interface built from the
        # introspection data, so they must be declared there.
        @dbus.service.method(dbus.INTROSPECTABLE_IFACE, in_signature="", out_signature="s",
                             path_keyword="object_path", connection_keyword="connection")
        def Introspect(self, object_path, connection):
            xml = dbus.service.Object.Introspect(self, object_path, connection)
            declared = (
                '<property name="RegisteredStatusNotifierItems" type="as" access="read"/>'
                '<property name="IsStatusNotifierHostRegistered" type="b" access="read"/>'
                '<property name="ProtocolVersion" type="i" access="read"/>')
            return xml.replace('<interface name="%s">' % WATCHER,
                               '<interface name="%s">%s' % (WATCHER, declared))

        @dbus.service.method(PROPS, in_signature="ss", out_signature="v")
        def Get(self, interface, name):
            return self._props()[name]

        @dbus.service.method(PROPS, in_signature="s", out_signature="a{sv}")
        def GetAll(self, interface):
            return self._props()

    w = Watcher()
    # The host that shows the items: the watcher stands for it too.
    host_name = dbus.service.BusName("org.kde.StatusNotifierHost-%d" % id(w), bus)
    name = dbus.service.BusName(WATCHER, bus, do_not_queue=True)
    print("ready", flush=True)
    GLib.MainLoop().run()
    del name, host_name


def bus():
    return dbus.SessionBus()


def item():
    b = bus()
    deadline = time.monotonic() + 15
    while time.monotonic() < deadline:
        watcher_obj = b.get_object(WATCHER, WATCHER_PATH)
        items = watcher_obj.Get(WATCHER, "RegisteredStatusNotifierItems",
                                dbus_interface=PROPS)
        if items:
            service = str(items[0])
            obj = b.get_object(service, ITEM_PATH)
            menu = obj.Get(ITEM, "Menu", dbus_interface=PROPS)
            print(service, str(menu))
            return 0
        time.sleep(0.1)
    print("no item registered", file=sys.stderr)
    return 1


def menu_object(service, path):
    return dbus.Interface(bus().get_object(service, path), MENU)


def describe(node, depth, out):
    """One line an item: indent, label or ---, then its states."""
    _, props, children = node
    indent = "  " * depth
    if props.get("type") == "separator":
        out.append(indent + "---")
    else:
        words = [str(props.get("label", ""))]
        words.append("enabled" if props.get("enabled", True) else "disabled")
        if props.get("children-display") == "submenu":
            words.append("submenu")
        if props.get("toggle-type"):
            words.append("checked" if props.get("toggle-state", 0) == 1 else "unchecked")
        if props.get("visible", True) is False or props.get("visible", True) == 0:
            words.append("hidden")
        out.append(indent + " ".join(words))
    for child in children:
        describe(child, depth + 1, out)


def layout(service, path):
    menu = menu_object(service, path)
    menu.AboutToShow(0, timeout=CALL_TIMEOUT_S)
    _, root = menu.GetLayout(0, -1, dbus.Array([], signature="s"), timeout=CALL_TIMEOUT_S)
    lines = []
    for child in root[2]:
        describe(child, 0, lines)
    print("\n".join(lines))
    return 0


def find_id(node, label):
    ident, props, children = node
    if str(props.get("label", "")) == label:
        return int(ident)
    for child in children:
        found = find_id(child, label)
        if found is not None:
            return found
    return None


def click(service, path, label):
    menu = menu_object(service, path)
    menu.AboutToShow(0, timeout=CALL_TIMEOUT_S)
    _, root = menu.GetLayout(0, -1, dbus.Array([], signature="s"), timeout=CALL_TIMEOUT_S)
    ident = find_id(root, label)
    if ident is None:
        print("no item labelled %r" % label, file=sys.stderr)
        return 1
    menu.Event(ident, "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0),
               timeout=CALL_TIMEOUT_S)
    print("clicked", ident)
    return 0


def activate(service):
    obj = bus().get_object(service, ITEM_PATH)
    obj.Activate(0, 0, dbus_interface=ITEM, timeout=CALL_TIMEOUT_S)
    return 0


def context(service):
    obj = bus().get_object(service, ITEM_PATH)
    obj.ContextMenu(0, 0, dbus_interface=ITEM, timeout=CALL_TIMEOUT_S)
    print("answered")
    return 0


def tip(service):
    obj = bus().get_object(service, ITEM_PATH)
    _, _, title, _ = obj.Get(ITEM, "ToolTip", dbus_interface=PROPS)
    pixmaps = obj.Get(ITEM, "IconPixmap", dbus_interface=PROPS)
    print(str(title))
    print(" ".join("%dx%d" % (int(w), int(h)) for w, h, _ in pixmaps))
    return 0


def silent_watcher():
    # No main loop: every call to the name waits in the queue for good.
    b = dbus.SessionBus()
    b.request_name(WATCHER, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
    print("ready", flush=True)
    while True:
        time.sleep(3600)


def main(argv):
    commands = {
        "watcher": (watcher, 0),
        "silent-watcher": (silent_watcher, 0),
        "item": (item, 0),
        "layout": (layout, 2),
        "click": (click, 3),
        "activate": (activate, 1),
        "context": (context, 1),
        "tip": (tip, 1),
    }
    if len(argv) < 2 or argv[1] not in commands or len(argv) - 2 != commands[argv[1]][1]:
        print(__doc__, file=sys.stderr)
        return 2
    fn, _ = commands[argv[1]]
    try:
        return fn(*argv[2:]) or 0
    except dbus.DBusException as e:
        print("D-Bus error: %s" % e, file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
