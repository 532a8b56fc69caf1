// The security origin of the document a page shows, which Qt 6.4 does not give: asked of the page
// in the client's own script world (where the page's script cannot redefine what it reads) each
// time the document may have changed: a new address without a host (about:blank), a load's end,
// a new title (a document written by another window changes nothing else that Qt tells). A blank
// page, a document written by its opener and a blob: have their maker's origin; a sandboxed one
// "null".
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QWebEnginePage;

// A child of its page; ends with it. Main thread only.
class QtDocumentOrigin : public QObject {
    Q_OBJECT
public:
    // Follows the page's document from now on (once a page).
    static QtDocumentOrigin* follow(QWebEnginePage* page);
    static QtDocumentOrigin* of(const QWebEnginePage* page);

    // As script reads self.origin ("http://host:port", "null" for an opaque one); empty until the
    // page has answered for the document shown.
    QString origin() const { return m_origin; }
    // A pop-up's page: its first document is the opener's until one of its own is shown.
    void setOpener(QWebEnginePage* opener);
    // The origin told, else, while a pop-up is at no host (it has shown nothing of its own), its
    // opener's.
    QString originOrOpeners() const;

signals:
    // The origin of the document shown was told, or changed (after an address change, always).
    void changed(const QString& origin);

private:
    explicit QtDocumentOrigin(QWebEnginePage* page);
    void ask();
    void told(unsigned generation, const QString& origin);

    QWebEnginePage* m_page;
    QPointer<QWebEnginePage> m_opener;
    QString m_origin;
    unsigned m_generation = 0; // answers asked for before the address last changed are stale
    bool m_asking = false; // a question to the document shown is not answered yet
    bool m_askAgain = false; // and something changed since it was asked
};
