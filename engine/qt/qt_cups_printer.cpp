/*
 * Looks up CUPS destinations and sends PDF jobs to them through the function table of
 * CupsLibrary(). SendToCups() moves the job into a new thread, where send() creates the job on the
 * server, streams the document and closes it; the result then returns through the application's
 * event loop. CupsKnowsPrinter() does its lookup on the calling thread and waits for the answer.
 */
#include "engine/qt/qt_cups_printer.h"

#include "engine/qt/qt_cups_library.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>


namespace {
struct Destination {
    QByteArray queue;
    QByteArray instance;
};

// Cuts at the first slash: "office/draft" gives queue "office" and instance "draft". Without a
// slash the instance is empty, which the callers pass to CUPS as null.
Destination split(const QString& printer)
{
    const QByteArray name = printer.toUtf8();
    const int slash = name.indexOf('/');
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
    int count = 0;
    for (int i = 0; i < dest->num_options; ++i)
        count = cups->addOption(dest->options[i].name, dest->options[i].value, count, &options);
    // cupsAddOption() copies names and values, so the destination can go before the options are
    // used.
    cups->freeDests(1, dest);
    // Adding a name already in the list replaces its value: a saved sides=one-sided followed by
    // the job's sides=two-sided leaves one entry, the job's.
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
    // The document is finished even when sending failed, and its status counts too: the server may
    // refuse data that was written without error. Statuses below the bad-request one, such as
    // success with ignored options, pass.
    const ipp_status_t status = cups->finishDocument(CUPS_HTTP_DEFAULT, destination.queue.constData());
    if (!sent || status >= IPP_STATUS_ERROR_BAD_REQUEST) {
        // The text is read before the cancel, whose own request would replace the last error. The
        // cancel is needed because the job already exists on the server.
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

void SendToCups(QtCupsJob job, QObject* context, std::function<void(int jobId, const QString& problem)> done)
{
    // The context is tested inside the queued call, on the application's thread, so it cannot be
    // deleted there between the test and done().
    const QPointer<QObject> receiver(context);
    QThread* thread = QThread::create([job = std::move(job), receiver, done = std::move(done)] {
        QString problem;
        const int id = send(job, problem);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [receiver, done, id, problem] {
                if (receiver)
                    done(id, problem);
            },
            Qt::QueuedConnection);
    });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}
