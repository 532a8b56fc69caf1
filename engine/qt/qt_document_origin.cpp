#include "engine/qt/qt_document_origin.h"

#include <QPointer>
#include <QUrl>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineScript>

QtDocumentOrigin* QtDocumentOrigin::follow(QWebEnginePage* page)
{
    if (!page)
        return nullptr;
    if (QtDocumentOrigin* known = of(page))
        return known;
    return new QtDocumentOrigin(page);
}

QtDocumentOrigin* QtDocumentOrigin::of(const QWebEnginePage* page)
{
    return page ? page->findChild<QtDocumentOrigin*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

QtDocumentOrigin::QtDocumentOrigin(QWebEnginePage* page)
    : QObject(page)
    , m_page(page)
{
    connect(page, &QWebEnginePage::urlChanged, this, [this](const QUrl& address) {
        // Another document, or the same one under another address: told again either way.
        ++m_generation;
        m_origin.clear();
        // A question to the document before is answered for it, or never (a renderer gone).
        m_asking = false;
        m_askAgain = false;
        // An address with a host names the site until the load ends. Asked earlier, the page of a
        // pop-up opened onto a download would get a document of its own from the script and stay.
        if (address.host().isEmpty())
            ask();
    });
    connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus)
            ask();
    });
    connect(page, &QWebEnginePage::titleChanged, this, [this] { ask(); });
    connect(page, &QWebEnginePage::renderProcessTerminated, this, [this] { m_asking = false; });
    // Not asked before then: a pop-up's page is still to take the engine's contents for it, and
    // a script run in its own would give it a document of its own.
}

void QtDocumentOrigin::setOpener(QWebEnginePage* opener)
{
    m_opener = opener;
}

QString QtDocumentOrigin::originOrOpeners() const
{
    // A pop-up on its way to an address without a host (a program's) has shown nothing.
    if (!m_origin.isEmpty() || !m_page->url().host().isEmpty() || !m_opener)
        return m_origin;
    const QtDocumentOrigin* opener = of(m_opener);
    return opener ? opener->originOrOpeners() : QString();
}

void QtDocumentOrigin::ask()
{
    // One question at a time: a page that sets its title in a loop gets one more once the
    // first is answered, not one a title.
    if (m_asking) {
        m_askAgain = true;
        return;
    }
    m_asking = true;
    const QPointer<QtDocumentOrigin> self(this);
    const unsigned generation = m_generation;
    m_page->runJavaScript(
        QStringLiteral("self.origin"), QWebEngineScript::ApplicationWorld, [self, generation](const QVariant& answer) {
            if (!self)
                return;
            if (generation == self->m_generation)
                self->m_asking = false;
            self->told(generation, answer.toString());
            if (!self->m_asking && self->m_askAgain) {
                self->m_askAgain = false;
                self->ask();
            }
        });
}

void QtDocumentOrigin::told(unsigned generation, const QString& origin)
{
    // A page without script (a renderer gone, nothing loaded yet) answers nothing.
    if (generation != m_generation || origin.isEmpty() || origin == m_origin)
        return;
    m_origin = origin;
    emit changed(origin);
}
