// The strip above the main page that shows pages' notifications when the desktop has no
// notification service to take them: each one's title and text, the newest first, until the user
// closes the strip. It never takes the keyboard.
#pragma once

#include <QFrame>
#include <QStringList>

class QLabel;
class QToolButton;

// Notifications the strip lists at once; older ones are counted.
inline constexpr int kNotificationStripLines = 3;

// Main thread only. Given to the engine as a bar of the main browser's window, which owns it.
class TNotificationStrip : public QFrame {
    Q_OBJECT
public:
    explicit TNotificationStrip(QWidget* parent = nullptr);

    void AddNotification(const QString& title, const QString& body);
    // What the strip says now, one notification a line (also its accessible description).
    QString Text() const;
    // What the close button does: the strip goes, and what it held with it.
    void CloseStrip();

private:
    void showLines();

    QLabel* m_text;
    QToolButton* m_close;
    QStringList m_lines; // newest first
};
