// Window messages the shell posts to its own window, and the one way of posting them: every
// engine-thread handler that needs window work hands it to the main thread through PostMessage.
#pragma once

#include <QEvent>
#include <QString>

#include <cstdint>

class QObject;

// Message numbers.
inline constexpr uint32_t WM_CLOSE = 0x0010; // close request, posted once the main browser is gone
inline constexpr uint32_t WM_ENTERMENULOOP = 0x0211; // a menu loop of the window starts
inline constexpr uint32_t WM_EXITMENULOOP = 0x0212; // that menu loop ends
inline constexpr uint32_t WM_SHELL_PDF_DONE = 0x810C; // lParam 1 written, 0 failed
inline constexpr uint32_t WM_SHELL_BROWSER_CREATED = 0x8A03; // the main browser exists
inline constexpr uint32_t WM_SHELL_DESTROY_HOST = 0x8A06; // free the host control to close the browser
inline constexpr uint32_t WM_SHELL_TITLE_CHANGE = 0x8A10; // text: the main browser's title
inline constexpr uint32_t WM_SHELL_LOAD_END = 0x8A11; // a load ended in some frame of some browser; wParam 1: a server answered the main browser
inline constexpr uint32_t WM_SHELL_FULLSCREEN = 0x8A12; // wParam 1 entering, 0 leaving
inline constexpr uint32_t WM_SHELL_LOADING = 0x8A13; // the main browser's loading: wParam 1 started, 0 stopped
inline constexpr uint32_t WM_SHELL_RESPONSE = 0x8A14; // the main browser's main frame has its answer
inline constexpr uint32_t WM_SHELL_RENDERER_GONE = 0x8A15; // wParam the browser id, lParam the status
inline constexpr uint32_t WM_SHELL_DOWNLOADS_CHANGED = 0x8A16; // download reports are queued for the strip
inline constexpr uint32_t WM_SHELL_NETWORK_FAILED = 0x8A17; // text: the main page's address that the network failed
inline constexpr uint32_t WM_SHELL_BROWSER_CLOSED = 0x8A18; // wParam the id of a browser (main or pop-up) whose close completed
inline constexpr uint32_t WM_SHELL_BROWSER_KEY = 0x8A30; // wParam a BrowserKeyCommand, lParam the browser id
inline constexpr uint32_t WM_SHELL_ADDRESS_CHANGE = 0x8A31; // wParam the browser id, text its address
inline constexpr uint32_t WM_SHELL_FIND_RESULT = 0x8A32; // wParam the browser id, text "active/count"
inline constexpr uint32_t WM_SHELL_DOCUMENT_ORIGIN = 0x8A33; // wParam the browser id, text the origin of its document
inline constexpr uint32_t WM_SHELL_PAGE_NOTIFICATION = 0x8A34; // text: a page's notification, its title, a line break, its text

// A posted window message. Created on any thread, delivered on the receiver's (main) thread.
class ShellMessageEvent : public QEvent {
public:
    ShellMessageEvent(uint32_t message, uintptr_t wParam, intptr_t lParam, QString text = QString());
    static QEvent::Type eventType();

    const uint32_t message;
    const uintptr_t wParam;
    const intptr_t lParam;
    const QString text;
};

// Any thread. Messages to one window are handled in the order they were posted.
void PostMessage(QObject* window, uint32_t message, uintptr_t wParam, intptr_t lParam,
                 const QString& text = QString());
