#include "engine/qt/qt_external_links.h"

#include "engine/qt/qt_browser_host.h"
#include "engine/qt/qt_document_origin.h"
#include "engine/qt/qt_web_page.h"
#include "policies/opener.h"
#include "site/document_site.h"
#include "site/service_scope.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDialog>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>

namespace {
// The pages that asked for an address are kept this many at most: one a click.
constexpr std::size_t kMaxAsked = 16;
// xdg-mime is a script that reads the desktop's lists; past this it is taken to know nothing.
constexpr int kProgramQueryMs = 5000;

std::string schemeOf(const QUrl& url) { return SchemeOfAddress(url.scheme().toStdString() + ":"); }

// A pop-up opened straight onto a program's address (window.open, a link with a target) has
// nothing to show once the address is the program's, or is refused: it goes, as the page's own
// window.close() would close it. Only while it is at no host and its document, asked in the
// client's own world, has nothing in it (no title, nothing written): a pop-up that shows anything
// stays.
void closeIfEmptyPopup(const QPointer<QWebEnginePage>& page)
{
    auto* webPage = qobject_cast<QtWebPage*>(page.data());
    QtBrowserHost* host = webPage ? webPage->host() : nullptr;
    if (!host || !host->popup() || host->closing() || host->ending() || !page->url().host().isEmpty())
        return;
    page->runJavaScript(
        QStringLiteral("!document.title && !(document.body && document.body.firstChild)"
                       " && !(document.head && document.head.firstChild)"),
        QWebEngineScript::ApplicationWorld, [page](const QVariant& empty) {
            if (page && empty.toBool() && page->url().host().isEmpty())
                page->triggerAction(QWebEnginePage::RequestClose);
        });
}

// The program the desktop names for a desktop entry: its own name, else the entry's file name.
QString programName(const QString& desktopId)
{
    const QString path = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, desktopId);
    QFile file(path);
    if (!path.isEmpty() && file.open(QIODevice::ReadOnly)) {
        const std::string name = DesktopEntryName(file.read(64 * 1024).toStdString(), QLocale().name().toStdString());
        if (!name.empty())
            return QString::fromStdString(name);
    }
    QString id = desktopId;
    if (id.endsWith(QLatin1String(".desktop")))
        id.chop(8);
    return id;
}
} // namespace

QtExternalLinks& QtExternalLinks::of(QWebEngineProfile* profile)
{
    if (auto* known = profile->findChild<QtExternalLinks*>(QString(), Qt::FindDirectChildrenOnly))
        return *known;
    return *new QtExternalLinks(profile);
}

QtExternalLinks::QtExternalLinks(QWebEngineProfile* profile)
    : QObject(profile)
{
}

QtExternalLinks::~QtExternalLinks()
{
    for (const QString& scheme : qAsConst(m_schemes))
        QDesktopServices::unsetUrlHandler(scheme);
}

bool QtExternalLinks::navigationRequested(QWebEnginePage* page, const QUrl& url)
{
    const std::string scheme = schemeOf(url);
    if (IsClientOwnScheme(scheme))
        return false;
    ExternalLinkFacts facts;
    facts.scheme = scheme;
    facts.programKnown = true; // asked of the desktop only when it comes to opening
    const ExternalLinkDecision decision = DecideExternalLink(facts);
    if (decision == ExternalLinkDecision::Web || decision == ExternalLinkDecision::Refuse)
        return true; // the engine's to load or refuse
    // The engine asks the page before it hands the address on: the handler takes it then.
    const QString name = QString::fromStdString(scheme);
    if (!m_schemes.contains(name)) {
        QDesktopServices::setUrlHandler(name, this, "openUrl");
        m_schemes.insert(name);
    }
    m_asked.push_back(Asked { page, url });
    if (m_asked.size() > kMaxAsked)
        m_asked.erase(m_asked.begin());
    return true;
}

void QtExternalLinks::openUrl(const QUrl& url)
{
    // Only an address a page asked for, by the page that asked last.
    QPointer<QWebEnginePage> page;
    for (auto it = m_asked.rbegin(); it != m_asked.rend(); ++it) {
        if (it->url == url) {
            page = it->page;
            m_asked.erase(std::next(it).base());
            break;
        }
    }
    if (!page)
        return;
    // The site of the document that asked: the origin once told, else its address.
    const QtDocumentOrigin* origin = QtDocumentOrigin::of(page);
    const std::string address = page->url().toString(QUrl::FullyEncoded).toStdString();
    // A pop-up opened straight onto the address has shown nothing: its opener asked.
    const std::string told = origin ? origin->originOrOpeners().toStdString() : std::string();
    const DocumentSite site = SiteOfDocument(address, told);
    const QString siteName
        = QString::fromStdString(site.service ? HostOfAddress(told.empty() ? address : told) : site.outsideName);
    // A document whose site cannot be named asks nobody: nothing opens.
    if (!site.known || siteName.isEmpty()) {
        closeIfEmptyPopup(page);
        return;
    }

    auto* query = new QProcess(this);
    const std::string scheme = schemeOf(url);
    const bool service = site.service;
    connect(query, &QProcess::finished, this, [this, query, page, url, siteName, service, scheme] {
        query->deleteLater();
        const QString desktopId = QString::fromLocal8Bit(query->readAllStandardOutput()).trimmed();
        if (!page)
            return;
        ExternalLinkFacts facts;
        facts.scheme = scheme;
        facts.servicePage = service;
        facts.programKnown
            = !desktopId.isEmpty() && query->exitStatus() == QProcess::NormalExit && query->exitCode() == 0;
        facts.alwaysAllowed = m_allowances.allowed(siteName.toStdString(), scheme);
        switch (DecideExternalLink(facts)) {
        case ExternalLinkDecision::Open:
            OpenWithAssociatedProgram(url.toString(QUrl::FullyEncoded).toStdString());
            closeIfEmptyPopup(page);
            break;
        case ExternalLinkDecision::Ask:
        case ExternalLinkDecision::AskOfferingAlways:
            // An empty pop-up goes once the user has answered: the question stands over it.
            ask(page, url, siteName, service, programName(desktopId));
            break;
        case ExternalLinkDecision::Web:
        case ExternalLinkDecision::Refuse:
        case ExternalLinkDecision::Drop:
            closeIfEmptyPopup(page);
            break;
        }
    });
    connect(query, &QProcess::errorOccurred, query, [query, page](QProcess::ProcessError error) {
        // Not started: nothing will finish, and nothing opens.
        if (error == QProcess::FailedToStart) {
            query->deleteLater();
            closeIfEmptyPopup(page);
        }
    });
    QTimer::singleShot(kProgramQueryMs, query, [query] { query->kill(); });
    query->start(QStringLiteral("xdg-mime"),
        { QStringLiteral("query"), QStringLiteral("default"),
            QStringLiteral("x-scheme-handler/") + QString::fromStdString(scheme) });
}

void QtExternalLinks::ask(
    QWebEnginePage* page, const QUrl& url, const QString& site, bool service, const QString& program)
{
    QWidget* owner = nullptr;
    if (QWebEngineView* view = QWebEngineView::forPage(page))
        owner = view->window();
    auto* dialog = new QDialog(owner);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("ExternalProgramQuestion"));
    dialog->setWindowTitle(site);
    dialog->setWindowModality(Qt::NonModal);
    auto* layout = new QVBoxLayout(dialog);
    auto* question = new QLabel(QStringLiteral("要打开“%1”吗？").arg(program), dialog);
    question->setTextFormat(Qt::PlainText);
    QFont bold = question->font();
    bold.setBold(true);
    question->setFont(bold);
    layout->addWidget(question);
    auto* asker = new QLabel(QStringLiteral("%1 想要打开此应用。").arg(site), dialog);
    asker->setTextFormat(Qt::PlainText);
    layout->addWidget(asker);
    QCheckBox* always = nullptr;
    if (service) {
        always = new QCheckBox(QStringLiteral("始终允许 %1 打开此类链接").arg(site), dialog);
        layout->addWidget(always);
    }
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    auto* open = new QPushButton(QStringLiteral("打开"), dialog);
    auto* cancel = new QPushButton(QStringLiteral("取消"), dialog);
    buttons->addWidget(open);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // Enter starts nothing: opening takes the user's choice of 打开.
    cancel->setDefault(true);
    connect(open, &QPushButton::clicked, dialog, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    const std::string scheme = schemeOf(url);
    connect(dialog, &QDialog::accepted, this, [this, url, site, scheme, always = QPointer<QCheckBox>(always)] {
        if (always && always->isChecked())
            m_allowances.allow(site.toStdString(), scheme);
        OpenWithAssociatedProgram(url.toString(QUrl::FullyEncoded).toStdString());
    });
    connect(dialog, &QDialog::finished, this, [page = QPointer<QWebEnginePage>(page)] { closeIfEmptyPopup(page); });
    // Dismissed, as 取消, when the browser ends.
    if (auto* webPage = qobject_cast<QtWebPage*>(page); webPage && webPage->host())
        webPage->host()->adoptDialog(dialog);
    dialog->show();
    dialog->activateWindow();
    cancel->setFocus();
}
