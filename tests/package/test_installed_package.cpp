// The Debian package as an administrator installs it and a user runs it: lintian finds no error,
// the files are where a Debian system expects them, and the unpacked client, run by an
// unprivileged user, keeps that user's profile, cache and downloads in the user's own folders,
// writes nothing in its installation, and hands a second start over to the running client.
#include "profile_support.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#ifndef QUELMARSAAS_DEB_PATH
#error "QUELMARSAAS_DEB_PATH names the package the build makes"
#endif

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDeb = QUELMARSAAS_DEB_PATH;

// Every path below the folder with its mode, size and modification time: a write anywhere shows.
std::string TreeSnapshot(const std::string& folder)
{
    std::ostringstream snapshot;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
        struct stat info;
        if (::lstat(entry.path().c_str(), &info) != 0)
            continue;
        snapshot << entry.path().string() << ' ' << info.st_mode << ' ' << info.st_size << ' '
                 << info.st_mtim.tv_sec << '.' << info.st_mtim.tv_nsec << '\n';
    }
    return snapshot.str();
}

// The value of a key in the desktop entry's main group; empty when absent.
std::string DesktopValue(const std::string& entry, const std::string& key)
{
    std::istringstream lines(entry);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    }
    return std::string();
}

bool Unpack(const std::string& root)
{
    return RunProgram({ "dpkg-deb", "-x", kDeb, root }, {}, 60s).exitCode == 0;
}

TEST(Package, IsLintianCleanAndInstallsWhereADebianSystemExpects)
{
    ASSERT_TRUE(PathExists(kDeb)) << "the package_build test makes it";
    // Every tag shown, down to the pedantic ones: the build hardening tags are informational.
    const ProgramResult lint = RunProgram({ "lintian", "--fail-on", "error", "--display-info", "--pedantic", kDeb }, {}, 180s);
    EXPECT_EQ(lint.exitCode, 0) << lint.output;
    EXPECT_EQ(lint.output.find("hardening-"), std::string::npos) << lint.output;

    TempDir temp;
    const std::string root = temp / "root";
    ASSERT_TRUE(Unpack(root));
    struct Entry {
        std::string path;
        char kind; // 'x' executable file, 'f' file, 'l' link
        std::string target;
    };
    std::vector<Entry> entries {
        { "opt/quelmarsaas/quelmarsaas", 'x', "" },
        // The client's code, and the engine module it loads once its window shows.
        { "opt/quelmarsaas/lib/libquelmarsaas_client.so", 'f', "" },
        { "opt/quelmarsaas/lib/libquelmarsaas_engine.so", 'f', "" },
        // The administrator's file is a conffile in /etc/opt, found beside the executable.
        { "opt/quelmarsaas/config.ini", 'l', "/etc/opt/quelmarsaas/config.ini" },
        // The client keeps no profile in here, whoever may write the folder.
        { "opt/quelmarsaas/installed-by-package", 'f', "" },
        { "etc/opt/quelmarsaas/config.ini", 'f', "" },
        { "usr/bin/quelmarsaas", 'l', "/opt/quelmarsaas/quelmarsaas" },
        { "usr/share/applications/quelmarsaas.desktop", 'f', "" },
        { "usr/share/metainfo/quelmarsaas.metainfo.xml", 'f', "" },
        { "usr/share/icons/hicolor/scalable/apps/quelmarsaas.svg", 'f', "" },
        { "usr/share/man/man1/quelmarsaas.1.gz", 'f', "" },
        { "usr/share/doc/quelmarsaas/copyright", 'f', "" },
        { "usr/share/doc/quelmarsaas/examples/config.ini.example", 'f', "" },
    };
    for (int size : { 16, 22, 24, 32, 48, 64, 128, 256, 512 }) {
        const std::string dimension = std::to_string(size) + "x" + std::to_string(size);
        entries.push_back({ "usr/share/icons/hicolor/" + dimension + "/apps/quelmarsaas.png", 'f', "" });
    }
    for (const Entry& entry : entries) {
        SCOPED_TRACE(entry.path);
        const fs::path path = fs::path(root) / entry.path;
        const fs::file_status status = fs::symlink_status(path);
        if (entry.kind == 'l') {
            ASSERT_TRUE(fs::is_symlink(status));
            EXPECT_EQ(fs::read_symlink(path).string(), entry.target);
        } else {
            ASSERT_TRUE(fs::is_regular_file(status));
            EXPECT_EQ((status.permissions() & fs::perms::owner_exec) != fs::perms::none, entry.kind == 'x');
        }
    }

    const std::string desktop = ReadFile(root + "/usr/share/applications/quelmarsaas.desktop");
    const ProgramResult valid = RunProgram({ "desktop-file-validate", root + "/usr/share/applications/quelmarsaas.desktop" });
    // SingleMainWindow came with version 1.5 of the entry's format; validators older than that
    // (Debian 12's) name it as unknown, and nothing else may be found.
    std::string complaints;
    std::istringstream validatorLines(valid.output);
    for (std::string line; std::getline(validatorLines, line);) {
        if (line.find("\"SingleMainWindow\"") == std::string::npos)
            complaints += line + "\n";
    }
    EXPECT_EQ(complaints, "");
    EXPECT_EQ(DesktopValue(desktop, "SingleMainWindow"), "true");
    EXPECT_EQ(DesktopValue(desktop, "Name"), "Quelmarsaas");
    EXPECT_EQ(DesktopValue(desktop, "Name[zh_CN]"), "Quelmarsaas云系统");
    EXPECT_EQ(DesktopValue(desktop, "Exec"), "quelmarsaas");
    EXPECT_EQ(DesktopValue(desktop, "Icon"), "quelmarsaas");
    EXPECT_FALSE(DesktopValue(desktop, "Categories").empty());
    EXPECT_EQ(DesktopValue(desktop, "StartupWMClass"), "quelmarsaas");

    TempDir control;
    ASSERT_EQ(RunProgram({ "dpkg-deb", "-e", kDeb, control / "DEBIAN" }).exitCode, 0);
    EXPECT_EQ(Trimmed(ReadFile(control / "DEBIAN/conffiles")), "/etc/opt/quelmarsaas/config.ini");
    const std::string depends = Trimmed(RunProgram({ "dpkg-deb", "-f", kDeb, "Depends" }).output);
    for (const char* needed : { "libqt6webenginecore6-bin", "libqt6webenginewidgets6", "xdg-utils",
                                "fonts-wqy-microhei | fonts-noto-cjk", "libcups2" })
        EXPECT_NE(depends.find(needed), std::string::npos) << needed << " in " << depends;
    // Each package named once: the package's own list and the linked libraries' do not repeat
    // each other. Only the engine's core comes twice, as the two ends of the version range.
    std::map<std::string, std::vector<std::string>> relationsByName;
    for (std::size_t start = 0; start < depends.size();) {
        const std::size_t comma = std::min(depends.find(',', start), depends.size());
        std::string relation = Trimmed(depends.substr(start, comma - start));
        relation.erase(0, relation.find_first_not_of(' '));
        relationsByName[relation.substr(0, relation.find(' '))].push_back(relation);
        start = comma + 1;
    }
    for (const auto& [name, relations] : relationsByName) {
        if (name == "libqt6webenginecore6") {
            ASSERT_EQ(relations.size(), 2u) << depends;
            EXPECT_NE(relations[0].find("(>= "), std::string::npos) << depends;
            EXPECT_NE(relations[1].find("(<< "), std::string::npos) << depends;
        } else {
            EXPECT_EQ(relations.size(), 1u) << name << " in " << depends;
        }
    }

    // The AppStream metainfo: a reverse-DNS id, and nothing for even the pedantic check to say.
    const std::string metainfo = root + "/usr/share/metainfo/quelmarsaas.metainfo.xml";
    EXPECT_NE(ReadFile(metainfo).find("<id>com.quelmarsaas.client</id>"), std::string::npos);
    const ProgramResult appstream = RunProgram({ "appstreamcli", "validate", "--pedantic", "--no-net", metainfo }, {}, 60s);
    EXPECT_EQ(appstream.exitCode, 0) << appstream.output;
    EXPECT_EQ(Trimmed(appstream.output), "✔ Validation was successful.") << appstream.output;
}

// The package unpacked into a temporary root with the administrator's config.ini, run by an
// unprivileged user with a home of its own (nobody when the test runs as root; else the test's
// user with the installation made read-only, as it is for everyone but root).
class InstalledClient : public ClientTest {
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        page = std::make_unique<DownloadingStartPage>(*api);
        ASSERT_TRUE(PathExists(kDeb)) << "the package_build test makes it";
        ::chmod(temp->path().c_str(), 0755);
        root = temp->path() + "/root";
        ASSERT_TRUE(Unpack(root));
        // The package's link names /etc of the machine; here it names the unpacked one.
        ASSERT_TRUE(WriteFile(root + "/etc/opt/quelmarsaas/config.ini", std::string("[setting]\ntrade=") + kTrade + "\n"));
        fs::remove(root + "/opt/quelmarsaas/config.ini");
        fs::create_symlink(root + "/etc/opt/quelmarsaas/config.ini", root + "/opt/quelmarsaas/config.ini");

        asRoot = ::geteuid() == 0;
        if (asRoot) {
            const passwd* nobody = ::getpwnam("nobody");
            ASSERT_NE(nobody, nullptr);
            uid = nobody->pw_uid;
            gid = nobody->pw_gid;
        } else {
            uid = ::getuid();
            gid = ::getgid();
            ::chmod((root + "/opt/quelmarsaas").c_str(), 0555);
        }
        userHome = temp->makeDir("user", 0700);
        for (const char* sub : { "", "/.config", "/.cache", "/.local", "/.local/share", "/runtime" }) {
            fs::create_directories(userHome + sub);
            ASSERT_EQ(::chown((userHome + sub).c_str(), uid, gid), 0);
        }
        // The opener stub records its calls beside itself.
        ::chmod(opener->folder().c_str(), 0777);
        installedBefore = TreeSnapshot(root);
    }

    void TearDown() override
    {
        client.terminate();
        if (!asRoot)
            ::chmod((root + "/opt/quelmarsaas").c_str(), 0755); // so the folder can be removed
        ClientTest::TearDown();
    }

    ClientProcess::Options userOptions() const
    {
        ClientProcess::Options options = clientOptions();
        const std::string executable = root + "/opt/quelmarsaas/quelmarsaas";
        options.home = userHome;
        options.workingDirectory = userHome;
        options.executable = executable;
        if (asRoot)
            options.user = testbus::UserIds { uid, gid };
        return options;
    }

    bool waitForStartRequest()
    {
        return api->waitForRequest([](const RecordedRequest& r) { return r.path == kStartPath; }, 60s);
    }

    std::unique_ptr<DownloadingStartPage> page;
    std::string root;
    std::string userHome;
    std::string installedBefore;
    bool asRoot = false;
    uid_t uid = 0;
    gid_t gid = 0;
};

TEST_F(InstalledClient, RunsForAnUnprivilegedUserInThatUsersOwnFolders)
{
    ASSERT_TRUE(display->startWindowManager());

    // First run: the page loads with the administrator's trade code and sets a cookie; a download
    // lands in the user's download folder and is opened.
    ASSERT_TRUE(client.start(userOptions()));
    ASSERT_TRUE(waitForStartRequest()) << clientLog();
    EXPECT_EQ(api->requestsFor(kStartPath).front().query, kStartQuery);
    const std::string window = display->waitForWindow("^Profile$", 60s);
    ASSERT_FALSE(window.empty()) << clientLog();
    // Docks match the window to the desktop entry by its class.
    EXPECT_EQ(WindowClass(*display, window), "WM_CLASS(STRING) = \"quelmarsaas\", \"quelmarsaas\"");
    page->download("/report.pdf");
    const std::string saved = userHome + "/Downloads/Quelmarsaas/report.pdf";
    EXPECT_TRUE(WaitUntil([&] { return PathExists(saved); }, 60s)) << clientLog();
    EXPECT_TRUE(WaitForOpened(*opener, saved));
    struct stat savedInfo {};
    EXPECT_EQ(::stat(saved.c_str(), &savedInfo), 0);
    EXPECT_EQ(savedInfo.st_uid, uid) << "the client runs as the user";
    EXPECT_TRUE(PathExists(userHome + "/.local/share/quelmarsaas"));
    EXPECT_TRUE(PathExists(userHome + "/.cache/quelmarsaas"));

    // A second start of the same installation by the same user hands over and ends.
    ExpectHandOver(*display, *api, window, userOptions());

    // Second run, after the user left: the cookie of the first is sent.
    ASSERT_EQ(quitClient("^Profile$"), 0) << clientLog();
    api->clearRequests();
    ASSERT_TRUE(client.start(userOptions()));
    ASSERT_TRUE(waitForStartRequest()) << clientLog();
    EXPECT_NE(api->requestsFor(kStartPath).front().header("Cookie").find(DownloadingStartPage::kCookie), std::string::npos);

    // A client killed outright does not block the next start.
    ASSERT_FALSE(display->waitForWindow("^Profile$", 60s).empty()) << clientLog();
    ExpectStartAfterKill(client, *api, *display, userOptions(), "^Profile$");
    client.terminate();

    // Nothing written in the installation, and in the user's home nothing outside the client's
    // own folders (and the folders the harness made).
    EXPECT_EQ(TreeSnapshot(root), installedBefore);
    const std::vector<std::string> madeByHarness { ".config", ".cache", ".local", ".local/share", "runtime" };
    const std::vector<std::string> clientsOwn { ".local/share/quelmarsaas", ".cache/quelmarsaas",
                                                "Downloads/Quelmarsaas", "runtime/" };
    for (const auto& entry : fs::recursive_directory_iterator(userHome)) {
        const std::string path = fs::relative(entry.path(), userHome).string();
        const bool allowed = std::find(madeByHarness.begin(), madeByHarness.end(), path) != madeByHarness.end()
            || path == "Downloads"
            || std::any_of(clientsOwn.begin(), clientsOwn.end(),
                           [&](const std::string& own) { return path.rfind(own, 0) == 0; });
        EXPECT_TRUE(allowed) << path;
    }
}

TEST_F(InstalledClient, TheInstallationsOwnerTooGetsFoldersOfTheirOwn)
{
    // Root, or an administrator who owns the folder, may write it: the profile still goes home.
    ::chmod((root + "/opt/quelmarsaas").c_str(), 0755);
    ClientProcess::Options options = clientOptions();
    options.executable = root + "/opt/quelmarsaas/quelmarsaas";
    options.home = temp->makeDir("owner", 0700);
    options.workingDirectory = options.home;
    installedBefore = TreeSnapshot(root);
    ASSERT_TRUE(client.start(options));
    ASSERT_TRUE(waitForStartRequest()) << clientLog();
    ASSERT_FALSE(display->waitForWindow("^Profile$", 60s).empty()) << clientLog();
    EXPECT_TRUE(WaitUntil([&] { return PathExists(options.home + "/.local/share/quelmarsaas/quelmarsaas.lock"); }, 30s));
    client.terminate();
    EXPECT_EQ(TreeSnapshot(root), installedBefore);
    EXPECT_FALSE(PathExists(root + "/opt/quelmarsaas/User Data"));
}

} // namespace
} // namespace e2e
