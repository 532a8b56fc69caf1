// The engine's published objects (browsers, frames, downloads, menus, requests, callbacks) over
// Qt WebEngine's. They only carry facts and answers; the component backend acts on the answers.
#pragma once

#include "engine/cef_interfaces.h"

#include <QPointer>
#include <QString>

#include <optional>

class QMenu;
class QWebEngineDownloadRequest;

// Immutable once made; read on any thread.
class QtBrowser : public ICefBrowser {
public:
    QtBrowser(int id, bool popup, TCefWindowHandle window) : m_id(id), m_popup(popup), m_window(window) { }
    int get_identifier() const override { return m_id; }
    bool is_popup() const override { return m_popup; }
    TCefWindowHandle get_window_handle() const override { return m_window; }

private:
    const int m_id;
    const bool m_popup;
    const TCefWindowHandle m_window;
};

// Immutable once made; lives for one event.
class QtFrame : public ICefFrame {
public:
    QtFrame(bool main, const QString& url) : m_main(main), m_url(url.toStdU16String()) { }
    bool is_main() const override { return m_main; }
    std::u16string get_url() const override { return m_url; }

private:
    const bool m_main;
    const std::u16string m_url;
};

// Main thread: reads the live download each time it is asked.
class QtDownloadItem : public ICefDownloadItem {
public:
    // pageUrl: the address of the page the download was started from.
    explicit QtDownloadItem(QWebEngineDownloadRequest* download, const QString& pageUrl = QString());
    ~QtDownloadItem() override;
    bool is_valid() const override;
    uint32_t get_id() const override;
    bool is_in_progress() const override;
    bool is_complete() const override;
    bool is_canceled() const override;
    bool is_interrupted() const override;
    int get_interrupt_reason() const override;
    std::u16string get_full_path() const override;
    std::u16string get_url() const override;
    std::u16string get_mime_type() const override;
    std::u16string get_page_url() const override { return m_pageUrl; }
    int64_t get_received_bytes() const override;
    int64_t get_total_bytes() const override;

private:
    QPointer<QWebEngineDownloadRequest> m_download;
    std::u16string m_pageUrl;
};

// Main thread, for one OnBeforeDownload: records where the shell wants the file.
class QtBeforeDownloadCallback : public ICefBeforeDownloadCallback {
public:
    void cont(const std::u16string& download_path, bool show_dialog) override
    {
        path = QString::fromStdU16String(download_path);
        showDialog = show_dialog;
    }
    std::optional<QString> path; // unset: no answer, which cancels the download
    bool showDialog = false;
};

// Main thread.
class QtDownloadItemCallback : public ICefDownloadItemCallback {
public:
    explicit QtDownloadItemCallback(QWebEngineDownloadRequest* download);
    ~QtDownloadItemCallback() override;
    void cancel() override;

private:
    QPointer<QWebEngineDownloadRequest> m_download;
};

// Main thread, for one OnBeforeContextMenu: the menu's actions, separators included, by position.
class QtMenuModel : public ICefMenuModel {
public:
    explicit QtMenuModel(QMenu* menu) : m_menu(menu) { }
    int get_count() const override;
    bool remove_at(int index) override;
    std::u16string get_label_at(int index) const override;

private:
    QMenu* m_menu;
};

// Immutable once made; lives for one event.
class QtContextMenuParams : public ICefContextMenuParams {
public:
    QtContextMenuParams(int x, int y) : m_x(x), m_y(y) { }
    int get_xcoord() const override { return m_x; }
    int get_ycoord() const override { return m_y; }

private:
    const int m_x;
    const int m_y;
};

// Immutable once made; lives for one event.
class QtRequest : public ICefRequest {
public:
    QtRequest(const QString& url, const QString& method) : m_url(url.toStdU16String()), m_method(method.toStdU16String()) { }
    std::u16string get_url() const override { return m_url; }
    std::u16string get_method() const override { return m_method; }

private:
    const std::u16string m_url;
    const std::u16string m_method;
};

// Main thread, for one event: records an answer given through the callback instead of Result.
class QtRequestCallback : public ICefRequestCallback {
public:
    void cont(bool allow) override { answer = allow; }
    void cancel() override { answer = false; }
    std::optional<bool> answer;
};

// Immutable once made; lives for one event.
class QtSslInfo : public ICefSslInfo {
public:
    explicit QtSslInfo(int status) : m_status(status) { }
    int get_cert_status() const override { return m_status; }

private:
    const int m_status;
};
