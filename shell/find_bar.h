// The find bar over the top right corner of a browser's page: a field ("查找"), the count of
// matches ("3/17"), previous and next. It finds as the user types; Enter and Shift+Enter step;
// Esc closes it and gives the keyboard back to the page. Closed, it is hidden and draws nothing.
#pragma once

#include <QFrame>

#include <functional>

class QLabel;
class QLineEdit;
class QToolButton;

// Main thread only.
class TFindBar : public QFrame {
    Q_OBJECT
public:
    explicit TFindBar(QWidget* parent = nullptr);

    // The text to find: a new search (findNext false) or a step to the next or previous match.
    std::function<void(const QString& text, bool forward, bool findNext)> OnFind;
    // The field was emptied: the marks go.
    std::function<void()> OnClear;
    // Closed by Esc or its button.
    std::function<void()> OnClose;

    // Shows the bar with the keyboard in the field, its text selected.
    void Open();
    void CloseBar();
    // The engine's answer for the current text; ignored while closed.
    void ShowResult(int activeMatchOrdinal, int count);
    QString CountText() const;
    QLineEdit* Field() const { return m_field; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void step(bool forward);

    QLineEdit* m_field;
    QLabel* m_count;
    QToolButton* m_previous;
    QToolButton* m_next;
    QToolButton* m_close;
};
