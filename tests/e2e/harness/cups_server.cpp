#include "cups_server.h"

#include "temp_dir.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

namespace e2e {
namespace {

// The queue's device: keeps each job's document and the options it came with in the folder the
// device address names. Run by cupsd as root when cupsd runs as root (the file is private), else
// as the user.
constexpr const char* kBackend = R"sh(#!/bin/sh
if [ $# -eq 0 ]; then echo 'direct testcopy "Unknown" "Test copy"'; exit 0; fi
out="${DEVICE_URI#testcopy:}"
if [ -n "$6" ]; then cat "$6"; else cat; fi > "$out/job-$1.part" || exit 1
printf 'copies=%s %s\n' "$4" "$5" > "$out/job-$1.options"
mv "$out/job-$1.part" "$out/job-$1.pdf"
)sh";

// A PDF printer: CUPS's pdftopdf prepares the job (page ranges, page set, pages per sheet) and
// the device takes PDF.
constexpr const char* kPpd = R"ppd(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "TESTPDF.PPD"
*Manufacturer: "Test"
*Product: "(Test PDF)"
*ModelName: "Test PDF"
*ShortNickName: "Test PDF"
*NickName: "Test PDF"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: True
*DefaultColorSpace: RGB
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*cupsFilter2: "application/vnd.cups-pdf application/pdf 0 -"
*OpenUI *PageSize/Media Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]/ImagingBBox null>>setpagedevice"
*PageSize Letter/Letter: "<</PageSize[612 792]/ImagingBBox null>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: A4
*PageRegion A4/A4: "<</PageSize[595 842]/ImagingBBox null>>setpagedevice"
*PageRegion Letter/Letter: "<</PageSize[612 792]/ImagingBBox null>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: A4
*ImageableArea A4/A4: "0 0 595 842"
*ImageableArea Letter/Letter: "0 0 612 792"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
*PaperDimension Letter/Letter: "612 792"
*OpenUI *Duplex/2-Sided Printing: PickOne
*OrderDependency: 10 AnySetup *Duplex
*DefaultDuplex: None
*Duplex None/Off: ""
*Duplex DuplexNoTumble/Long Edge: ""
*Duplex DuplexTumble/Short Edge: ""
*CloseUI: *Duplex
*OpenUI *ColorModel/Color Mode: PickOne
*OrderDependency: 10 AnySetup *ColorModel
*DefaultColorModel: RGB
*ColorModel RGB/Color: ""
*ColorModel Gray/Grayscale: ""
*CloseUI: *ColorModel
)ppd";

// The same printer with an 80 mm roll: a receipt printer's 80 x 297 mm default page (and A4 besides).
std::string RollPpd()
{
    std::string ppd = kPpd;
    const auto replace = [&](const std::string& from, const std::string& to) {
        for (size_t at = ppd.find(from); at != std::string::npos; at = ppd.find(from, at + to.size()))
            ppd.replace(at, from.size(), to);
    };
    replace("Test PDF", "Test Roll");
    replace("TESTPDF.PPD", "TESTROLL.PPD");
    replace("*DefaultPageSize: A4", "*DefaultPageSize: X80MMY297MM\n*PageSize X80MMY297MM/80 x 297 mm: \"<</PageSize[227 842]/ImagingBBox null>>setpagedevice\"");
    replace("*DefaultPageRegion: A4", "*DefaultPageRegion: X80MMY297MM\n*PageRegion X80MMY297MM/80 x 297 mm: \"<</PageSize[227 842]/ImagingBBox null>>setpagedevice\"");
    replace("*DefaultImageableArea: A4", "*DefaultImageableArea: X80MMY297MM\n*ImageableArea X80MMY297MM/80 x 297 mm: \"0 0 227 842\"");
    replace("*DefaultPaperDimension: A4", "*DefaultPaperDimension: X80MMY297MM\n*PaperDimension X80MMY297MM/80 x 297 mm: \"227 842\"");
    return ppd;
}

int ListenOn(const std::string& path)
{
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (listener < 0 || path.size() >= sizeof(address.sun_path))
        return -1;
    path.copy(address.sun_path, path.size());
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(listener, 16) != 0) {
        ::close(listener);
        return -1;
    }
    return listener;
}

int ConnectTo(const std::string& path)
{
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, std::min(path.size(), sizeof(address.sun_path) - 1));
    if (socket >= 0 && ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
        return socket;
    if (socket >= 0)
        ::close(socket);
    return -1;
}

bool SendAll(int socket, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

// A gated document is held from the start of the chunk that carries it: cupsd that has read a
// chunk's size, or part of it, waits about a second for the rest, then takes the request as
// ended, so a document held after its size went through reaches cupsd empty ("No file in print
// request"). libcups writes a chunk's size line ("1a2b\r\n") on its own just before the bytes.
//
// How many bytes at the end of what a client sent must wait for more to tell whether a document
// starts there: a chunk's size line, whole or in part, and what came of the chunk if that could
// still be the start of a PDF; 0 otherwise.
size_t UndecidedAtEnd(std::string_view sent)
{
    constexpr std::string_view kPdf = "%PDF-";
    constexpr size_t kLongestSize = 8; // hex digits
    for (size_t came = 0; came < kPdf.size() && came <= sent.size(); ++came) {
        if (sent.substr(sent.size() - came) != kPdf.substr(0, came))
            continue;
        std::string_view line = sent.substr(0, sent.size() - came);
        const auto endsWith = [&line](std::string_view end) {
            return line.size() >= end.size() && line.substr(line.size() - end.size()) == end;
        };
        // The chunk's bytes follow a whole size line; before any of them, the line may be coming.
        if (endsWith("\r\n"))
            line.remove_suffix(2);
        else if (came > 0)
            continue;
        else if (endsWith("\r"))
            line.remove_suffix(1);
        size_t digits = 0;
        while (digits < line.size() && std::isxdigit(static_cast<unsigned char>(line[line.size() - 1 - digits])))
            ++digits;
        const size_t lineStart = line.size() - digits;
        const bool startsALine = lineStart == 0 || (lineStart >= 2 && line.substr(lineStart - 2, 2) == "\r\n");
        if (digits > 0 && digits <= kLongestSize && startsALine)
            return sent.size() - lineStart;
    }
    return 0;
}

// jobAttributes passes job_id on the command line and ipptool takes uri from the address given
// there. The DISPLAY lines decide the columns of the output, so an attribute needs one here to
// appear in the returned map.
constexpr const char* kJobAttributesTest = R"test({
  OPERATION Get-Job-Attributes
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR integer job-id $job_id
  ATTR keyword requested-attributes all
  DISPLAY copies
  DISPLAY page-ranges
  DISPLAY sides
  DISPLAY media
  DISPLAY print-color-mode
  DISPLAY multiple-document-handling
  DISPLAY job-name
  DISPLAY job-state
}
)test";

// The socket path stands where an ipp address has its host, which a plain slash would end.
// "/tmp/t/cups.sock" becomes "%2Ftmp%2Ft%2Fcups.sock".
std::string encodedSocket(const std::string& path)
{
    std::string encoded;
    for (const char c : path)
        encoded += c == '/' ? std::string("%2F") : std::string(1, c);
    return encoded;
}

} // namespace

CupsServer::CupsServer(const std::string& folder, Options options)
    : m_options(options)
    , m_folder(folder)
    , m_gateSocket(folder + "/gate.sock")
    , m_socket(folder + "/cups.sock")
    , m_output(folder + "/printed")
{
}

CupsServer::~CupsServer()
{
    m_stopping = true;
    if (m_gate.joinable())
        m_gate.join();
    if (m_gateListener >= 0)
        ::close(m_gateListener);
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    const bool ended = WaitUntil([this] { return ::waitpid(m_pid, nullptr, WNOHANG) == m_pid; }, 10s);
    if (!ended) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

bool CupsServer::start()
{
    namespace fs = std::filesystem;
    std::error_code error;
    // cupsd runs filters as its own user (lp, when it runs as root): the way to the spool must let
    // them through, the test's folder included (its parents are the system's temporary folder).
    const fs::path testFolder = fs::path(m_folder).parent_path();
    ::chmod(testFolder.c_str(), 0711);
    for (const char* sub : { "etc/ppd", "bin/backend", "cache", "state", "spool/tmp", "log", "printed" })
        fs::create_directories(m_folder + "/" + sub, error);
    for (const char* sub : { "", "/etc", "/bin", "/bin/backend", "/printed" })
        ::chmod((m_folder + sub).c_str(), 0755);
    for (const auto& entry : fs::directory_iterator("/usr/lib/cups", error)) {
        if (entry.path().filename() != "backend")
            fs::create_directory_symlink(entry.path(), m_folder + "/bin/" + entry.path().filename().string(), error);
    }
    const std::string backend = m_folder + "/bin/backend/testcopy";
    const std::string ppd = m_folder + "/testpdf.ppd";
    const group* systemGroup = ::getgrgid(::getgid());
    const std::string cupsd = m_folder + "/etc/cupsd.conf";
    const std::string files = m_folder + "/etc/cups-files.conf";
    const bool written = WriteFile(backend, kBackend, 0700) && WriteFile(ppd, m_options.paper == Paper::Roll80mm ? RollPpd() : std::string(kPpd), 0644)
        && WriteFile(cupsd,
                     "Listen " + m_socket
                         + "\nLogLevel info\nWebInterface No\nBrowsing No\nDefaultAuthType None\n"
                           "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                           "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n",
                     0644)
        && WriteFile(files,
                     "ServerRoot " + m_folder + "/etc\nServerBin " + m_folder + "/bin\nCacheDir " + m_folder
                         + "/cache\nStateDir " + m_folder + "/state\nRequestRoot " + m_folder + "/spool\nTempDir "
                         + m_folder + "/spool/tmp\nAccessLog " + m_folder + "/log/access_log\nErrorLog " + m_folder
                         + "/log/error_log\nPageLog " + m_folder + "/log/page_log\nSystemGroup "
                         + (systemGroup ? systemGroup->gr_name : "root") + "\n",
                     0644)
        && WriteFile(m_folder + "/job.test", kJobAttributesTest, 0644);
    if (!written) {
        m_problem = "cannot write the server's files in " + m_folder;
        return false;
    }
    const std::string output = m_folder + "/log/cupsd.out";
    m_pid = ::fork();
    if (m_pid == 0) {
        ::setsid();
        const int log = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (log >= 0) {
            ::dup2(log, 1);
            ::dup2(log, 2);
        }
        ::execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", cupsd.c_str(), "-s", files.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (m_pid < 0 || !WaitUntil([this] { return fs::exists(m_socket); }, 20s)) {
        m_problem = "cupsd did not start: " + log();
        return false;
    }
    // Straight to the server, not through the gate.
    const std::map<std::string, std::string> env { { "CUPS_SERVER", m_socket } };
    const ProgramResult added
        = RunProgram({ "lpadmin", "-p", kQueue, "-E", "-v", "testcopy:" + m_output, "-P", ppd }, env, 30s);
    const ProgramResult chosen = m_options.defaultQueue ? RunProgram({ "lpadmin", "-d", kQueue }, env, 30s) : ProgramResult { 0, 0, "" };
    if (added.exitCode != 0 || chosen.exitCode != 0) {
        m_problem = "lpadmin: " + added.output + chosen.output + log();
        return false;
    }
    if (m_options.gated) {
        m_gateListener = ListenOn(m_gateSocket);
        if (m_gateListener < 0) {
            m_problem = "cannot listen on " + m_gateSocket;
            return false;
        }
        m_gate = std::thread([this] { runGate(m_gateListener); });
    }
    return true;
}

bool CupsServer::refuseJobs()
{
    return RunProgram({ "cupsreject", kQueue }, { { "CUPS_SERVER", m_socket } }, 30s).exitCode == 0;
}

void CupsServer::runGate(int listener)
{
    std::vector<std::thread> connections;
    while (!m_stopping) {
        pollfd waiting { listener, POLLIN, 0 };
        if (::poll(&waiting, 1, 100) <= 0)
            continue;
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0)
            connections.emplace_back([this, client] { carry(client); });
    }
    for (std::thread& connection : connections)
        connection.join();
}

// One client's connection, both ways; what the client sends from the start of the chunk that
// carries the first PDF on waits while the gate is shut.
void CupsServer::carry(int client)
{
    const int server = ConnectTo(m_socket);
    std::string waiting; // came from the client, not yet gone on to the server
    bool holding = false;
    bool clientOpen = true;
    char buffer[65536];
    while (!m_stopping && server >= 0) {
        if (m_gateOpen)
            holding = false;
        if (!holding && !waiting.empty()) {
            const size_t ready = m_gateOpen || !clientOpen ? waiting.size() : waiting.size() - UndecidedAtEnd(waiting);
            if (!SendAll(server, waiting.data(), ready))
                break;
            waiting.erase(0, ready);
        }
        // Whatever was held goes through as far as it came, then the server sees the end.
        if (!clientOpen && waiting.empty())
            break;
        pollfd ends[2] = { { client, static_cast<short>(clientOpen ? POLLIN : 0), 0 }, { server, POLLIN, 0 } };
        if (::poll(ends, 2, 50) < 0)
            break;
        if (ends[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t got = ::recv(client, buffer, sizeof(buffer), 0);
            if (got <= 0) {
                clientOpen = false;
                if (holding)
                    m_holderGone = true;
                continue;
            }
            waiting.append(buffer, static_cast<size_t>(got));
            if (!holding && !m_gateOpen && waiting.find("%PDF-") != std::string::npos) {
                holding = true;
                m_held = true;
            }
        }
        if (ends[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t got = ::recv(server, buffer, sizeof(buffer), 0);
            if (got <= 0 || (clientOpen && !SendAll(client, buffer, static_cast<size_t>(got))))
                break;
        }
    }
    if (server >= 0)
        ::close(server);
    ::close(client);
}

// Lists finished jobs only: the backend writes a .part file and renames it to .pdf last, after the
// options file, so a listed job has both. A missing folder gives an empty list.
std::vector<int> CupsServer::printedJobs() const
{
    std::vector<int> jobs;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(m_output, error)) {
        const std::string name = entry.path().filename().string();
        // For "job-12.pdf" the conversion starts after the four characters of "job-" and stops at
        // the dot, giving 12.
        if (name.rfind("job-", 0) == 0 && entry.path().extension() == ".pdf")
            jobs.push_back(std::atoi(name.c_str() + 4));
    }
    // Directory order is unspecified. Sorting numbers puts 9 before 10, which sorting names would
    // not.
    std::sort(jobs.begin(), jobs.end());
    return jobs;
}

// Counts all jobs in the folder, not those new since the call: to wait for a second job, pass 2.
bool CupsServer::waitForPrintedJobs(size_t count, std::chrono::milliseconds timeout)
{
    return WaitUntil([&] { return printedJobs().size() >= count; }, timeout, 100ms);
}

std::string CupsServer::documentPath(int job) const
{
    return m_output + "/job-" + std::to_string(job) + ".pdf";
}

// The text starts with the copy count, followed by the option string cupsd gave the backend, as in
// "copies=2 sides=one-sided".
std::string CupsServer::printerOptions(int job) const
{
    return ReadFile(m_output + "/job-" + std::to_string(job) + ".options");
}

std::map<std::string, std::string> CupsServer::jobAttributes(int job) const
{
    const ProgramResult result = RunProgram({ "ipptool", "-d", "job_id=" + std::to_string(job),
                                              "ipp://" + encodedSocket(m_socket) + "/printers/" + kQueue,
                                              m_folder + "/job.test" },
                                            { { "CUPS_SERVER", m_socket } }, 20s);
    // A header line of names, a rule, then the values, in columns as wide as the rule's dashes.
    std::istringstream lines(result.output);
    std::string names;
    std::string rule;
    std::string values;
    std::getline(lines, names);
    std::getline(lines, rule);
    std::getline(lines, values);
    std::map<std::string, std::string> attributes;
    size_t start = 0;
    while (start < rule.size()) {
        const size_t end = rule.find(' ', start);
        const size_t width = (end == std::string::npos ? rule.size() : end) - start;
        const auto trimmed = [](std::string text) {
            text.erase(text.find_last_not_of(' ') + 1);
            return text;
        };
        const std::string name = trimmed(names.size() > start ? names.substr(start, width) : std::string());
        if (!name.empty())
            attributes[name] = trimmed(values.size() > start ? values.substr(start, width) : std::string());
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return attributes;
}

// cupsd.out comes first because it holds what the process printed itself, such as a complaint made
// before error_log was opened.
std::string CupsServer::log() const
{
    return ReadFile(m_folder + "/log/cupsd.out") + ReadFile(m_folder + "/log/error_log");
}

} // namespace e2e
