// The slim strip along the top of a browser's page that names the host of a page outside the
// service, as an installed web application names a page that has left its scope. A host too long
// for the strip loses its start, never its end: the registered part ("evil.test") is always shown
// whole, and the strip is never narrower than that.
#pragma once

#include <QLabel>

// Main thread only.
class TExternalSiteStrip : public QLabel {
    Q_OBJECT
public:
    explicit TExternalSiteStrip(QWidget* parent = nullptr);
    // "外部网站: <host>", as much of the host's start as fits given up for "…".
    void ShowHost(const QString& host);
    // Back on the service: hidden, naming nothing.
    void ClearHost();
    QString Host() const { return m_host; }

protected:
    // ^QWidget
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitText();

    QString m_host;
};
