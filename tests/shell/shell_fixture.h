// Shared ground of the shell tests: the simulated engine as the backend, offscreen Qt, message
// boxes and the save dialog answered by the test, and bounded waits that keep the main loop going.
#pragma once

#include "app/entry.h"
#include "engine/message_box.h"
#include "engine/sim/sim_engine.h"
#include "engine/tcefapplication.h"
#include "shell/closing_sequence.h"
#include "shell/download_queue.h"
#include "shell/first_load_watch.h"
#include "shell/renderer_recovery.h"
#include "shell/save_dialog.h"
#include "shell/settings_menu.h"
#include "shell/uminibrowser.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// A file of the given bytes (owner-executable when asked), written at path; the path.
inline QString writeFile(const QString& path, const QByteArray& bytes, bool executable = false)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    return path;
}

// Keeps the main thread's loop running until the condition holds or the time is up.
inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 3000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        SimEngine::instance().flush();
    }
    return true;
}

// Runs everything already on its way to completion, and nothing more: the simulated engine's
// threads run what was posted to them, and the main loop delivers what they and the window posted
// (zero-time timers included), round after round until a round finds nothing. A timer of a longer
// interval is not waited for. False when the client is still busy after a bounded number of
// rounds (something keeps posting). Main thread.
inline bool Settle()
{
    // Counts every event the main thread delivers, to any of its objects: posted events and
    // queued calls as well as timers and sockets (a loop's own answer counts only the latter).
    class DeliveredEvents : public QObject {
    public:
        DeliveredEvents() { QCoreApplication::instance()->installEventFilter(this); }
        ~DeliveredEvents() override { QCoreApplication::instance()->removeEventFilter(this); }
        int count = 0;

    protected:
        bool eventFilter(QObject*, QEvent*) override
        {
            ++count;
            return false;
        }
    } delivered;
    constexpr int kRounds = 10000;
    int quiet = 0;
    for (int round = 0; round < kRounds; ++round) {
        SimEngine::instance().flush();
        const int before = delivered.count;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        quiet = delivered.count == before ? quiet + 1 : 0;
        // Twice quiet: a task the engine threads ran in the last round has posted nothing either.
        if (quiet == 2)
            return true;
    }
    return false;
}

// Waits for the timer's next turn if it is running, and settles what that turn set going: after
// it, what the timer was to do has been done. A timer that is not running has no turn to come.
// False when it did not turn within its interval and a leeway for a loaded machine, or the client
// stays busy after. Main thread.
inline bool WaitForTurnOf(QTimer& timer)
{
    if (!timer.isActive())
        return Settle();
    int turns = 0;
    // Connected after the owner's own handler, so it runs once the owner has taken its turn.
    QObject guard;
    QObject::connect(&timer, &QTimer::timeout, &guard, [&turns] { ++turns; });
    return WaitFor([&] { return turns > 0; }, timer.interval() + 5000) && Settle();
}

// Waits for the turn of every timer started so far that falls due within the interval (a
// single-shot with no timer object to watch), and settles what they set going. Timers of the same
// kind fire in the order they fall due, so one of that interval started now comes after them.
// False when it did not come within the interval and a leeway, or the client stays busy after.
// Main thread.
inline bool WaitForTimersDueWithin(int intervalMs)
{
    bool due = false;
    QObject guard; // the wait's own timer goes with the wait, whether or not it came
    QTimer::singleShot(intervalMs, Qt::PreciseTimer, &guard, [&due] { due = true; });
    return WaitFor([&] { return due; }, intervalMs + 5000) && Settle();
}

class ShellTest : public ::testing::Test {
protected:
    SimEngine& sim = SimEngine::instance();
    std::unique_ptr<TMiniBrowserFrm> form;
    std::vector<MessageBoxRequest> boxes; // every box shown, in order
    int boxAnswer = mrNo;
    // The executable's folder the runtime is given, where the profile and the download folder are
    // made: the test's own, as ctest may run the tests of this program side by side, and one
    // test's window would sweep the partial downloads another is checking.
    QTemporaryDir runtimeFolder;

    void SetUp() override
    {
        sim.reset();
        SetMessageBoxHandler([this](const MessageBoxRequest& box) {
            boxes.push_back(box);
            return boxAnswer;
        });
        static char name[] = "shell_tests";
        static char* argv[] = { name, nullptr };
        ASSERT_TRUE(runtimeFolder.isValid());
        ConfigureRuntime(1, argv, runtimeFolder.path() + QLatin1Char('/'));
        ASSERT_TRUE(GlobalCEFApp->StartRuntime());
    }

    void TearDown() override
    {
        form.reset();
        FreeRuntime();
        SetMessageBoxHandler(nullptr);
        TSaveDialog::SetHandler(nullptr);
        sim.reset();
    }

    // A shown window whose main browser exists and has been fitted into the host.
    void showWithBrowser()
    {
        form = std::make_unique<TMiniBrowserFrm>();
        form->show();
        ASSERT_TRUE(WaitFor([&] { return form->NavControlPnl->isEnabled(); }));
    }

    ICefBrowserRef browser() const { return sim.mainBrowser(); }
};
