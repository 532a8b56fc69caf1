// The bar across the top of a page in full screen that names the page's host and how to leave,
// so a page cannot pass a screen of its own off as the desktop's or the client's: shown for a
// few seconds on entering, and again while the pointer rests at the top edge for a page outside
// the service.
#pragma once

#include <QFrame>
#include <QTimer>

class QLabel;

// Main thread only.
class TFullScreenHint : public QFrame {
    Q_OBJECT
public:
    explicit TFullScreenHint(QWidget* parent);

    // The page went full screen: its host (as it is resolved, in punycode), and whether the
    // pointer at the top edge brings the bar back.
    void Enter(const QString& host, bool returnsAtTopEdge);
    void Leave();
    QString Host() const { return m_host; }

private:
    void showForAWhile();
    void watchPointer();
    void place();

    QLabel* m_hostLabel;
    QLabel* m_keyLabel;
    QTimer m_hide;
    QTimer m_pointerWatch;
    QString m_host;
    bool m_returnsAtTopEdge = false;
};
