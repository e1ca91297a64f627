# A screen reader's view of the program, through the system's AT-SPI client
# library: the accessibility end-to-end cases run it as a separate process,
# as assistive technology is one.
#
#   enable true|false    sets org.a11y.Status IsEnabled, as a screen reader does
#   tree PID             prints the program's objects, one per line
#   focus PID            prints "listening", then the push button that next
#                        gains the focus
#   act PID BUTTON       presses the button through its "click" action
#   pids                 prints the process of each registered application
#   listeners            prints the events that clients listen for
import json
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

TIMEOUT_S = 10


def enable(value):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                  GLib.Variant("(ssv)", ("org.a11y.Status", "IsEnabled", GLib.Variant("b", value))),
                  None, Gio.DBusCallFlags.NONE, -1, None)


def listeners():
    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                                GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, -1, None).unpack()[0]
    flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
    bus = Gio.DBusConnection.new_for_address_sync(address, flags, None, None)
    events = bus.call_sync("org.a11y.atspi.Registry", "/org/a11y/atspi/registry", "org.a11y.atspi.Registry",
                           "GetRegisteredEvents", None, GLib.VariantType("(a(ss))"), Gio.DBusCallFlags.NONE, -1,
                           None).unpack()[0]
    for _, event in events:
        print(event)


def application(pid):
    deadline = time.monotonic() + TIMEOUT_S
    while time.monotonic() < deadline:
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except GLib.Error:
                pass
        time.sleep(0.1)
    sys.exit(f"no application with pid {pid}")


def states(accessible):
    names = []
    for state in accessible.get_state_set().get_states():
        names.append(state.value_nick)
    return sorted(names)


def describe(accessible, depth):
    line = {
        "depth": depth,
        "role": accessible.get_role_name(),
        "name": accessible.get_name(),
        "states": states(accessible),
        "window": list(rect(accessible.get_extents(Atspi.CoordType.WINDOW))),
    }
    text = accessible.get_text_iface()
    if text is not None:
        line["text"] = text.get_text(0, -1)
    action = accessible.get_action_iface()
    if action is not None:
        line["actions"] = [[action.get_action_name(i), action.get_key_binding(i)] for i in range(action.get_n_actions())]
    if accessible.get_image_iface() is not None:
        line["image"] = list(rect(accessible.get_image_iface().get_image_extents(Atspi.CoordType.WINDOW)))
    if accessible.get_role() == Atspi.Role.LABEL:
        line["relations"] = len(accessible.get_relation_set())
    print(json.dumps(line, sort_keys=True))
    for i in range(accessible.get_child_count()):
        describe(accessible.get_child_at_index(i), depth + 1)


def rect(extents):
    return extents.x, extents.y, extents.width, extents.height


def buttons(app):
    found = []

    def walk(accessible):
        if accessible.get_role() == Atspi.Role.PUSH_BUTTON:
            found.append(accessible)
        for i in range(accessible.get_child_count()):
            walk(accessible.get_child_at_index(i))
    walk(app)
    return found


def follow_focus(pid):
    application(pid)
    loop = GLib.MainLoop()
    focused = []

    def on_event(event):
        source = event.source
        if (event.detail1 == 1 and source.get_process_id() == pid
                and source.get_role() == Atspi.Role.PUSH_BUTTON):
            focused.append(source.get_name())
            loop.quit()
    listener = Atspi.EventListener.new(on_event)
    listener.register("object:state-changed:focused")
    GLib.timeout_add_seconds(TIMEOUT_S, loop.quit)
    GLib.idle_add(lambda: print("listening", flush=True) and False)
    loop.run()
    if not focused:
        sys.exit("no focus event")
    print(focused[0])


def act(pid, name):
    for button in buttons(application(pid)):
        if button.get_name() == name:
            print(button.get_action_iface().do_action(0))
            return
    sys.exit(f"no button {name}")


def main():
    command = sys.argv[1]
    if command == "enable":
        enable(sys.argv[2] == "true")
    elif command == "tree":
        describe(application(int(sys.argv[2])), 0)
    elif command == "focus":
        follow_focus(int(sys.argv[2]))
    elif command == "listeners":
        listeners()
    elif command == "pids":
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            print(desktop.get_child_at_index(i).get_process_id())
    elif command == "act":
        act(int(sys.argv[2]), sys.argv[3])
    else:
        sys.exit(f"unknown command {command}")


main()
