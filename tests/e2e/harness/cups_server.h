// A CUPS print server of the test's own: its configuration, spool, cache, state and logs in a
// folder of the test, a socket of its own as its only address (the client finds it through
// CUPS_SERVER), so no printer of the machine is seen or touched. Its one queue, the default unless
// the test says otherwise, is a PDF printer (A4, or an 80 mm roll) whose device keeps each job's
// document in a folder, with the options CUPS gave it.
//
// Not cups-pdf: that backend reads its output folder from /etc/cups/cups-pdf.conf only (and
// writes to each user's home), so it cannot be pointed at a test's folder without changing the
// machine. The queue here runs CUPS's own PDF filter (pdftopdf, which applies page ranges and the
// like, as for a PDF printer) and hands the result to a small backend of the test's.
#pragma once

#include "wait.h"

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace e2e {

// Owned by the test's thread.
class CupsServer {
public:
    static constexpr const char* kQueue = "TestPDF";

    enum class Paper {
        A4,
        Roll80mm, // a receipt printer: 80 x 297 mm pages by default
    };
    struct Options {
        Paper paper = Paper::A4;
        bool defaultQueue = true; // the queue is the server's default
        // Clients reach the server through a gate that holds each document (a request carrying a
        // PDF) until openGate(), as a busy or slow server would take it.
        bool gated = false;
    };

    explicit CupsServer(const std::string& folder) : CupsServer(folder, Options()) { }
    CupsServer(const std::string& folder, Options options);
    ~CupsServer(); // stops the server
    CupsServer(const CupsServer&) = delete;
    CupsServer& operator=(const CupsServer&) = delete;

    // Starts cupsd and sets up the queue as the default; false (and why, in problem()) otherwise.
    bool start();
    const std::string& problem() const { return m_problem; }
    // What CUPS_SERVER is set to for clients of this server.
    const std::string& address() const { return m_options.gated ? m_gateSocket : m_socket; }
    std::map<std::string, std::string> clientEnvironment() const { return { { "CUPS_SERVER", address() } }; }

    // Gated servers: whether a document is held at the gate, and whether the client that sent it
    // has gone (its connection closed) while it was held.
    bool documentHeld() const { return m_held; }
    bool holderGone() const { return m_holderGone; }
    // The queue takes no more jobs (cupsreject): each is refused as it is sent.
    bool refuseJobs();
    // Lets the held documents, and all later ones, through.
    void openGate() { m_gateOpen = true; }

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
    void runGate(int listener);
    void carry(int client);

    Options m_options;
    std::string m_folder;
    std::string m_gateSocket;
    int m_gateListener = -1;
    std::atomic<bool> m_stopping { false };
    std::atomic<bool> m_gateOpen { false };
    std::atomic<bool> m_held { false };
    std::atomic<bool> m_holderGone { false };
    std::thread m_gate; // accepts, and carries each connection on a thread of its own
    std::string m_socket;
    std::string m_output;
    std::string m_problem;
    pid_t m_pid = -1;
};

} // namespace e2e
