/*
 * Answers queries about a download and a menu from the Qt objects behind them, and passes on
 * cancelling and the removal of entries. Nothing is cached but the page's address, taken at
 * construction, so each answer shows the Qt object's present state. Every access tests the pointer
 * first: once it is null, queries give false, 0 or an empty string, and actions do nothing.
 */
#include "engine/qt/qt_engine_objects.h"

#include <QDir>
#include <QMenu>
#include <QWebEngineDownloadRequest>

QtDownloadItem::QtDownloadItem(QWebEngineDownloadRequest* download, const QString& pageUrl)
    : m_download(download)
    , m_pageUrl(pageUrl.toStdU16String())
{
}
QtDownloadItem::~QtDownloadItem() = default;

QtDownloadItemCallback::QtDownloadItemCallback(QWebEngineDownloadRequest* download) : m_download(download) { }
QtDownloadItemCallback::~QtDownloadItemCallback() = default;

bool QtDownloadItem::is_valid() const
{
    return !m_download.isNull();
}

uint32_t QtDownloadItem::get_id() const
{
    return m_download ? m_download->id() : 0;
}

// A download that was requested but not yet accepted counts as in progress too. Of the four state
// queries at most one is true, and none is once the download is gone.
bool QtDownloadItem::is_in_progress() const
{
    return m_download && (m_download->state() == QWebEngineDownloadRequest::DownloadRequested
                          || m_download->state() == QWebEngineDownloadRequest::DownloadInProgress);
}

bool QtDownloadItem::is_complete() const
{
    return m_download && m_download->state() == QWebEngineDownloadRequest::DownloadCompleted;
}

bool QtDownloadItem::is_canceled() const
{
    return m_download && m_download->state() == QWebEngineDownloadRequest::DownloadCancelled;
}

bool QtDownloadItem::is_interrupted() const
{
    return m_download && m_download->state() == QWebEngineDownloadRequest::DownloadInterrupted;
}

int QtDownloadItem::get_interrupt_reason() const
{
    // Qt numbers its reasons as the engine does.
    return m_download ? static_cast<int>(m_download->interruptReason()) : 0;
}

// Folder "/tmp" and name "a.pdf" give "/tmp/a.pdf". Without a file name the result is empty, since
// the folder alone would look like a file's path.
std::u16string QtDownloadItem::get_full_path() const
{
    if (!m_download || m_download->downloadFileName().isEmpty())
        return std::u16string();
    return QDir(m_download->downloadDirectory()).filePath(m_download->downloadFileName()).toStdU16String();
}

std::u16string QtDownloadItem::get_url() const
{
    return m_download ? m_download->url().toString().toStdU16String() : std::u16string();
}

std::u16string QtDownloadItem::get_mime_type() const
{
    return m_download ? m_download->mimeType().toStdU16String() : std::u16string();
}

int64_t QtDownloadItem::get_received_bytes() const
{
    return m_download ? m_download->receivedBytes() : 0;
}

// The -1 is passed on as it is, while 0 also stands for a download that is gone; a caller working
// out a percentage must handle both before dividing.
int64_t QtDownloadItem::get_total_bytes() const
{
    // Qt gives -1 while the length is unknown.
    return m_download ? m_download->totalBytes() : 0;
}

void QtDownloadItemCallback::cancel()
{
    if (m_download)
        m_download->cancel();
}

int QtMenuModel::get_count() const
{
    return m_menu ? static_cast<int>(m_menu->actions().size()) : 0;
}

// Valid indexes run from 0 to get_count() - 1. Later entries move up by one: after entry 1 of
// three is removed, the former entry 2 answers to index 1, so a loop that removes several should
// run from the end.
bool QtMenuModel::remove_at(int index)
{
    if (!m_menu || index < 0 || index >= get_count())
        return false;
    m_menu->removeAction(m_menu->actions().at(index));
    return true;
}

std::u16string QtMenuModel::get_label_at(int index) const
{
    if (!m_menu || index < 0 || index >= get_count())
        return std::u16string();
    return m_menu->actions().at(index)->text().toStdU16String();
}
