// The demo service as the client and scripts/run-demo.sh meet it: pages over loopback HTTP with
// the Host header the engine sends, downloads, and the program's port lines and stopping.
#include "demo_site.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>

#ifndef QUELMARSAAS_DEMO_SERVER_PATH
#error "QUELMARSAAS_DEMO_SERVER_PATH names the built demo server"
#endif

namespace {

using namespace std::chrono_literals;

// Runs the site on a real loopback server and records its events. The test framework builds a new
// fixture for each test, so the one-time delay and the event list start afresh and tests do not
// depend on their order.
class DemoSite : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A zero port would make every later request fail for a reason unrelated to the pages, so
        // setup stops here.
        ASSERT_NE(http.port(), 0);
        demo::SiteOptions options;
        // Appears only in the text of the certificate link; the fixture runs no HTTPS server.
        options.httpsPort = 4443;
        // Above zero so that the delay happens and is logged, yet short enough not to slow the
        // tests.
        options.slowStartMs = 50;
        // Called on the server's worker threads while the test thread reads the list, hence the
        // lock.
        demo::ServeSite(http, options, [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(m_lock);
            m_events.push_back(line);
        });
    }

    // Connects to the loopback address whatever the host, which travels only in the Host header. A
    // test can thus pose as reaching any service host without name lookup.
    httplib::Result get(const std::string& host, const std::string& target)
    {
        httplib::Client client("127.0.0.1", http.port());
        client.set_connection_timeout(5s);
        // Must stay well above the 50 ms for which the first start page is held back.
        client.set_read_timeout(10s);
        return client.Get(target, { { "Host", host } });
    }

    // Returns a copy made under the lock, so a test can search it while the server goes on
    // logging.
    std::vector<std::string> events()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_events;
    }

    e2e::LoopbackServer http;

private:
    std::mutex m_lock;
    std::vector<std::string> m_events;
};

TEST_F(DemoSite, StartPageShowsTheTradeEscapedAndTheHostItWasReachedOn)
{
    // The trade is the operator's text, taken verbatim into the start address.
    const auto result = get("api1.quelmarsaas.example", "/regsaas?fromplat=cef4_win32&trade=%3Cscript%3Ealert(%22x%22)%3C%2Fscript%3E%27&autorefresh=1");
    // The result is empty when no answer came, and reading through it would then be invalid, so
    // this has to stop the test.
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    const std::string& body = result->body;
    // The query was decoded once and then escaped: "%3C" became "<" and then "&lt;", and the
    // closing "%27" became an apostrophe and then "&#39;".
    EXPECT_NE(body.find("<b id=\"trade\">&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;&#39;</b>"), std::string::npos);
    // The page has a script element of its own, so the search includes the injected call and not
    // just the tag.
    EXPECT_EQ(body.find("<script>alert"), std::string::npos);
    EXPECT_NE(body.find("<b id=\"host\">api1.quelmarsaas.example</b>"), std::string::npos);
    // The links a person follows: the bad certificate on its port, the failing primary with the trade kept.
    EXPECT_NE(body.find("href=\"https://static.quelmarsaas.example:4443/\""), std::string::npos);
    // The link is encoded anew from the decoded trade, not copied from the request: the
    // parentheses arrived bare and leave as "%28" and "%29".
    EXPECT_NE(body.find("href=\"http://www.quelmarsaas.example/switch-demo?trade=%3Cscript%3Ealert%28%22x%22%29%3C%2Fscript%3E%27\""),
              std::string::npos);
    EXPECT_NE(body.find("fetch('/loaded?page=start'"), std::string::npos);
}

TEST_F(DemoSite, OnlyTheFirstStartPageIsHeldBackAndTheBeaconIsReported)
{
    ASSERT_TRUE(get("api.quelmarsaas.example", "/regsaas?trade=DEMO-001"));
    ASSERT_TRUE(get("api.quelmarsaas.example", "/regsaas?trade=DEMO-001"));
    const auto beacon = get("api.quelmarsaas.example", "/loaded?page=start");
    ASSERT_TRUE(beacon);
    EXPECT_EQ(beacon->status, 204);
    // No waiting is needed: the site logs before it answers, so once the three answers are in,
    // their events are in the list.
    const std::vector<std::string> lines = events();
    // Two start pages were fetched but only the first may be delayed; 50 is the fixture's setting.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "HOLD /regsaas 50"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "LOADED api.quelmarsaas.example start"), 1);
    // The logged target includes the query, and the held request is logged like the quick one, so
    // the same line appears twice.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "REQUEST GET api.quelmarsaas.example /regsaas?trade=DEMO-001"), 2);
}

TEST_F(DemoSite, SwitchPageTellsWhetherThePrimaryFailed)
{
    // One backup host and the primary, asked for the same path, so only the Host header can cause
    // the difference in wording.
    const struct {
        const char* host;
        const char* says;
    } cases[] = {
        { "www1.quelmarsaas.example", "You arrived on <b>www1.quelmarsaas.example</b> after the primary host failed." },
        { "www.quelmarsaas.example", "You reached the primary host <b>www.quelmarsaas.example</b> directly" },
    };
    for (const auto& c : cases) {
        // Decodes to "A&B", a trade that would fall apart into two parameters if the link back
        // failed to encode it again.
        const auto result = get(c.host, "/switch-demo?trade=A%26B");
        ASSERT_TRUE(result) << c.host;
        EXPECT_EQ(result->status, 200) << c.host;
        EXPECT_NE(result->body.find(c.says), std::string::npos) << c.host;
        // Back to the start address the client itself builds, the trade as one query value.
        EXPECT_NE(result->body.find("href=\"http://api.quelmarsaas.example/regsaas?fromplat=cef4_win32&amp;trade=A%26B&amp;autorefresh=1\""),
                  std::string::npos)
            << c.host;
    }
}

TEST_F(DemoSite, UnknownPathsAnswer404WithAWayBack)
{
    const auto result = get("www.quelmarsaas.example", "/no-such-page");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 404);
    EXPECT_NE(result->body.find("stays on <b>www.quelmarsaas.example</b>"), std::string::npos);
    // No trade was sent, so only the start path is checked; the link must exist even then.
    EXPECT_NE(result->body.find("/regsaas?"), std::string::npos);
}

TEST_F(DemoSite, DownloadsAreAttachments)
{
    const struct {
        const char* path;
        const char* type;
        const char* disposition;
        const char* startsWith;
    } cases[] = {
        { "/files/quelmarsaas-demo.pdf", "application/pdf", "attachment; filename=\"quelmarsaas-demo.pdf\"", "%PDF-1.4\n" },
        { "/files/quelmarsaas-demo.txt", "text/plain; charset=utf-8", "attachment; filename=\"quelmarsaas-demo.txt\"",
          "Quelmarsaas 演示下载" },
    };
    for (const auto& c : cases) {
        const auto result = get("api.quelmarsaas.example", c.path);
        ASSERT_TRUE(result) << c.path;
        EXPECT_EQ(result->status, 200) << c.path;
        EXPECT_EQ(result->get_header_value("Content-Type"), c.type) << c.path;
        EXPECT_EQ(result->get_header_value("Content-Disposition"), c.disposition) << c.path;
        // A reverse search limited to position 0 is a prefix test: it gives 0 on a match and npos
        // otherwise.
        EXPECT_EQ(result->body.rfind(c.startsWith, 0), 0u) << c.path;
    }
}

// A viewer finds objects through the cross-reference table: every offset has to be exact.
TEST(DemoPdf, CrossReferenceOffsetsPointAtTheirObjects)
{
    // Covers each way a character is treated: copied, escaped with a backslash, or replaced
    // because it is not ASCII.
    const std::string pdf = demo::MakePdf({ "plain (with parentheses) and \\ back-slash", "中文 becomes ?" });
    std::smatch match;
    // Reads the file from its end, as a PDF viewer does: the number after "startxref" leads to the
    // table. The pattern also requires the file to stop right after the end marker.
    ASSERT_TRUE(std::regex_search(pdf, match, std::regex("startxref\n(\\d+)\n%%EOF\n$")));
    const std::size_t xref = std::stoul(match[1]);
    ASSERT_EQ(pdf.compare(xref, 5, "xref\n"), 0);
    // Skips the five bytes of "xref" and its newline, leaving the stream at the "0 6" line.
    std::istringstream table(pdf.substr(xref + 5));
    int first = -1;
    int count = 0;
    table >> first >> count;
    ASSERT_EQ(first, 0);
    // Five objects and the free entry 0.
    ASSERT_EQ(count, 6);
    std::string line;
    // Extraction with >> stops before the newline, so this first call only finishes the "0 6"
    // line; the next one reads entry 0.
    std::getline(table, line);
    std::getline(table, line);
    EXPECT_EQ(line, "0000000000 65535 f ");
    // Starts at 1, since entry 0 is free and points at no object.
    for (int object = 1; object < count; ++object) {
        ASSERT_TRUE(std::getline(table, line));
        ASSERT_EQ(line.size(), 19u) << "entries are 20 bytes with the newline";
        // The first ten characters are the offset. They are read as decimal, so leading zeros do
        // no harm: "0000000009" is 9.
        const std::size_t offset = std::stoul(line.substr(0, 10));
        // Compares the object's digits plus the six characters of " 0 obj", so an offset wrong by
        // a single byte fails.
        EXPECT_EQ(pdf.compare(offset, std::to_string(object).size() + 6, std::to_string(object) + " 0 obj"), 0) << object;
    }
    EXPECT_NE(pdf.find("(plain \\(with parentheses\\) and \\\\ back-slash) Tj"), std::string::npos);
    // The two Chinese characters take three UTF-8 bytes each, so six question marks appear.
    EXPECT_NE(pdf.find("(?????? becomes ?) Tj"), std::string::npos);
    ASSERT_TRUE(std::regex_search(pdf, match, std::regex("/Length (\\d+) >>\nstream\n")));
    const std::size_t streamStart = match.position(0) + match.length(0);
    // Jumps the stated length from the first stream byte and must land exactly on the keyword. A
    // length off by one would fail here even though the text looks right.
    EXPECT_EQ(pdf.compare(streamStart + std::stoul(match[1]), 9, "endstream"), 0);
}

TEST(DemoEscaping, HtmlAndQueryText)
{
    // The ampersand is escaped once only: "<" gives "&lt;", not "&amp;lt;". Both kinds of quote
    // are covered, so the text fits an attribute quoted either way.
    EXPECT_EQ(demo::EscapeHtml("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c&#39;");
    EXPECT_EQ(demo::PercentEncode("DEMO-001_a.b~"), "DEMO-001_a.b~");
    EXPECT_EQ(demo::PercentEncode("a b&c=d/é"), "a%20b%26c%3Dd%2F%C3%A9");
}

// The program as scripts/run-demo.sh runs it: port lines first, then it serves until told to stop.
class DemoProgram {
public:
    // Starts the program with its standard output going into a pipe that readUntil reads. If the
    // pipe or the start fails, the pid stays -1, so a test must check pid() before using the
    // object.
    explicit DemoProgram(std::vector<std::string> arguments)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        // The program's path becomes the first argument and is also the file that is started, so
        // it has to be inserted before the pointer array is made.
        arguments.insert(arguments.begin(), QUELMARSAAS_DEMO_SERVER_PATH);
        std::vector<char*> argv = e2e::CStrings(arguments);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // These actions run in the child: the pipe's write end becomes its standard output, and
        // the read end, which only the test uses, is closed.
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        // The parent's write end is closed next. Kept open, it would stop the pipe from ever
        // reporting end of file after the child exits, and readUntil would run to its deadline.
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        m_out = fds[0];
    }
    ~DemoProgram()
    {
        // Stops a program that a failed test left running, then collects it so no zombie remains.
        // Once waitForExit has collected the child, its number may belong to another process and
        // must not be signalled.
        if (m_pid > 0 && !m_exited) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0)
            ::close(m_out);
    }
    pid_t pid() const { return m_pid; }

    // Lines up to and including `last`, or whatever came before the deadline.
    std::vector<std::string> readUntil(const std::string& last, std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::vector<std::string> lines;
        while (std::chrono::steady_clock::now() < deadline) {
            // Lines already buffered are served before the pipe is read. What follows the wanted
            // line stays in the buffer for the next call, so lines that arrived in the same chunk
            // are not lost.
            const auto newline = m_buffer.find('\n');
            if (newline != std::string::npos) {
                lines.push_back(m_buffer.substr(0, newline));
                m_buffer.erase(0, newline + 1);
                if (lines.back() == last)
                    break;
                continue;
            }
            // Waits at most 100 ms at a time, so the deadline is checked again even while the
            // program prints nothing.
            pollfd fd { m_out, POLLIN, 0 };
            if (::poll(&fd, 1, 100) <= 0)
                continue;
            char chunk[512];
            const ssize_t got = ::read(m_out, chunk, sizeof chunk);
            // Zero means the program closed its output, less than zero a read error. An unfinished
            // last line stays in the buffer and is not returned.
            if (got <= 0)
                break;
            m_buffer.append(chunk, static_cast<std::size_t>(got));
        }
        return lines;
    }

    // Polls without blocking, so a program that hangs gives an empty result after the timeout.
    // After success the child has been collected, so calling this again could not find it.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout)
    {
        int status = 0;
        const bool ended = e2e::WaitUntil([&] { return ::waitpid(m_pid, &status, WNOHANG) == m_pid; }, timeout, 20ms);
        if (!ended)
            return std::nullopt;
        m_exited = true;
        // Uses the shell's convention for a death by signal: 128 plus its number, so an unhandled
        // SIGTERM gives 128 + 15 = 143 and cannot pass for a clean 0.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    // Set once the exit status has been collected; it tells the destructor that the pid is no
    // longer ours.
    bool m_exited = false;
    // Bytes read from the pipe but not yet returned as lines, kept between calls.
    std::string m_buffer;
};

// True only when the connection is actively refused, as on a port nobody listens on; a timeout or
// another error does not count.
bool refusesConnections(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    // errno is read straight after the failed connect, before close can change it.
    const bool refused = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno == ECONNREFUSED;
    ::close(fd);
    return refused;
}

TEST(DemoServerProgram, PrintsItsPortsServesAndStopsOnSignalOrDeadline)
{
    DemoProgram program({});
    ASSERT_GT(program.pid(), 0);
    const std::vector<std::string> lines = program.readUntil("READY", 30s);
    ASSERT_FALSE(lines.empty());
    ASSERT_EQ(lines.back(), "READY");
    std::map<std::string, std::string> values;
    for (const std::string& line : lines) {
        const auto equals = line.find('=');
        // Splits at the first "=", so READY, which has none, is left out of the map.
        if (equals != std::string::npos)
            values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    const int httpPort = std::stoi(values["HTTP_PORT"]);
    const int httpsPort = std::stoi(values["HTTPS_PORT"]);
    const int closedPort = std::stoi(values["CLOSED_PORT"]);
    EXPECT_EQ(values["SERVICE_HOSTS"].rfind("api.quelmarsaas.example,api1.quelmarsaas.example,", 0), 0u);

    httplib::Client http("127.0.0.1", httpPort);
    const auto start = http.Get("/regsaas?trade=DEMO-001", { { "Host", "api.quelmarsaas.example" } });
    ASSERT_TRUE(start);
    EXPECT_NE(start->body.find("<b id=\"trade\">DEMO-001</b>"), std::string::npos);
    // Reading continues after READY, on the same pipe, and skips other output until the request's
    // own line appears. This shows that events reach standard output while the program is serving.
    EXPECT_EQ(program.readUntil("REQUEST GET api.quelmarsaas.example /regsaas?trade=DEMO-001", 10s).back(),
              "REQUEST GET api.quelmarsaas.example /regsaas?trade=DEMO-001");

    httplib::SSLClient https("127.0.0.1", httpsPort);
    // The certificate is self-signed, so with verification on the request would fail. The test
    // plays the client that accepts it and must therefore get the page saying so.
    https.enable_server_certificate_verification(false);
    const auto secure = https.Get("/");
    ASSERT_TRUE(secure);
    EXPECT_NE(secure->body.find("The certificate was accepted?"), std::string::npos);

    EXPECT_TRUE(refusesConnections(closedPort));

    ASSERT_EQ(::kill(program.pid(), SIGTERM), 0);
    // An empty result does not equal 0, so a timeout fails as well as a wrong code. Zero also
    // shows that the program handled SIGTERM and ended by itself.
    EXPECT_EQ(program.waitForExit(10s), 0);

    // No signal is sent to this one: it has to end by its own time limit.
    DemoProgram bounded({ "--seconds", "1" });
    // The four named values read above and READY make five lines, so an extra or missing line
    // ahead of READY fails.
    ASSERT_EQ(bounded.readUntil("READY", 30s).size(), 5u);
    EXPECT_EQ(bounded.waitForExit(20s), 0);
}

} // namespace
