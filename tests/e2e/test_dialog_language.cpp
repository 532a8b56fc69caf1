// Qt's dialogs on the real engine speak the user's language: a page's JavaScript confirm shows
// its buttons in Chinese on a Chinese desktop and in English on an English one. The buttons are
// read as a screen reader reads them, from the accessibility bus of a session of the test's own.
#include "e2e_harness.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <set>
#include <sstream>

#ifndef QUELMARSAAS_E2E_HARNESS_DIR
#error "QUELMARSAAS_E2E_HARNESS_DIR names the harness's folder"
#endif

namespace e2e {
namespace {

class DialogLanguage : public ClientTest {
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        // A session bus of the test's own; the accessibility bus starts on it when Qt asks.
        const ProgramResult bus = RunProgram({ "dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1" });
        ASSERT_EQ(bus.exitCode, 0) << bus.output;
        std::istringstream lines(bus.output);
        std::string pid;
        std::getline(lines, m_busAddress);
        std::getline(lines, pid);
        m_busPid = std::stoi(pid);
        clientEnvironment.emplace_back("DBUS_SESSION_BUS_ADDRESS", m_busAddress);
        // Qt exposes its widgets to the accessibility bus without a screen reader running.
        clientEnvironment.emplace_back("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    }

    void TearDown() override
    {
        ClientTest::TearDown();
        // The accessibility bus ends with the session bus it served.
        if (m_busPid > 0) {
            ::kill(m_busPid, SIGTERM);
            // It ran as a daemon and ends as this process's child (the harness reaps orphans).
            WaitUntil([this] { return ::waitpid(m_busPid, nullptr, WNOHANG) == m_busPid || ::kill(m_busPid, 0) != 0; }, 5s);
        }
    }

    std::set<std::string> buttons() const
    {
        const ProgramResult listed = RunProgram({ "/usr/bin/python3", QUELMARSAAS_E2E_HARNESS_DIR "/accessible_buttons.py" },
                                                { { "DBUS_SESSION_BUS_ADDRESS", m_busAddress } }, 30s);
        std::set<std::string> names;
        std::istringstream lines(listed.output);
        for (std::string line; std::getline(lines, line);)
            names.insert(line);
        return names;
    }

    std::string m_busAddress;
    int m_busPid = -1;
};

TEST_F(DialogLanguage, AJavaScriptConfirmsButtonsAreInTheUsersLanguage)
{
    api->page(kStartPath, "<html><head><title>Confirm</title></head><body><script>"
                          "addEventListener('load', () => setTimeout(() => fetch('/answered?yes=' + confirm('继续？')), 300));"
                          "</script></body></html>");
    const struct {
        const char* lang;
        std::set<std::string> shown;
        std::set<std::string> notShown;
    } desktops[] = {
        { "zh_CN.UTF-8", { "确定", "取消" }, { "OK", "Cancel" } },
        { "en_US.UTF-8", { "OK", "Cancel" }, { "确定", "取消" } },
    };
    for (const auto& desktop : desktops) {
        SCOPED_TRACE(desktop.lang);
        clientEnvironment.emplace_back("LANG", desktop.lang);
        ASSERT_TRUE(startClient());
        std::set<std::string> seen;
        const bool found = WaitUntil(
            [&] {
                seen = buttons();
                return std::includes(seen.begin(), seen.end(), desktop.shown.begin(), desktop.shown.end());
            },
            60s, 1s);
        std::string listed;
        for (const std::string& name : seen)
            listed += "[" + name + "] ";
        EXPECT_TRUE(found) << listed << clientLog();
        for (const std::string& name : desktop.notShown)
            EXPECT_EQ(seen.count(name), 0u) << listed;
        client.terminate();
        clientEnvironment.pop_back();
    }
}

} // namespace
} // namespace e2e
