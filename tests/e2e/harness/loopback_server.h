// HTTP and HTTPS servers on 127.0.0.1 that answer chosen paths and record every request they get,
// with the Host header the client sent (host names reach them through the engine's host rules).
#pragma once

#include "wait.h"

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

struct CertificateFiles;

struct RecordedRequest {
    std::string method;
    std::string host; // the Host header, without the port
    std::string path; // without the query
    std::string query; // after '?', as sent
    std::string target; // path and query as sent
    std::multimap<std::string, std::string, httplib::detail::ci> headers;
    std::string body;
    std::chrono::steady_clock::time_point receivedAt;

    std::string header(const std::string& name) const;
};

// Handlers run on the server's worker threads; the records are guarded inside.
class LoopbackServer {
public:
    using Handler = std::function<void(const httplib::Request& request, httplib::Response& response)>;
    struct Options {
        bool https = false;
        std::string certFile;
        std::string keyFile;
    };
    static Options Http() { return Options {}; }
    static Options Https(const CertificateFiles& certificate);

    explicit LoopbackServer(Options options = Http());
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return m_port; } // 0 when the server could not start
    // The port closes, and every connection to it: connects are refused until restart(), which
    // listens on the same port again with the same answers.
    void stop();
    bool restart();
    bool https() const { return m_https; }

    // Answers for a path (exact, query ignored), any method.
    void handle(const std::string& path, Handler handler);
    void page(const std::string& path, const std::string& html);
    void respond(const std::string& path, int status, const std::string& body,
                 const std::string& contentType = "text/html; charset=utf-8");
    // For every other path; the default answers 404.
    void setFallback(Handler handler);

    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requestsFor(const std::string& path) const;
    // The first recorded request the predicate accepts, once there is one.
    bool waitForRequest(const std::function<bool(const RecordedRequest&)>& predicate,
                        std::chrono::milliseconds timeout = 30s, RecordedRequest* found = nullptr) const;
    void clearRequests();

private:
    void dispatch(const httplib::Request& request, httplib::Response& response);
    int listenOn(int port); // 0: any free port; the port listened on, 0 when none

    Options m_options;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    bool m_https = false;
    mutable std::mutex m_lock; // guards everything below
    std::map<std::string, Handler> m_handlers;
    Handler m_fallback;
    std::vector<RecordedRequest> m_requests;
};

// A loopback port with nothing listening (connections to it are refused).
int UnusedLoopbackPort();

// The test's word to a page: the page asks the server at the path every 200 ms and acts once
// the word is given, so a test can time what a page does by what it sees on the screen.
// Given on the test's thread, read on the server's.
class PageCue {
public:
    PageCue(LoopbackServer& server, const std::string& path);
    void give() { *m_given = true; }
    void take() { *m_given = false; }
    // Page script that runs the statements once the word is given.
    std::string script(const std::string& action) const;

private:
    std::string m_path;
    std::shared_ptr<std::atomic<bool>> m_given;
};

} // namespace e2e
