#!/usr/bin/env python3
# Prints the name of every widget of one role (the argument: "push button", "label"; push buttons
# when none is given) that the applications on the session's accessibility bus show now, one a
# line: what a screen reader would read out. Bounded in depth, count and time. With a name as the
# second argument, presses the first widget of that role and name instead (its first action, as
# a screen reader's user does) and prints its name once pressed.
import sys

import dbus
import dbus.bus

ACCESSIBLE = 'org.a11y.atspi.Accessible'
ACTION = 'org.a11y.atspi.Action'
ROOT = '/org/a11y/atspi/accessible/root'
MAX_DEPTH = 30
MAX_NODES = 5000


def main():
    wanted = sys.argv[1] if len(sys.argv) > 1 else 'push button'
    press = sys.argv[2] if len(sys.argv) > 2 else None
    session = dbus.SessionBus()
    address = session.get_object('org.a11y.Bus', '/org/a11y/bus').GetAddress(dbus_interface='org.a11y.Bus')
    bus = dbus.bus.BusConnection(address)
    seen = 0
    pending = [(name, ROOT, 0) for name in bus.list_names() if name.startswith(':')]
    while pending and seen < MAX_NODES:
        name, path, depth = pending.pop()
        seen += 1
        try:
            node = bus.get_object(name, path, introspect=False)
            role = node.GetRoleName(dbus_interface=ACCESSIBLE, timeout=2)
            if role == wanted:
                text = node.Get(ACCESSIBLE, 'Name', dbus_interface='org.freedesktop.DBus.Properties', timeout=2)
                if press is None:
                    print(str(text))
                elif str(text) == press:
                    node.DoAction(0, dbus_interface=ACTION, timeout=2)
                    print(str(text))
                    return 0
            if depth < MAX_DEPTH:
                for child_name, child_path in node.GetChildren(dbus_interface=ACCESSIBLE, timeout=2):
                    pending.append((str(child_name), str(child_path), depth + 1))
        except dbus.exceptions.DBusException:
            continue
    return 0


if __name__ == '__main__':
    sys.exit(main())
