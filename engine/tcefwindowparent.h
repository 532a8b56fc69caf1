// The host control: a plain widget whose only child is the browser's own window. Freeing it
// destroys the browser's window, and the engine completes the browser's close.
#pragma once

#include <QWidget>

// Main thread only.
class TCEFWindowParent : public QWidget {
    Q_OBJECT
public:
    explicit TCEFWindowParent(QWidget* parent = nullptr);

    // Fits the browser's window to the client area now and on every later resize.
    void FitBrowserWindow();
    // The browser's window placed in this host by the engine, or null.
    QWidget* BrowserWindow() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool m_fitting = false;
};

// Widgets that belong to the engine (a browser's view and what it puts in it) carry this property;
// key messages aimed at them go to the engine's key events, not to the application hook.
inline constexpr const char* kEngineWindowProperty = "quelmarsaasEngineWindow";
bool IsEngineWindow(const QObject* object);
