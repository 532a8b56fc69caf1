#include "app/startup_activation.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
// Waits for the server's reply. The 0 lets the server create a missing atom, so XCB_ATOM_NONE here
// means that the request failed.
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply
        = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    // xcb hands the reply over to the caller; freeing null is harmless.
    free(reply);
    return atom;
}

xcb_window_t rootOf(xcb_connection_t* connection, xcb_window_t window)
{
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    const xcb_window_t root = geometry ? geometry->root : xcb_window_t(XCB_WINDOW_NONE);
    free(geometry);
    return root;
}

// The protocol's broadcast: the text with its NUL, 20 bytes a message, the first one marked.
void sendStartupMessage(xcb_connection_t* connection, xcb_window_t root, xcb_window_t sender, const QByteArray& text)
{
    const xcb_atom_t begin = internAtom(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = internAtom(connection, "_NET_STARTUP_INFO");
    if (begin == XCB_ATOM_NONE || more == XCB_ATOM_NONE)
        return;
    // The NUL counts towards the length: for the id a_TIME5 the text has 20 bytes, so a second
    // message goes out carrying the NUL alone.
    const QByteArray bytes = text + '\0';
    for (int offset = 0; offset < bytes.size(); offset += 20) {
        // Zeroed for each piece, so the unused tail of a short last one holds no stray bytes.
        xcb_client_message_event_t event {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = sender;
        event.type = offset == 0 ? begin : more;
        std::memcpy(event.data.data8, bytes.constData() + offset, std::size_t(std::min(20, int(bytes.size()) - offset)));
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE, reinterpret_cast<const char*>(&event));
    }
}

// The window manager's activation request, from an application, stamped with the launch time.
void requestActivation(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window, uint32_t timestamp)
{
    const xcb_atom_t active = internAtom(connection, "_NET_ACTIVE_WINDOW");
    if (active == XCB_ATOM_NONE)
        return;
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = active;
    event.data.data32[0] = 1; // source: an application
    event.data.data32[1] = timestamp;
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}
} // namespace

unsigned long StartupIdTimestamp(const QByteArray& startupId)
{
    // The last match counts, since the text before the stamp may contain "_TIME" too.
    const int at = startupId.lastIndexOf("_TIME");
    if (at < 0)
        return 0;
    bool ok = false;
    const unsigned long timestamp = startupId.mid(at + 5).toULong(&ok);
    // X time stamps have 32 bits: "_TIME4294967296" gives 0, as do missing or non-numeric digits.
    return ok && timestamp <= 0xffffffffUL ? timestamp : 0;
}

QByteArray StartupRemoveMessage(const QByteArray& startupId)
{
    QByteArray quoted;
    for (char c : startupId) {
        // Escaped so that a quote inside the id does not end the quoted value early: a"b becomes
        // a\"b.
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return "remove: ID=\"" + quoted + '"';
}

void ActivateWithStartupToken(QWidget* window, const QByteArray& token)
{
    if (!window)
        return;
    // Qt's Wayland plugin takes the token from here for the activation it asks the compositor for
    // (and unsets it once used); Qt 6.4 has no other way to hand it one. So a hand-over on Wayland
    // changes the environment while the client's threads run: the one change the client makes
    // after its start (engine/process_environment.h), kept because without the token the
    // compositor does not let the window come forward.
    if (!token.isEmpty() && QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        qputenv("XDG_ACTIVATION_TOKEN", token);
    window->activateWindow();
    if (token.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    // winId() creates the native window if there is none yet.
    const xcb_window_t own = xcb_window_t(window->winId());
    const xcb_window_t root = rootOf(connection, own);
    if (root == XCB_WINDOW_NONE)
        return;
    // Without a usable stamp only this request is left out; the launch is still marked complete
    // below.
    if (const unsigned long timestamp = StartupIdTimestamp(token))
        requestActivation(connection, root, own, uint32_t(timestamp));
    sendStartupMessage(connection, root, own, StartupRemoveMessage(token));
    // xcb buffers requests, so without this the events could wait until something else flushes the
    // connection.
    xcb_flush(connection);
}
