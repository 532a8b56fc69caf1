// The real backend's browser host, made directly from the engine module's own objects: a host held
// by what runs for it does not end under it, ends once, from the event loop, when the last hold
// goes, and takes its dialogs down as Cancel. No engine is started: the host's life needs none.
#include "engine/engine_backend.h"
#include "engine/qt/qt_browser_host.h"
#include "engine/qt/qt_file_chooser.h"
#include "engine/tchromium.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace {

// No engine behind the component: its host is all a test makes.
class NoEngine : public EngineBackend {
public:
    std::unique_ptr<ChromiumBackend> createChromium(TChromium&) override { return nullptr; }
    std::unique_ptr<RuntimeBackend> createRuntime() override { return nullptr; }
};

class BrowserHost : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "backend_tests";
        static char* argv[] = { name, nullptr };
        static NoEngine engine;
        UseEngineBackend(&engine);
        if (!QApplication::instance())
            new QApplication(argc, argv);
    }

    // Runs what the event loop has due, deferred deletes included.
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // A host as the component makes it, left to end itself.
    QtBrowserHost* makeHost(bool popup)
    {
        auto* host = new QtBrowserHost(++m_nextId, popup, m_owner);
        QObject::connect(host, &QtBrowserHost::ended, [this](int id) { m_ended.push_back(id); });
        return host;
    }

    TChromium m_owner;
    std::vector<int> m_ended;
    int m_nextId = 0;
};

TEST_F(BrowserHost, EndsOnceFromTheEventLoopAfterItsLastHold)
{
    const QPointer<QtBrowserHost> host = makeHost(true);
    QtBrowserHost::Hold first = host->hold();
    QtBrowserHost::Hold second = host->hold();
    // A hold moved on is still one hold.
    QtBrowserHost::Hold moved = std::move(second);
    second.release();
    host->end();
    host->end();
    EXPECT_TRUE(host->ending());
    EXPECT_TRUE(host->closing());
    settle();
    ASSERT_TRUE(host);
    EXPECT_TRUE(m_ended.empty());

    first.release();
    settle();
    ASSERT_TRUE(host);
    EXPECT_TRUE(m_ended.empty());

    moved.release();
    EXPECT_TRUE(host) << "never inside the call that let the last hold go";
    EXPECT_TRUE(m_ended.empty());
    settle();
    EXPECT_FALSE(host);
    EXPECT_EQ(m_ended, std::vector<int>({ 1 }));
}

TEST_F(BrowserHost, AHoldTakenAfterTheEndWasPostedKeepsItUntilThatHoldGoes)
{
    const QPointer<QtBrowserHost> host = makeHost(true);
    host->end();
    // A dialog opened as the close was on its way holds it again before the loop comes round.
    QtBrowserHost::Hold late = host->hold();
    settle();
    ASSERT_TRUE(host);
    EXPECT_TRUE(m_ended.empty());
    late.release();
    settle();
    EXPECT_FALSE(host);
    EXPECT_EQ(m_ended.size(), 1u);
}

TEST_F(BrowserHost, ItsDialogsGoAsCancelWhenItEndsAndOneAdoptedAfterwardsAtOnce)
{
    const QPointer<QtBrowserHost> host = makeHost(true);
    QtBrowserHost::Hold running = host->hold();
    const QPointer<QDialog> open = new QDialog;
    int openResult = -1;
    QObject::connect(open, &QDialog::finished, [&](int result) { openResult = result; });
    open->show();
    host->adoptDialog(open);

    host->end();
    EXPECT_EQ(openResult, QDialog::Rejected);
    EXPECT_FALSE(open->isVisible());

    const QPointer<QDialog> late = new QDialog;
    int lateResult = -1;
    QObject::connect(late, &QDialog::finished, [&](int result) { lateResult = result; });
    late->show();
    host->adoptDialog(late);
    EXPECT_EQ(lateResult, QDialog::Rejected);

    running.release();
    settle();
    EXPECT_FALSE(host);
    // Deleted with the host.
    EXPECT_FALSE(open);
    EXPECT_FALSE(late);
}

TEST_F(BrowserHost, AFileChooserOfABrowserOnItsWayOutIsNeverShownAndAnswersAtOnce)
{
    const QPointer<QtBrowserHost> host = makeHost(true);
    QtBrowserHost::Hold engineCall = host->hold(); // the engine's call that asks for the files
    host->end();
    // Should a dialog show, it is noted and cancelled, so the call still returns.
    bool shown = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) {
                shown = true;
                dialog->reject();
            }
        }
    });
    watch.start(10);
    const QStringList chosen = ChooseFilesForPage(nullptr, host, QWebEnginePage::FileSelectOpen, {}, {});
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_FALSE(shown);
    engineCall.release();
    settle();
    EXPECT_FALSE(host);
}

} // namespace
