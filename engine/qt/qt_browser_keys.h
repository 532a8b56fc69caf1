// A browser's keys and what they do there: each key before and after the page as the component's
// key events, the zoom the component steps (and the engine's own zoom on Ctrl+wheel, taken back
// and reported as the gesture, so the component's steps apply), and find in page.
//
// Owned by its QtBrowserHost, made once the host has its page and window, and gone with the host.
// Main thread only.
#pragma once

#include <QObject>
#include <QString>

class QKeyEvent;
class QtBrowserHost;
class TChromium;

class QtBrowserKeys : public QObject {
public:
    QtBrowserKeys(QtBrowserHost& host, TChromium& owner);

    // The key before the page sees it: true when the page never sees it.
    bool preKey(QKeyEvent* event);
    // A key the page left: true when it is consumed.
    bool unhandledKey(QKeyEvent* event);

    // The component's zoom step, as the engine's zoom level.
    void setZoomLevel(double level);
    // The wheel turned with Ctrl held, on its way to the page: the page's answer and the engine's
    // zoom are looked for a while.
    void zoomWheel();

    // A new search or the next match either way; each result is raised as OnFindResult.
    void find(const QString& text, bool forward);
    void stopFinding();
    // The keyboard goes to the page.
    void focus();

private:
    void checkZoomGesture();

    QtBrowserHost& m_host;
    TChromium& m_owner;
    double m_zoomFactor = 1.0; // the step the component last applied
    int m_zoomChecksLeft = 0; // looks left for a zoom of the engine's own after Ctrl+wheel
};
