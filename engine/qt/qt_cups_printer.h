// Hands a finished document (the engine's PDF, text and all) to a CUPS queue, the system's print
// service, with the options of the print job.
#pragma once

#include "policies/print_job_options.h"

#include <QByteArray>
#include <QString>

#include <functional>

class QObject;

struct QtCupsJob {
    QString printer; // a CUPS destination: "queue" or "queue/instance"
    QString title;
    QByteArray pdf;
    PrintJobOptions options;
};

// Whether CUPS can be reached and knows the destination. Main thread (asks the server).
bool CupsKnowsPrinter(const QString& printer);
// Sends the job from a thread of its own; done() follows on the main thread, unless the context
// has gone by then, with the job's number or (0 and) what went wrong.
void SendToCups(QtCupsJob job, QObject* context, std::function<void(int jobId, const QString& problem)> done);
