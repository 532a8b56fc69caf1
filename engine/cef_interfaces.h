// The engine's published objects as the shell sees them: browsers, frames, download items,
// callbacks, menu models, requests. Each backend implements them; none of them holds Qt types.
#pragma once

#include "cef_types.h"

#include <cstdint>
#include <memory>
#include <string>

// Threads: a browser is shared and may be read on any thread; every other object is used on the
// engine thread that handed it to a handler, for the length of that call.

class ICefBrowser {
public:
    virtual ~ICefBrowser() = default;
    virtual int get_identifier() const = 0;
    virtual bool is_same(const ICefBrowser& other) const { return get_identifier() == other.get_identifier(); }
    virtual bool is_popup() const = 0;
    // The browser's own window: for a pop-up the top-level window the engine made for it.
    virtual TCefWindowHandle get_window_handle() const = 0;
};
using ICefBrowserRef = std::shared_ptr<ICefBrowser>;

class ICefFrame {
public:
    virtual ~ICefFrame() = default;
    virtual bool is_main() const = 0;
    virtual std::u16string get_url() const = 0;
};

class ICefDownloadItem {
public:
    virtual ~ICefDownloadItem() = default;
    virtual bool is_valid() const = 0;
    // The engine's number for the download, the same in every report of it.
    virtual uint32_t get_id() const = 0;
    virtual bool is_in_progress() const = 0;
    virtual bool is_complete() const = 0;
    virtual bool is_canceled() const = 0;
    // Stopped by a fault (disk, folder, network, server); get_interrupt_reason says which, in the
    // engine's download interrupt numbers (policies/download_failure.h).
    virtual bool is_interrupted() const = 0;
    virtual int get_interrupt_reason() const = 0;
    virtual std::u16string get_full_path() const = 0;
    virtual std::u16string get_url() const = 0;
    // The type the server or the page gave the content ("application/pdf"), empty when none.
    virtual std::u16string get_mime_type() const = 0;
    // The address of the page the download was started from, as it was then; empty when the
    // engine cannot tell.
    virtual std::u16string get_page_url() const = 0;
    // Progress: bytes written so far, and the whole length (0 or less while unknown). Each change
    // of either comes as an update of its own.
    virtual int64_t get_received_bytes() const = 0;
    virtual int64_t get_total_bytes() const = 0;
};

class ICefBeforeDownloadCallback {
public:
    virtual ~ICefBeforeDownloadCallback() = default;
    virtual void cont(const std::u16string& download_path, bool show_dialog) = 0;
};

class ICefDownloadItemCallback {
public:
    virtual ~ICefDownloadItemCallback() = default;
    virtual void cancel() = 0;
};

class ICefMenuModel {
public:
    virtual ~ICefMenuModel() = default;
    virtual int get_count() const = 0;
    virtual bool remove_at(int index) = 0;
    virtual std::u16string get_label_at(int index) const = 0;
};

class ICefContextMenuParams {
public:
    virtual ~ICefContextMenuParams() = default;
    virtual int get_xcoord() const = 0;
    virtual int get_ycoord() const = 0;
};

class ICefRequest {
public:
    virtual ~ICefRequest() = default;
    virtual std::u16string get_url() const = 0;
    virtual std::u16string get_method() const = 0;
};

class ICefResponse {
public:
    virtual ~ICefResponse() = default;
    virtual int get_status() const = 0;
};

class ICefRequestCallback {
public:
    virtual ~ICefRequestCallback() = default;
    virtual void cont(bool allow) = 0;
    virtual void cancel() = 0;
};

class ICefSslInfo {
public:
    virtual ~ICefSslInfo() = default;
    virtual int get_cert_status() const = 0;
};
