#!/usr/bin/env python3
# Prints the name of every widget of one role (the first argument: "push button", "label") that
# the applications on the session's accessibility bus show now, one a line: what a screen reader
# would read out (a hidden widget stays in the tree, but is left out). The second argument is the time it may take, in seconds. With a name as the
# third argument, presses the first widget of that role and name instead (its first action, as a
# screen reader's user does) and prints its name once pressed; nothing when there is none.
#
# The list is whole or not given at all: on a busy machine an application can take seconds to
# answer, and a walk that left out the widgets it had no answer for would say they are not there.
# A call without an answer in time is asked again until the time is up; the walk then ends with
# status 2 and the reason on stderr. An application that leaves the bus, or a widget that goes
# while it is walked, shows nothing, as for a screen reader. Bounded in depth, count and time.
import sys
import time

import dbus
import dbus.bus

ACCESSIBLE = 'org.a11y.atspi.Accessible'
ACTION = 'org.a11y.atspi.Action'
PROPERTIES = 'org.freedesktop.DBus.Properties'
ROOT = '/org/a11y/atspi/accessible/root'
# The bit of a widget's state set that says it is shown (AT-SPI's ATSPI_STATE_VISIBLE).
STATE_VISIBLE = 30
MAX_DEPTH = 30
MAX_NODES = 5000
# Between asking again for an accessibility bus that is not there yet.
RETRY_PAUSE = 0.2
NO_ANSWER = ('org.freedesktop.DBus.Error.NoReply', 'org.freedesktop.DBus.Error.Timeout')
# The session bus is still starting the accessibility bus's launcher, or the launcher its bus.
NOT_YET = NO_ANSWER + ('org.freedesktop.DBus.Error.Spawn.ChildExited', 'org.freedesktop.DBus.Error.Spawn.ChildSignaled',
                       'org.freedesktop.DBus.Error.Spawn.Failed')
# The accessibility bus's socket is not taking connections yet.
NOT_LISTENING = ('org.freedesktop.DBus.Error.NoServer', 'org.freedesktop.DBus.Error.FileNotFound')


class Incomplete(Exception):
    pass


class Gone(Exception):
    pass


class Pressed(Exception):
    pass


class Walk:
    def __init__(self, deadline):
        self.deadline = deadline

    def left(self):
        return self.deadline - time.monotonic()

    def timeout(self):
        left = self.left()
        if left <= 0:
            raise Incomplete('no answer in time')
        return left

    # Tries the step until it gives a result, while it fails with one of the errors that pass.
    def until_up(self, step, passing, what):
        while True:
            try:
                result = step()
                if result is not None:
                    return result
            except dbus.exceptions.DBusException as error:
                if error.get_dbus_name() not in passing:
                    raise
            if self.left() <= RETRY_PAUSE:
                raise Incomplete(what + ' in time')
            time.sleep(RETRY_PAUSE)

    def address(self):
        # The test's session bus is there for as long as the test reads: no answer from it is a fault.
        launcher = dbus.SessionBus().get_object('org.a11y.Bus', '/org/a11y/bus', introspect=False)
        return self.until_up(
            lambda: str(launcher.GetAddress(dbus_interface='org.a11y.Bus', timeout=self.timeout())) or None, NOT_YET,
            'the accessibility bus did not answer')

    def connect(self, address):
        return self.until_up(lambda: dbus.bus.BusConnection(address), NOT_LISTENING,
                             'the accessibility bus took no connection')

    # One call to the widget, which may wait for the rest of the time: a busy client answers late.
    # A call that ended without an answer is asked again while its application is still on the bus.
    def call(self, bus, name, method):
        while True:
            try:
                return method(self.timeout())
            except dbus.exceptions.DBusException as error:
                kind = error.get_dbus_name()
                if kind not in NO_ANSWER:
                    raise Gone(kind)
                if not bus.name_has_owner(name):
                    raise Gone('left the bus')

    # Whether the widget is shown: a hidden one (and each in a hidden one) stays in the tree, but a
    # screen reader does not read it out.
    def visible(self, bus, name, node):
        states = self.call(bus, name, lambda t: node.GetState(dbus_interface=ACCESSIBLE, timeout=t))
        return bool(states) and bool(int(states[0]) & (1 << STATE_VISIBLE))

    # Adds the names of the application's widgets of the role wanted to names; with a name to
    # press, presses the first widget of that name instead (raising Pressed).
    def application(self, bus, name, wanted, names, press=None):
        root = bus.get_object(name, ROOT, introspect=False)
        try:
            role = self.call(bus, name, lambda t: root.GetRoleName(dbus_interface=ACCESSIBLE, timeout=t))
        except Gone:
            return
        # The registry's desktop lists the applications again; each is walked once, as itself.
        if role != 'application':
            return
        seen = 0
        pending = [(ROOT, 0)]
        while pending:
            path, depth = pending.pop()
            seen += 1
            if seen > MAX_NODES:
                raise Incomplete('more than %d widgets in %s' % (MAX_NODES, name))
            node = bus.get_object(name, path, introspect=False)
            try:
                if path != ROOT:
                    role = self.call(bus, name, lambda t: node.GetRoleName(dbus_interface=ACCESSIBLE, timeout=t))
                if role == wanted and self.visible(bus, name, node):
                    text = str(self.call(bus, name, lambda t: node.Get(ACCESSIBLE, 'Name', dbus_interface=PROPERTIES,
                                                                       timeout=t)))
                    if press is None:
                        names.append(text)
                    elif text == press:
                        self.call(bus, name, lambda t: node.DoAction(0, dbus_interface=ACTION, timeout=t))
                        raise Pressed(text)
                children = self.call(bus, name, lambda t: node.GetChildren(dbus_interface=ACCESSIBLE, timeout=t))
            except Gone:
                continue
            if children and depth >= MAX_DEPTH:
                raise Incomplete('widgets deeper than %d in %s' % (MAX_DEPTH, name))
            for child_name, child_path in children:
                # A child that another connection shows (a plug) is walked with that connection.
                if str(child_name) == name:
                    pending.append((str(child_path), depth + 1))


def main():
    wanted = sys.argv[1]
    walk = Walk(time.monotonic() + float(sys.argv[2]))
    press = sys.argv[3] if len(sys.argv) > 3 else None
    names = []
    try:
        bus = walk.connect(walk.address())
        for name in bus.list_names():
            # Its own connection would not answer while it waits.
            if name.startswith(':') and name != bus.get_unique_name():
                walk.application(bus, name, wanted, names, press)
    except Pressed as pressed:
        print(pressed)
        return 0
    except Incomplete as reason:
        print('the accessibility bus was not read whole: %s' % reason, file=sys.stderr)
        return 2
    for text in names:
        print(text)
    return 0


if __name__ == '__main__':
    sys.exit(main())
