#include "engine/qt/qt_page_access.h"

#include "engine/qt/qt_document_origin.h"

#include "policies/page_access.h"
#include "policies/page_dialogs.h"

#include <QPointer>
#include <QUrl>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNavigationRequest>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

std::string text(const QUrl& address)
{
    // Fully encoded: a host in punycode, as it is resolved.
    return address.toString(QUrl::FullyEncoded).toStdString();
}

// One page's documents and the settings given for them. A child of its page; ends with it.
class QtPageAccess : public QObject {
public:
    explicit QtPageAccess(QWebEnginePage* page);
    ~QtPageAccess() override;

    static QtPageAccess* of(const QWebEnginePage* page);
    const PageAccessState& state() const { return m_state; }
    void noteSubFrame(const QUrl& address);
    void apply();

private:
    QWebEnginePage* m_page;
    PageAccessState m_state;
    std::optional<PageAccess> m_applied;
};

// Main thread only.
std::vector<QtPageAccess*> g_pages;
int g_openPopups = 0;

QtPageAccess::QtPageAccess(QWebEnginePage* page)
    : QObject(page)
    , m_page(page)
{
    g_pages.push_back(this);
    // Reading takes paste as well as the clipboard access: no page gets it.
    page->settings()->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    // Asked when a navigation starts (and at each redirect), before the engine sends the request.
    connect(page, &QWebEnginePage::navigationRequested, this, [this](QWebEngineNavigationRequest& request) {
        if (!request.isMainFrame())
            return;
        const auto type = request.navigationType();
        const bool byClient = type == QWebEngineNavigationRequest::TypedNavigation
            || type == QWebEngineNavigationRequest::ReloadNavigation
            || type == QWebEngineNavigationRequest::BackForwardNavigation;
        NoteNavigationStarted(m_state, text(request.url()), byClient);
        apply();
    });
    connect(QtDocumentOrigin::follow(page), &QtDocumentOrigin::changed, this, [this](const QString& origin) {
        NoteDocumentOrigin(m_state, origin.toStdString());
        apply();
    });
    connect(page, &QWebEnginePage::urlChanged, this, [this](const QUrl& address) {
        NoteAddressShown(m_state, text(address));
        apply();
    });
    connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
            return;
        NoteLoadEnded(m_state, text(m_page->url()));
        apply();
    });
    apply();
}

QtPageAccess::~QtPageAccess()
{
    g_pages.erase(std::remove(g_pages.begin(), g_pages.end(), this), g_pages.end());
}

QtPageAccess* QtPageAccess::of(const QWebEnginePage* page)
{
    for (QtPageAccess* access : g_pages) {
        if (access->m_page == page)
            return access;
    }
    return nullptr;
}

void QtPageAccess::noteSubFrame(const QUrl& address)
{
    NoteSubFrame(m_state, text(address));
    apply();
}

void QtPageAccess::apply()
{
    const PageAccess access = DecidePageAccess(m_state, g_openPopups);
    if (m_applied == access)
        return;
    m_applied = access;
    QWebEngineSettings* settings = m_page->settings();
    // The engine asks the page's settings when a window is asked for and when a script writes.
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, access.scriptedPopups);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, access.clipboardWrite);
    settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, !access.soundWithoutClick);
}

} // namespace

void FollowPageAccess(QWebEnginePage* page)
{
    if (page && !QtPageAccess::of(page))
        new QtPageAccess(page);
}

void NotePageRequest(QWebEnginePage* page, const QWebEngineUrlRequestInfo& info)
{
    if (info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeSubFrame)
        return;
    // The hook runs inside the engine's request handling: the settings change from the event loop,
    // still well before the frame's answer can come.
    QPointer<QWebEnginePage> target(page);
    const QUrl address = info.requestUrl();
    QMetaObject::invokeMethod(
        page,
        [target, address] {
            if (QtPageAccess* access = target ? QtPageAccess::of(target) : nullptr)
                access->noteSubFrame(address);
        },
        Qt::QueuedConnection);
}

void SetOpenPopupCount(int count)
{
    if (count == g_openPopups)
        return;
    g_openPopups = count;
    for (QtPageAccess* access : g_pages)
        access->apply();
}

std::string PageDialogCaptionFor(const QWebEnginePage* page, const QUrl& frameOrigin)
{
    const QtPageAccess* access = page ? QtPageAccess::of(page) : nullptr;
    const bool otherHostFrame = access && CurrentFrames(access->state()).otherHostFrame;
    const std::string top = page ? page->url().host(QUrl::FullyEncoded).toLower().toStdString() : std::string();
    return PageDialogCaption(frameOrigin.host(QUrl::FullyEncoded).toLower().toStdString(), top, otherHostFrame);
}
