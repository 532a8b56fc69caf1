// The client hardened as a browser, on the real engine: switches and variables that would undo its
// rules are dropped wherever they come from (no DevTools port listens, a self-signed page stays
// refused), the opener gets the environment the client was started with, and download names are
// plain, visible and short enough for the engine's temporary name.
#include "downloader_page.h"
#include "e2e_harness.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <arpa/inet.h>
#include <signal.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Runs the client against loopback servers and judges it from outside: by open ports, recorded
// requests, its log, /proc, X windows and the names of saved files. Pages, handlers and
// clientEnvironment entries are set up before startClient, because the tests vary what the client
// is given at launch. The dropped-settings cases share one fixture, which starts the client with a
// case's values and leaves a pop-up on a self-signed site, while one test body checks every case.
// The remaining tests drive the window platform, the opener and a queue of downloads the same way,
// waiting for a request, window or file before they assert.
bool SomethingListensOn(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return connected;
}

// The base64 SHA-256 of the certificate's public key, as --ignore-certificate-errors-spki-list takes it.
std::string SpkiHash(const std::string& certFile)
{
    FILE* file = std::fopen(certFile.c_str(), "rb");
    if (!file)
        return std::string();
    X509* certificate = PEM_read_X509(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    if (!certificate)
        return std::string();
    // With a null pointer to start from, i2d_X509_PUBKEY allocates the buffer itself, so it has to
    // be released with OPENSSL_free.
    unsigned char* der = nullptr;
    const int length = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(certificate), &der);
    // The public key taken from the certificate is still owned by it, so the certificate can be
    // freed only once the key has been encoded.
    X509_free(certificate);
    if (length <= 0)
        return std::string();
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(der, static_cast<size_t>(length), digest);
    OPENSSL_free(der);
    // Base64 turns the 32 digest bytes into 44 characters, and EVP_EncodeBlock adds a terminating
    // NUL, so 64 bytes are enough and the result reads as a C string.
    unsigned char encoded[64] = {};
    EVP_EncodeBlock(encoded, digest, SHA256_DIGEST_LENGTH);
    return reinterpret_cast<const char*>(encoded);
}

// ^Dropped switches and variables

// Where a dropped setting comes from: the command line (with "{port}" and "{spki}" filled in) or
// the environment.
struct DroppedCase {
    const char* name;
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment;
    const char* reported; // what stderr names
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages
// instead of a dump of the struct's bytes.
void PrintTo(const DroppedCase& c, std::ostream* out)
{
    *out << c.name;
}

std::string Filled(std::string text, int port, const std::string& spki, const std::string& keys)
{
    for (const auto& [key, value] : { std::pair<std::string, std::string> { "{port}", std::to_string(port) },
                                      std::pair<std::string, std::string> { "{spki}", spki },
                                      std::pair<std::string, std::string> { "{keys}", keys } }) {
        for (auto at = text.find(key); at != std::string::npos; at = text.find(key))
            text.replace(at, key.size(), value);
    }
    return text;
}

// The servers and the certificate are members, so they outlive startWithCase and the test body can
// still ask the secure server what it received.
class DroppedSettings : public ClientTest, public ::testing::WithParamInterface<DroppedCase> {
protected:
    // Starts the client with the case's settings; the start page opens a self-signed https page
    // in a pop-up, waits until it has its (error) page, and reports.
    void startWithCase(int port)
    {
        certificate = MakeCertificate(temp->path(), kSelfSignedHost, { kSelfSignedHost });
        ASSERT_FALSE(certificate.certFile.empty());
        secure = std::make_unique<LoopbackServer>(LoopbackServer::Https(certificate));
        ASSERT_NE(secure->port(), 0);
        // Answers whatever path is asked for, so a page that got past the certificate check would
        // load normally and leave a request behind.
        secure->setFallback([](const httplib::Request&, httplib::Response& response) {
            response.set_content("<html><head><title>Secure</title></head><body>secure</body></html>", "text/html");
        });
        // The new pop-up starts as a blank page the opener may read. Once another document
        // replaces it, be it the error page or the real one, reading w.document throws and the
        // script fetches /settled. That request therefore tells only that the navigation is over;
        // whether the page was refused is read from the secure server's requests.
        api->page(kStartPath, std::string("<html><head><title>Start</title></head><body><script>"
                                          "const w = window.open('https://")
                                  + kSelfSignedHost + "/secure');"
                                  "const t = setInterval(() => { try { w.document; } catch (e) {"
                                  "  clearInterval(t); fetch('/settled'); } }, 50);"
                                  "</script></body></html>");
        HostRules rules = ServiceHostRules(api->port());
        rules.map(kSelfSignedHost, secure->port());
        const std::string spki = SpkiHash(certificate.certFile);
        ASSERT_FALSE(spki.empty());
        std::vector<std::string> arguments;
        // Only the path is chosen here and no file is created, so if the file exists later,
        // something wrote a key log to it.
        keysFile = temp->path() + "/tls-keys.txt";
        for (const std::string& argument : GetParam().arguments)
            arguments.push_back(Filled(argument, port, spki, keysFile));
        for (const auto& [name, value] : GetParam().environment)
            clientEnvironment.emplace_back(name, Filled(value, port, spki, keysFile));
        // A failed ASSERT leaves only this helper, not the test, which is why the caller wraps the
        // call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(startClient(arguments, &rules));
    }

    static constexpr const char* kSelfSignedHost = "self-signed.example";
    CertificateFiles certificate;
    std::unique_ptr<LoopbackServer> secure;
    std::string keysFile; // where a TLS key log would go
};

TEST_P(DroppedSettings, OpenNoPortAndLetNoBadCertificateThrough)
{
    // Chosen before the client starts and passed into the case's settings, so a listener found on
    // it later points to the setting having taken effect.
    const int port = UnusedLoopbackPort();
    ASSERT_NO_FATAL_FAILURE(startWithCase(port));
    // The DevTools server would be listening before the first page asks for anything.
    ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/settled"; }, 60s)) << clientLog();
    EXPECT_FALSE(SomethingListensOn(port));
    // A refused certificate ends the connection before any HTTP request is sent, so one recorded
    // request is enough to show that the page was let through.
    EXPECT_TRUE(secure->requests().empty()) << "the self-signed page was loaded";
    // The TLS handshake with the refused page happened: no secret of it is written down.
    EXPECT_FALSE(PathExists(keysFile));
    const std::string log = clientLog();
    EXPECT_NE(log.find("are not used:"), std::string::npos) << log;
    // The log has to name the particular setting, not just say that something was dropped.
    EXPECT_NE(log.find(GetParam().reported), std::string::npos) << log;
}

// Each row gives one setting in one spelling and place. The reported text stops at "=" where the
// value changes from run to run. The two-word row ends in a space instead, because there the value
// is a separate argument. Names become part of the test names, so they must be unique and hold
// only letters and digits.
const DroppedCase kDroppedCases[] = {
    { "PortOnTheCommandLine", { "--remote-debugging-port={port}" }, {}, "--remote-debugging-port=" },
    { "PortAfterTheEngineMarker", { "--webEngineArgs", "--remote-debugging-port={port}" }, {},
      "--remote-debugging-port=" },
    { "PortWithOneDash", { "-remote-debugging-port={port}" }, {}, "-remote-debugging-port=" },
    { "QtsDebuggingVariable", {}, { { "QTWEBENGINE_REMOTE_DEBUGGING", "{port}" } }, "QTWEBENGINE_REMOTE_DEBUGGING" },
    { "QtsDebuggingVariableWithAnAddress", {}, { { "QTWEBENGINE_REMOTE_DEBUGGING", "127.0.0.1:{port}" } },
      "QTWEBENGINE_REMOTE_DEBUGGING" },
    { "PortInTheEnginesFlagsVariable", {}, { { "QTWEBENGINE_CHROMIUM_FLAGS", "--remote-debugging-port={port}" } },
      "QTWEBENGINE_CHROMIUM_FLAGS" },
    { "CertificateErrorsIgnored", { "--ignore-certificate-errors" }, {}, "--ignore-certificate-errors" },
    { "CertificateErrorsIgnoredAfterTheEngineMarker", { "--webEngineArgs", "--ignore-certificate-errors" }, {},
      "--ignore-certificate-errors" },
    { "CertificateKeyListed", { "--ignore-certificate-errors-spki-list={spki}" }, {},
      "--ignore-certificate-errors-spki-list=" },
    { "CertificateErrorsIgnoredInTheEnginesFlagsVariable", {},
      { { "QTWEBENGINE_CHROMIUM_FLAGS", "--ignore-certificate-errors" } }, "QTWEBENGINE_CHROMIUM_FLAGS" },
    { "TlsSecretsToAFile", { "--ssl-key-log-file={keys}" }, {}, "--ssl-key-log-file=" },
    { "TlsSecretsToAFileAsTwoWords", { "--SSL-Key-Log-File", "{keys}" }, {}, "--SSL-Key-Log-File " },
    { "TlsSecretsByTheVariable", {}, { { "SSLKEYLOGFILE", "{keys}" } }, "SSLKEYLOGFILE=" },
    { "LogsWithAddresses", { "--enable-logging=stderr", "--v=1" }, {}, "--enable-logging=stderr --v=1" },
};

INSTANTIATE_TEST_SUITE_P(Hardening, DroppedSettings, ::testing::ValuesIn(kDroppedCases),
                         [](const ::testing::TestParamInfo<DroppedCase>& info) { return std::string(info.param.name); });

// ^The window system

TEST_F(ClientTest, TheWindowsAreServedOnlyByX11OrWaylandWhateverTheUserAsks)
{
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::vector<std::pair<std::string, std::string>> environment;
        const char* reported;
    };
    // Both cases ask for the same port, which is free at the start; the first client is ended
    // before the second one starts.
    const int port = UnusedLoopbackPort();
    const std::string vnc = "vnc:port=" + std::to_string(port);
    const Case cases[] = {
        { "-platform", { "-platform", vnc }, {}, "-platform vnc:port=" },
        { "QT_QPA_PLATFORM", {}, { { "QT_QPA_PLATFORM", vnc } }, "QT_QPA_PLATFORM=vnc:port=" },
    };
    api->page(kStartPath, "<html><head><title>Platform</title></head><body>start</body></html>");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Remembers how long the list was, so that this case's variables can be cut off again
        // after the start and do not reach the next case.
        const size_t kept = clientEnvironment.size();
        clientEnvironment.insert(clientEnvironment.end(), c.environment.begin(), c.environment.end());
        ASSERT_TRUE(startClient(c.arguments));
        clientEnvironment.resize(kept);
        // The window is on the X server of the test, and nothing serves it on the port.
        EXPECT_FALSE(display->waitForWindow("^Platform$", 60s).empty()) << clientLog();
        EXPECT_FALSE(SomethingListensOn(port));
        const std::string log = clientLog();
        EXPECT_NE(log.find(c.reported), std::string::npos) << log;
        // Both cases use the same window title, so a client left running could satisfy the next
        // case's wait for its window.
        client.terminate();
    }
}

// ^What the opener inherits

TEST_F(ClientTest, TheOpenedProgramStartsCleanAndTheEngineEndsWithTheClientWhateverItDoes)
{
    // The opener writes down its environment and its process, then becomes a program that
    // stays, as a document viewer does.
    const std::string record = opener->folder() + "/xdg-open";
    // The script writes the environment first, then the process number, then the call, so a
    // recorded call means the other two files are complete. Because exec replaces the shell
    // without changing its process number, the number written from $$ is also that of the sleep.
    ASSERT_TRUE(WriteFile(record,
                          "#!/bin/sh\nenv > '" + record + ".env'\n"
                          "echo $$ > '" + record + ".pid'\n"
                          "printf '%s\\n' \"$*\" >> '" + record + ".calls'\n"
                          "exec sleep 120\n", 0755));
    // The first variable stands for the user's own settings and must reach the opener; the next
    // two belong to the launch of the client and must not.
    clientEnvironment.emplace_back("QUELMARSAAS_E2E_MARKER", "the user's own");
    clientEnvironment.emplace_back("DESKTOP_STARTUP_ID", "launcher_TIME123");
    clientEnvironment.emplace_back("XDG_ACTIVATION_TOKEN", "token-of-the-launch");
    DownloadQueue queue(*api, kStartPath);
    api->handle("/report", [](const httplib::Request&, httplib::Response& response) {
        response.set_header("Content-Disposition", "attachment; filename=\"report.pdf\"");
        response.set_content("%PDF-1.4\n%%EOF\n", "application/pdf");
    });
    ASSERT_TRUE(startClient());
    ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/next"; }, 60s)) << clientLog();
    queue.download({ "/report" });
    ASSERT_TRUE(WaitUntil([&] { return !opener->calls().empty() && !ReadFile(record + ".pid").empty(); }, 60s))
        << clientLog();
    const pid_t program = static_cast<pid_t>(std::stol(ReadFile(record + ".pid")));
    // Its destructor also runs when an ASSERT returns early, so the sleeping program does not
    // outlive a failed test.
    struct Reap {
        pid_t pid;
        ~Reap() { ::kill(pid, SIGKILL); }
    } reap { program };

    std::map<std::string, std::string> environment;
    std::istringstream lines(ReadFile(record + ".env"));
    for (std::string line; std::getline(lines, line);) {
        // Splits at the first "=" only, since a value may contain more of them: "A=b=c" gives the
        // name "A" and the value "b=c". Lines without one are skipped.
        const auto equals = line.find('=');
        if (equals != std::string::npos)
            environment[line.substr(0, equals)] = line.substr(equals + 1);
    }
    ASSERT_FALSE(environment.empty());
    EXPECT_EQ(environment["QUELMARSAAS_E2E_MARKER"], "the user's own");
    EXPECT_EQ(environment["XDG_DATA_HOME"], home + "/.local/share");
    EXPECT_EQ(environment["HOME"], home);
    // Uses count rather than the brackets above, because indexing a map inserts a missing name and
    // could not tell an absent variable from an empty one.
    EXPECT_EQ(environment.count("DESKTOP_STARTUP_ID"), 0u) << "the launch token was the client's";
    EXPECT_EQ(environment.count("XDG_ACTIVATION_TOKEN"), 0u);
    for (const auto& [name, value] : environment) {
        SCOPED_TRACE(name + "=" + value);
        // rfind with position 0 can match only at the start, so this rejects every name that
        // begins with the prefix.
        EXPECT_NE(name.rfind("QTWEBENGINE", 0), 0u);
        EXPECT_NE(name, "QUELMARSAAS_ENGINE_HELPER");
        EXPECT_NE(name, "MESA_SHADER_CACHE_DIR");
        EXPECT_NE(name, "QT_XCB_GL_INTEGRATION");
    }
    // The program it became holds nothing of the client's but the standard three (the shell may
    // have passed on the script it read).
    const std::string process = "/proc/" + std::to_string(program);
    // The process number is written before exec, so the process may still be the shell. Its
    // descriptors are looked at only after the kernel reports the new program's name, which /proc
    // ends with a newline.
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(process + "/comm") == "sleep\n"; }, 10s));
    int listed = 0;
    std::error_code error;
    // With an error_code a directory that cannot be opened gives an empty loop instead of an
    // exception; the count of at least three afterwards keeps that from passing unnoticed.
    for (const auto& entry : fs::directory_iterator(process + "/fd", error)) {
        ++listed;
        const std::string target = fs::read_symlink(entry.path(), error).string();
        if (std::stoi(entry.path().filename().string()) > 2) {
            // Links under /proc show resolved paths, so the script's path is resolved too before
            // the two are compared.
            EXPECT_EQ(target, fs::weakly_canonical(record).string()) << "held: " << entry.path().filename() << " -> " << target;
        }
    }
    EXPECT_GE(listed, 3);
    // A session of its own, as the program it became still has.
    std::istringstream stat(ReadFile("/proc/" + std::to_string(program) + "/stat"));
    std::string field;
    std::vector<std::string> fields;
    while (stat >> field)
        fields.push_back(field);
    ASSERT_GT(fields.size(), 5u);
    // Counting from 0, the fields are process, name, state, parent, process group and session.
    // Splitting at spaces works because the name, "(sleep)", contains none. A session's number is
    // that of the process that started it, so equality means the program leads its own session.
    EXPECT_EQ(fields[5], std::to_string(program)) << "session";

    // The client leaves; its engine goes at once, the program stays.
    ASSERT_EQ(quitClient("^Downloads$"), 0) << clientLog();
    EXPECT_TRUE(WaitUntil([] { return LiveEngineProcesses().empty(); }, 2s))
        << LiveEngineProcesses().size() << " engine processes left, first: " << LiveEngineProcesses().front().commandLine;
    // Signal 0 delivers nothing and only checks that the process exists.
    EXPECT_EQ(::kill(program, 0), 0) << "the opened program went with the client";
}

// ^Download names

TEST_F(ClientTest, DownloadNamesArePlainVisibleAndFitWithTheEnginesTemporaryName)
{
    // 82 Chinese characters and ".xlsx": 251 bytes, 260 with ".download".
    std::string longName;
    for (int i = 0; i < 82; ++i)
        longName += "报";
    std::string encoded;
    // Reading the bytes as unsigned keeps those above 7F at two hex digits; a negative char would
    // be widened and overflow the four-byte buffer's room. "报" becomes "%E6%8A%A5".
    for (unsigned char c : longName) {
        char hex[4];
        std::snprintf(hex, sizeof(hex), "%%%02X", c);
        encoded += hex;
    }
    // %E2%80%AE is the right-to-left override, which makes "fdp.exe" display as "exe.pdf";
    // %E2%80%8B is a zero-width space, hiding a break inside "sh". Every content is different
    // because the saved files are told apart by it.
    const std::map<std::string, std::pair<std::string, std::string>> served {
        // path: disposition, content
        { "/long", { "attachment; filename*=UTF-8''" + encoded + ".xlsx", "long\n" } },
        { "/bidi", { "attachment; filename*=UTF-8''invoice%E2%80%AEfdp.exe", "bidi\n" } },
        { "/zero-width", { "attachment; filename*=UTF-8''rep.s%E2%80%8Bh", "zero width\n" } },
        { "/dot", { "attachment; filename=\".\"", "dot\n" } },
        { "/dotdot", { "attachment; filename=\"..\"", "dot dot\n" } },
    };
    DownloadQueue queue(*api, kStartPath);
    for (const auto& [path, answer] : served) {
        const auto [disposition, content] = answer;
        // The handler runs after this loop has moved on, so it keeps its own copies. The named
        // captures are needed because C++17 does not let a lambda capture structured bindings
        // directly.
        api->handle(path, [disposition = disposition, content = content](const httplib::Request&, httplib::Response& response) {
            response.set_header("Content-Disposition", disposition);
            response.set_content(content, "application/octet-stream");
        });
    }
    ASSERT_TRUE(startClient());
    ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/next"; }, 60s)) << clientLog();
    const std::string folder = fs::weakly_canonical(*install / "download").string();
    // Maps content to name, so the result does not depend on the order in which the directory is
    // listed. A file that is still incomplete appears under other content, or under a temporary
    // name.
    const auto saved = [&] {
        std::map<std::string, std::string> names; // content: name
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error))
            names[ReadFile(entry.path().string())] = entry.path().filename().string();
        return names;
    };
    // One at a time: "." and ".." both become DownloadedFile, and the order says which is numbered.
    for (const char* path : { "/long", "/bidi", "/zero-width", "/dot", "/dotdot" }) {
        // Counting before the request makes the wait depend on a new entry, not on files from
        // earlier rounds.
        const size_t before = saved().size();
        queue.download({ path });
        ASSERT_TRUE(WaitUntil([&] { return saved().size() > before; }, 30s)) << path << "\n" << clientLog();
    }
    // The long name keeps 80 characters of 3 bytes: 240 and 5 for ".xlsx" make 245, or 254 with
    // ".download", within the usual limit of 255 bytes for a file name. An 81st character would
    // make it 257. The invisible characters are removed and the rest of the name stays as it was.
    const std::map<std::string, std::string> expected {
        { "long\n", longName.substr(0, 80 * 3) + ".xlsx" },
        { "bidi\n", "invoicefdp.exe" },
        { "zero width\n", "rep.sh" },
        { "dot\n", "DownloadedFile" },
        { "dot dot\n", "DownloadedFile (1)" },
    };
    // A new entry may appear before its download has finished, so the whole map is waited for; the
    // comparison that follows prints both maps if they differ.
    EXPECT_TRUE(WaitUntil([&] { return saved() == expected; }, 30s)) << clientLog();
    EXPECT_EQ(saved(), expected);
    // Nothing landed in the engine's own default folder either.
    EXPECT_FALSE(PathExists(home + "/Downloads"));
}

} // namespace
} // namespace e2e
