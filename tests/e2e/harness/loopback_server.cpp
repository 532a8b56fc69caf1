#include "loopback_server.h"

#include "certificates.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace e2e {

std::string RecordedRequest::header(const std::string& name) const
{
    // The map compares names without regard to case, so "content-type" finds "Content-Type". A
    // missing header and an empty one look the same to the caller.
    const auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

LoopbackServer::Options LoopbackServer::Https(const CertificateFiles& certificate)
{
    Options options;
    options.https = true;
    options.certFile = certificate.certFile;
    options.keyFile = certificate.keyFile;
    return options;
}

LoopbackServer::LoopbackServer(Options options)
    : m_https(options.https)
    , m_options(std::move(options))
{
    // Port 0 lets the system choose. The number is kept so that restart() can ask for the same
    // one.
    m_port = listenOn(0);
}

int LoopbackServer::listenOn(int port)
{
    const Options& options = m_options;
    if (options.https)
        m_server = std::make_unique<httplib::SSLServer>(options.certFile.c_str(), options.keyFile.c_str());
    else
        m_server = std::make_unique<httplib::Server>();
    // An HTTPS server whose certificate or key does not load is invalid. No thread has been
    // started at this point, so stop() has nothing to join.
    if (!m_server->is_valid())
        return 0;
    // One pattern takes all paths, and the choice by path is left to dispatch(), so a test can add
    // or replace answers while the server runs.
    const auto route = [this](const httplib::Request& request, httplib::Response& response) { dispatch(request, response); };
    m_server->Get(".*", route);
    m_server->Post(".*", route);
    m_server->Put(".*", route);
    m_server->Delete(".*", route);
    m_server->Options(".*", route);
    m_fallback = [](const httplib::Request&, httplib::Response& response) {
        response.status = 404;
        response.set_content("<html><body>not here</body></html>", "text/html");
    };
    if (port == 0) {
        port = m_server->bind_to_any_port("127.0.0.1");
    } else if (!m_server->bind_to_port("127.0.0.1", port)) {
        port = 0;
    }
    // bind_to_any_port reports failure as a negative number; that and the 0 set above both reach
    // the caller as 0.
    if (port <= 0)
        return 0;
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // httplib's stop() has no effect on a server that is not running yet, and the join after it
    // would then block, so the start is waited for here.
    WaitUntil([this] { return m_server->is_running(); }, 10s, 10ms);
    return port;
}

LoopbackServer::~LoopbackServer()
{
    stop();
}

void LoopbackServer::stop()
{
    if (m_server)
        m_server->stop();
    // Not joinable after a failed start or an earlier stop(), which makes repeated calls harmless.
    // The join also means no handler is still running once this returns.
    if (m_thread.joinable())
        m_thread.join();
}

bool LoopbackServer::restart()
{
    stop();
    // A server that never got a port has m_port 0, which listenOn() would take as "any port", so
    // that case is refused first.
    return m_port > 0 && listenOn(m_port) == m_port;
}

void LoopbackServer::handle(const std::string& path, Handler handler)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_handlers[path] = std::move(handler);
}

void LoopbackServer::page(const std::string& path, const std::string& html)
{
    respond(path, 200, html);
}

void LoopbackServer::respond(const std::string& path, int status, const std::string& body, const std::string& contentType)
{
    // The values are captured by copy because the answer is given later, on a server thread, when
    // the caller's strings may be gone.
    handle(path, [status, body, contentType](const httplib::Request&, httplib::Response& response) {
        response.status = status;
        response.set_content(body, contentType.c_str());
    });
}

void LoopbackServer::setFallback(Handler handler)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_fallback = std::move(handler);
}

void LoopbackServer::dispatch(const httplib::Request& request, httplib::Response& response)
{
    RecordedRequest record;
    record.method = request.method;
    record.host = request.get_header_value("Host");
    // "shop.test:8080" becomes "shop.test". A bracketed IPv6 host is kept whole, since its last
    // colon may belong to the address.
    if (const auto colon = record.host.rfind(':'); colon != std::string::npos && record.host.find(']') == std::string::npos)
        record.host.resize(colon);
    record.target = request.target;
    const auto question = request.target.find('?');
    // "/a?b=1" gives path "/a" and query "b=1"; without a '?' the whole target is the path.
    record.path = request.target.substr(0, question);
    record.query = question == std::string::npos ? std::string() : request.target.substr(question + 1);
    record.headers.insert(request.headers.begin(), request.headers.end());
    record.body = request.body;
    record.receivedAt = std::chrono::steady_clock::now();
    Handler handler;
    {
        // The handler is copied under the lock but called after it is released, so it may call the
        // server's own methods and a slow one holds up nobody. The record is stored first: a
        // waiting test can see a request before its answer is sent.
        std::lock_guard<std::mutex> lock(m_lock);
        m_requests.push_back(record);
        const auto it = m_handlers.find(record.path);
        handler = it != m_handlers.end() ? it->second : m_fallback;
    }
    if (handler)
        handler(request, response);
}

std::vector<RecordedRequest> LoopbackServer::requests() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_requests;
}

std::vector<RecordedRequest> LoopbackServer::requestsFor(const std::string& path) const
{
    std::vector<RecordedRequest> matching;
    for (const RecordedRequest& request : requests()) {
        if (request.path == path)
            matching.push_back(request);
    }
    return matching;
}

bool LoopbackServer::waitForRequest(const std::function<bool(const RecordedRequest&)>& predicate,
                                    std::chrono::milliseconds timeout, RecordedRequest* found) const
{
    return WaitUntil(
        [&] {
            // Each poll starts from the oldest record, so a request that came before the call also
            // counts; clearRequests() beforehand limits the wait to new ones. On a timeout *found
            // is left as it was.
            for (const RecordedRequest& request : requests()) {
                if (predicate(request)) {
                    if (found)
                        *found = request;
                    return true;
                }
            }
            return false;
        },
        timeout);
}

void LoopbackServer::clearRequests()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_requests.clear();
}

int UnusedLoopbackPort()
{
    // Bound and closed again without listening: nothing answers there until someone binds it.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    // The address still has port 0, so bind picks a free one and getsockname tells which. If
    // either fails the result is 0.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

PageCue::PageCue(LoopbackServer& server, const std::string& path)
    : m_path(path)
    , m_given(std::make_shared<std::atomic<bool>>(false))
{
    // The handler shares ownership of the flag, so it stays valid if the server outlives the
    // PageCue.
    server.handle(path, [given = m_given](const httplib::Request&, httplib::Response& response) {
        response.set_content(*given ? "yes" : "no", "text/plain");
    });
}

std::string PageCue::script(const std::string& action) const
{
    // The path lands inside single quotes and must not contain one. The script declares a const
    // named cue, so it can appear only once in a scope.
    return "const cue = setInterval(() => fetch('" + m_path + "').then(r => r.text()).then(t => {"
           "  if (t !== 'yes') return;"
           "  clearInterval(cue);"
        + action + "}), 200);";
}

} // namespace e2e
