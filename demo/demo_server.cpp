// The loopback demo service scripts/run-demo.sh points the client at. Its first lines on stdout
// tell the ports and hosts (NAME=value), then "READY"; after that one line per event (see
// demo_site.h). Runs until SIGINT/SIGTERM/SIGHUP, or for --seconds N.
#include "certificates.h"
#include "demo_site.h"
#include "loopback_server.h"
#include "service_hosts.h"
#include "temp_dir.h"

#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

namespace {

constexpr int kSlowStartMs = 1500;

void usage(FILE* to)
{
    std::fprintf(to,
                 "usage: quelmarsaas_demo_server [--slow-start] [--seconds N]\n"
                 "  --slow-start  hold the first start page back %d ms, so the loading overlay shows\n"
                 "  --seconds N   stop after N seconds (default: run until interrupted)\n",
                 kSlowStartMs);
}

std::mutex outputLock;

void printLine(const std::string& line)
{
    std::lock_guard<std::mutex> lock(outputLock);
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    // Watchers read a file or a pipe, where stdout would otherwise sit in a buffer.
    std::fflush(stdout);
}

// A loopback port that refuses connections for as long as the socket stays open: bound, so no
// one else can take the port, and never listening.
class ClosedPort {
public:
    ClosedPort()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
            && ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~ClosedPort()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

} // namespace

int main(int argc, char** argv)
{
    long seconds = 0;
    bool slowStart = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--slow-start") == 0) {
            slowStart = true;
        } else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            char* end = nullptr;
            seconds = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || seconds <= 0) {
                usage(stderr);
                return 2;
            }
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            usage(stdout);
            return 0;
        } else {
            usage(stderr);
            return 2;
        }
    }

    // Blocked before any server thread exists, so the threads inherit the mask and only the
    // wait below takes these signals.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    e2e::TempDir certificateFolder;
    const e2e::CertificateFiles certificate = e2e::MakeCertificate(
        certificateFolder.path(), "static", { site::kServiceHosts[8], site::kServiceHosts[9] });
    if (certificate.certFile.empty()) {
        std::fprintf(stderr, "quelmarsaas_demo_server: could not make a certificate in %s\n",
                     certificateFolder.path().c_str());
        return 1;
    }
    ClosedPort closed;
    e2e::LoopbackServer http;
    e2e::LoopbackServer https(e2e::LoopbackServer::Https(certificate));
    if (http.port() == 0 || https.port() == 0 || closed.port() == 0) {
        std::fprintf(stderr, "quelmarsaas_demo_server: could not listen on 127.0.0.1\n");
        return 1;
    }
    demo::SiteOptions options;
    options.httpsPort = https.port();
    options.slowStartMs = slowStart ? kSlowStartMs : 0;
    demo::ServeSite(http, options, printLine);
    demo::ServeCertificatePage(https, printLine);

    std::string hosts;
    for (const char* host : site::kServiceHosts)
        hosts += (hosts.empty() ? "" : ",") + std::string(host);
    printLine("HTTP_PORT=" + std::to_string(http.port()));
    printLine("HTTPS_PORT=" + std::to_string(https.port()));
    printLine("CLOSED_PORT=" + std::to_string(closed.port()));
    printLine("SERVICE_HOSTS=" + hosts);
    printLine("READY");

    int signal = 0;
    if (seconds > 0) {
        const timespec timeout { static_cast<time_t>(seconds), 0 };
        signal = sigtimedwait(&stopSignals, nullptr, &timeout);
    } else {
        while ((signal = sigwaitinfo(&stopSignals, nullptr)) < 0 && errno == EINTR) {
        }
    }
    printLine(signal > 0 ? "STOPPING signal " + std::to_string(signal) : std::string("STOPPING time is up"));
    return 0;
}
