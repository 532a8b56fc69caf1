/*
 * Submits a PDF to a CUPS queue on a thread of its own and brings the result back to the main
 * thread through the application's event loop. Each send has a shared HandOver record, listed on
 * the main thread until its result is delivered there. At shutdown the list is emptied and its
 * sends are waited for, and their failures are returned instead of going to the callbacks. The
 * printer lookups ask CUPS directly on the calling thread.
 */
#include "engine/qt/qt_cups_printer.h"

#include "engine/qt/qt_cups_library.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace {
// One document on its way. The sending thread writes the answer, then sets `answered`; the rest is
// the main thread's.
struct HandOver {
    std::atomic<bool> answered { false };
    int id = 0;
    QString problem;
    // Becomes null once the finished thread object has been deleted, so the wait at shutdown never
    // touches a dead one.
    QPointer<QThread> thread;
    bool takenOver = false; // the end of the process reports it instead of done()
};
// Main thread only: the sends whose done() has not run yet.
std::vector<std::shared_ptr<HandOver>> g_handOvers;

void forget(const std::shared_ptr<HandOver>& handOver)
{
    g_handOvers.erase(std::remove(g_handOvers.begin(), g_handOvers.end(), handOver), g_handOvers.end());
}

struct Destination {
    QByteArray queue;
    QByteArray instance;
};

Destination split(const QString& printer)
{
    const QByteArray name = printer.toUtf8();
    const int slash = name.indexOf('/');
    // Cut at the first slash: "office/duplex" gives queue "office" and instance "duplex"; plain
    // "office" gives an empty instance, which callers pass to CUPS as null.
    return slash < 0 ? Destination { name, QByteArray() } : Destination { name.left(slash), name.mid(slash + 1) };
}

// Runs on the sending thread: libcups keeps one connection a thread.
int send(const QtCupsJob& job, QString& problem)
{
    const CupsFunctions* cups = CupsLibrary(&problem);
    if (!cups)
        return 0;
    const Destination destination = split(job.printer);
    cups_dest_t* dest = cups->getNamedDest(CUPS_HTTP_DEFAULT, destination.queue.constData(),
                                         destination.instance.isEmpty() ? nullptr : destination.instance.constData());
    if (!dest) {
        problem = QString::fromUtf8(cups->lastErrorString());
        return 0;
    }
    // The destination's saved options (lpoptions), then the job's, which win.
    cups_option_t* options = nullptr;
    // addOption replaces an option of the same name and returns the new count, so a job's "sides"
    // overrides the saved one and the count stays as it was.
    int count = 0;
    for (int i = 0; i < dest->num_options; ++i)
        count = cups->addOption(dest->options[i].name, dest->options[i].value, count, &options);
    // The options list holds its own copies of names and values, so the destination can go before
    // the job is created.
    cups->freeDests(1, dest);
    for (const auto& [name, value] : job.options)
        count = cups->addOption(name.c_str(), value.c_str(), count, &options);
    const QByteArray title = job.title.toUtf8();
    const int id = cups->createJob(CUPS_HTTP_DEFAULT, destination.queue.constData(), title.constData(), count, options);
    cups->freeOptions(count, options);
    if (id <= 0) {
        problem = QString::fromUtf8(cups->lastErrorString());
        return 0;
    }
    bool sent = cups->startDocument(CUPS_HTTP_DEFAULT, destination.queue.constData(), id, title.constData(), CUPS_FORMAT_PDF, 1)
        == HTTP_STATUS_CONTINUE;
    sent = sent
        && cups->writeRequestData(CUPS_HTTP_DEFAULT, job.pdf.constData(), static_cast<size_t>(job.pdf.size()))
            == HTTP_STATUS_CONTINUE;
    // Statuses below this first error code are successes, including those where CUPS ignored or
    // substituted an option.
    const ipp_status_t status = cups->finishDocument(CUPS_HTTP_DEFAULT, destination.queue.constData());
    if (!sent || status >= IPP_STATUS_ERROR_BAD_REQUEST) {
        // Read before the cancel, which is a request of its own and would replace the last error.
        // The job already exists in the queue by now, so it is cancelled rather than left there
        // without its document.
        problem = QString::fromUtf8(cups->lastErrorString());
        cups->cancelJob2(CUPS_HTTP_DEFAULT, destination.queue.constData(), id, 0);
        return 0;
    }
    return id;
}
} // namespace

bool CupsKnowsPrinter(const QString& printer)
{
    if (printer.isEmpty())
        return false;
    const CupsFunctions* cups = CupsLibrary();
    if (!cups)
        return false;
    const Destination destination = split(printer);
    cups_dest_t* dest = cups->getNamedDest(CUPS_HTTP_DEFAULT, destination.queue.constData(),
                                         destination.instance.isEmpty() ? nullptr : destination.instance.constData());
    cups->freeDests(dest ? 1 : 0, dest);
    return dest != nullptr;
}

QString CupsDefaultPrinter()
{
    const CupsFunctions* cups = CupsLibrary();
    cups_dest_t* dest = cups ? cups->getNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr) : nullptr;
    if (!dest)
        return QString();
    QString name = QString::fromUtf8(dest->name);
    // Joined in the form split() takes apart, so the result can be used as a job's printer.
    if (dest->instance)
        name += QLatin1Char('/') + QString::fromUtf8(dest->instance);
    cups->freeDests(1, dest);
    return name;
}

void SendToCups(QtCupsJob job, QObject* context, std::function<void(int jobId, const QString& problem)> done)
{
    const QPointer<QObject> receiver(context);
    auto handOver = std::make_shared<HandOver>();
    QThread* thread = QThread::create([job = std::move(job), handOver, receiver, done = std::move(done)] {
        QString problem;
        const int id = send(job, problem);
        handOver->id = id;
        handOver->problem = problem;
        // Set last: whoever sees it true may read id and problem, which this thread no longer
        // writes.
        handOver->answered = true;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [handOver, receiver, done, id, problem] {
                // Both this check and the setting of takenOver happen on the main thread, so a
                // send is reported either here or at shutdown, not twice.
                if (handOver->takenOver)
                    return;
                forget(handOver);
                if (receiver)
                    done(id, problem);
            },
            Qt::QueuedConnection);
    });
    handOver->thread = thread;
    g_handOvers.push_back(handOver);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

QStringList FinishCupsHandOvers(int timeLimitMs)
{
    // One deadline for all sends together: with 30000 ms, a first wait of 20000 leaves 10000 for
    // the rest.
    const QDeadlineTimer deadline(timeLimitMs);
    QStringList problems;
    const std::vector<std::shared_ptr<HandOver>> waiting = std::exchange(g_handOvers, {});
    for (const std::shared_ptr<HandOver>& handOver : waiting) {
        handOver->takenOver = true;
        if (handOver->thread)
            handOver->thread->wait(deadline);
        // Tested before id and problem are read, since a thread that ran out of time may still be
        // writing them.
        if (!handOver->answered)
            problems.append(QStringLiteral("打印服务未能及时接收文档"));
        else if (handOver->id <= 0)
            problems.append(handOver->problem);
    }
    return problems;
}
