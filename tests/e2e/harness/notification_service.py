#!/usr/bin/env python3
# A desktop notification service (org.freedesktop.Notifications) for one test, on the session bus
# named by DBUS_SESSION_BUS_ADDRESS. Each Notify and CloseNotification call is written to the log
# (the argument) as one JSON line, after a first line "ready" once the name is owned. The test plays
# the user through org.quelmarsaas.TestNotifications: Invoke(id, action) and Dismiss(id) send the
# signals a desktop sends when the user clicks or closes a notification. Ends with its bus.
import json
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

NAME = 'org.freedesktop.Notifications'
PATH = '/org/freedesktop/Notifications'
TEST = 'org.quelmarsaas.TestNotifications'


class Service(dbus.service.Object):
    def __init__(self, bus, log):
        super().__init__(bus, PATH)
        self.log = log
        self.next_id = 1

    def write(self, record):
        self.log.write(json.dumps(record, ensure_ascii=False) + '\n')
        self.log.flush()

    @dbus.service.method(NAME, in_signature='susssasa{sv}i', out_signature='u')
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout):
        if replaces_id:
            nid = int(replaces_id)
        else:
            nid = self.next_id
            self.next_id += 1
        image = hints.get('image-data')
        self.write({'call': 'Notify', 'id': nid, 'app': str(app_name), 'replaces': int(replaces_id),
                    'summary': str(summary), 'body': str(body), 'actions': [str(a) for a in actions],
                    'image': [int(image[0]), int(image[1])] if image is not None else None})
        return dbus.UInt32(nid)

    @dbus.service.method(NAME, in_signature='u')
    def CloseNotification(self, nid):
        self.write({'call': 'CloseNotification', 'id': int(nid)})
        self.NotificationClosed(nid, dbus.UInt32(3))

    @dbus.service.method(NAME, out_signature='as')
    def GetCapabilities(self):
        return ['actions', 'body', 'body-images']

    @dbus.service.method(NAME, out_signature='ssss')
    def GetServerInformation(self):
        return ('test-notifications', 'quelmarsaas', '1', '1.2')

    @dbus.service.signal(NAME, signature='us')
    def ActionInvoked(self, nid, action):
        pass

    @dbus.service.signal(NAME, signature='uu')
    def NotificationClosed(self, nid, reason):
        pass

    @dbus.service.method(TEST, in_signature='us')
    def Invoke(self, nid, action):
        self.ActionInvoked(nid, action)

    @dbus.service.method(TEST, in_signature='u')
    def Dismiss(self, nid):
        self.NotificationClosed(nid, dbus.UInt32(2))


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    log = open(sys.argv[1], 'a', encoding='utf-8')
    service = Service(bus, log)
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    log.write('ready\n')
    log.flush()
    loop = GLib.MainLoop()
    bus.call_on_disconnection(lambda _: loop.quit())
    loop.run()
    del name, service


if __name__ == '__main__':
    main()
