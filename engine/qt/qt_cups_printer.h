// Hands a finished document (the engine's PDF, text and all) to a CUPS queue, the system's print
// service, with the options of the print job.
#pragma once

#include "policies/print_job_options.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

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
// The user's default destination as CUPS names it (lpoptions -d, else the server's default);
// empty when there is none or CUPS cannot be reached. Main thread (asks the server).
QString CupsDefaultPrinter();
// Sends the job from a thread of its own; done() follows on the main thread, unless the context
// has gone by then (or the end of the process took the send over), with the job's number or
// (0 and) what went wrong. Main thread.
void SendToCups(QtCupsJob job, QObject* context, std::function<void(int jobId, const QString& problem)> done);

// How long the end of the process waits for documents still on their way to CUPS.
inline constexpr int kCupsHandOverTimeLimitMs = 30 * 1000;
// At the end of the process: waits until every document on its way is with CUPS, or the time
// limit is over, and returns what went wrong with those that failed or did not get there in time
// (their done() is never called). Main thread.
QStringList FinishCupsHandOvers(int timeLimitMs = kCupsHandOverTimeLimitMs);
