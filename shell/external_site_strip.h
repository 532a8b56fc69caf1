// The slim strip along the top of a browser's page that names the host of a page outside the
// service, as an installed web application names a page that has left its scope.
#pragma once

#include <QLabel>

// Main thread only.
class TExternalSiteStrip : public QLabel {
    Q_OBJECT
public:
    explicit TExternalSiteStrip(QWidget* parent = nullptr);
    // "外部网站: <host>"
    void ShowHost(const QString& host);
    // Back on the service: hidden, naming nothing.
    void ClearHost();
    QString Host() const { return m_host; }

private:
    QString m_host;
};
