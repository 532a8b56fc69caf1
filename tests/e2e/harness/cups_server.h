// A CUPS print server of the test's own: its configuration, spool, cache, state and logs in a
// folder of the test, a socket of its own as its only address (the client finds it through
// CUPS_SERVER), so no printer of the machine is seen or touched. Its one queue, the default, is a
// PDF printer whose device keeps each job's document in a folder, with the options CUPS gave it.
//
// Not cups-pdf: that backend reads its output folder from /etc/cups/cups-pdf.conf only (and
// writes to each user's home), so it cannot be pointed at a test's folder without changing the
// machine. The queue here runs CUPS's own PDF filter (pdftopdf, which applies page ranges and the
// like, as for a PDF printer) and hands the result to a small backend of the test's.
#pragma once

#include "wait.h"

#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace e2e {

// Owned by the test's thread.
class CupsServer {
public:
    static constexpr const char* kQueue = "TestPDF";

    explicit CupsServer(const std::string& folder);
    ~CupsServer(); // stops the server
    CupsServer(const CupsServer&) = delete;
    CupsServer& operator=(const CupsServer&) = delete;

    // Starts cupsd and sets up the queue as the default; false (and why, in problem()) otherwise.
    bool start();
    const std::string& problem() const { return m_problem; }
    // What CUPS_SERVER is set to for clients of this server.
    const std::string& address() const { return m_socket; }
    std::map<std::string, std::string> clientEnvironment() const { return { { "CUPS_SERVER", m_socket } }; }

    // The jobs whose documents the printer has received, by job number, oldest first.
    std::vector<int> printedJobs() const;
    // Waits until the printer has received that many documents.
    bool waitForPrintedJobs(size_t count, std::chrono::milliseconds timeout);
    std::string documentPath(int job) const;
    // The options the printer got with the job ("copies=2", "page-ranges=1", ...), one string.
    std::string printerOptions(int job) const;
    // The job's attributes as the server keeps them (ipptool's Get-Job-Attributes), by name.
    std::map<std::string, std::string> jobAttributes(int job) const;
    // The server's log, for failure messages.
    std::string log() const;

private:
    std::string m_folder;
    std::string m_socket;
    std::string m_output;
    std::string m_problem;
    pid_t m_pid = -1;
};

} // namespace e2e
