// Qt's dialogs on the real engine speak the user's language: a page's JavaScript confirm shows
// its buttons in Chinese on a Chinese desktop and in English on an English one. The buttons are
// read as a screen reader reads them, from the accessibility bus of a session of the test's own.
#include "e2e_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace e2e {
namespace {

class DialogLanguage : public AccessibleClientTest {
protected:
    std::set<std::string> buttons() const
    {
        const std::vector<std::string> names = bus.names("push button");
        return std::set<std::string>(names.begin(), names.end());
    }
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
