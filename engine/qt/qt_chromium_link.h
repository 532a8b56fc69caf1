// A component's link to the real engine. The engine module's backend takes over once the engine
// has started (QtEngine); before then the browser asked for waits for it, and every other call,
// which needs a browser, has nothing to act on.
#pragma once

#include "engine/engine_backend.h"

#include <QPointer>
#include <QVariantMap>

#include <memory>
#include <optional>

class QtEngine;
class TCEFWindowParent;
class TChromium;

// Main thread, but navigate, which the engine's backend may take from any thread.
class QtChromiumLink final : public ChromiumBackend {
public:
    QtChromiumLink(QtEngine& engine, TChromium& owner);
    ~QtChromiumLink() override;

    TChromium& owner() const { return m_owner; }
    // The engine has started: its backend takes over, and makes the browser asked for.
    void attach(std::unique_ptr<ChromiumBackend> backend);

    // ^ChromiumBackend
    bool createBrowser(TCEFWindowParent* host, const QString& address, const QVariantMap& preferences) override;
    void closeBrowser(bool force) override;
    bool cancelCreation() override;
    void navigate(int browserId, const QString& address) override;
    QString currentAddress() const override;
    void print() override;
    void printToPdf(const QString& path, const QString& title, const QString& url,
                    const TCefPdfPrintSettings& settings) override;
    void setZoomLevel(int browserId, double level) override;
    void runBrowserCommand(int browserId, TCefBrowserCommand command) override;
    void printBrowser(int browserId) override;
    void find(int browserId, const QString& text, bool forward, bool findNext) override;
    void stopFinding(int browserId) override;
    void focusBrowser(int browserId) override;
    void placeBar(int browserId, QWidget* bar, TCefBarPlace place) override;
    void dismissPageDialogs() override;
    void notifyMoved() override;
    void reloadBrowser(int browserId) override;
    void showHtml(int browserId, const QString& html) override;
    QString browserAddress(int browserId) const override;
    void abandonMainFrameLoad(int errorCode) override;
    void settleHeldDownload(uint32_t downloadId, bool goOn) override;
    void setWindowIcon(TCefWindowHandle window, const QIcon& icon) override;

private:
    struct BrowserRequest {
        QPointer<TCEFWindowParent> host;
        QString address;
        QVariantMap preferences;
    };

    QtEngine& m_engine;
    TChromium& m_owner;
    std::unique_ptr<ChromiumBackend> m_backend;
    std::optional<BrowserRequest> m_waiting; // asked for before the engine started
};
