// An order is sent once: the page that answered a form's POST is never loaded again with the
// form's data unless the user says so. Every way of reloading it (the keys, the page's own
// location.reload(), back and forward onto it, the client's reloads after a renderer died or when
// the network came back) first asks "确认重新提交表单"; only "继续" sends the form again.
#include "e2e_harness.h"
#include "shell_support.h"

#include <gtest/gtest.h>

#include <csignal>

namespace e2e {
namespace {

constexpr const char* kShopHost = "shop.outside-test.example";
constexpr const char* kQuestion = "^确认重新提交表单$";

class FormResubmission : public ClientTest {
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        ASSERT_TRUE(display->startWindowManager());
        ASSERT_GT(shop.port(), 0);
        api->page(kStartPath, "<html><body><script>location.href = 'http://" + std::string(kShopHost)
                                  + "/form';</script></body></html>");
        // The user sends the form with a click: the engine skips, going back, a page that went on
        // by itself.
        shop.page("/form", "<html><head><title>Form</title></head><body style='margin:0'>"
                           "<form method='post' action='/order'><input type='hidden' name='item' value='tea'>"
                           "<button style='width:100vw;height:100vh'>下单</button></form><script>"
                + std::string(kHoverReport) + "</script></body></html>");
        shop.handle("/order", [this](const httplib::Request& request, httplib::Response& response) {
            const int posts = request.method == "POST" ? ++m_posts : m_posts.load();
            response.set_content("<html><head><title>Order " + std::to_string(posts) + "</title></head><body>order "
                                     + std::to_string(posts) + "<script>" + reloadCue.script("location.reload();")
                                     + "</script></body></html>",
                                 "text/html; charset=utf-8");
        });
        HostRules rules = ServiceHostRules(api->port());
        rules.map(kShopHost, shop.port());
        ASSERT_TRUE(startClient({}, &rules));
        window = display->waitForWindow("^Form$", 60s);
        ASSERT_FALSE(window.empty()) << clientLog();
        ASSERT_TRUE(ClickPage(*display, window, 700, 450, shop));
        ASSERT_FALSE(display->waitForWindow("^Order 1$", 30s).empty()) << clientLog();
    }

    int posts() const { return static_cast<int>(shop.requestsFor("/order").size()) - gets(); }
    int gets() const
    {
        int count = 0;
        for (const RecordedRequest& r : shop.requestsFor("/order"))
            count += r.method == "GET";
        return count;
    }

    // The question is up, and nothing was sent before it.
    std::string question(int postsBefore) const
    {
        const std::string box = display->waitForWindow(kQuestion, 30s);
        EXPECT_EQ(posts(), postsBefore) << "sent before the question";
        return box;
    }

    // Answers the question with Esc (取消): it goes and the page stays as it was (titled so,
    // unless the title is empty).
    void cancel(const std::string& box, const std::string& pageTitle = std::string()) const
    {
        ASSERT_FALSE(box.empty()) << clientLog();
        ASSERT_TRUE(display->key(box, "Escape"));
        ASSERT_TRUE(display->waitForNoWindow(kQuestion, 10s));
        if (!pageTitle.empty()) {
            EXPECT_FALSE(display->waitForWindow("^" + pageTitle + "$", 5s).empty());
        }
    }

    // Answers with Enter (继续): the form goes again, once.
    void resend(const std::string& box, int postsAfter) const
    {
        ASSERT_FALSE(box.empty()) << clientLog();
        ASSERT_TRUE(display->key(box, "Return"));
        ASSERT_FALSE(display->waitForWindow("^Order " + std::to_string(postsAfter) + "$", 30s).empty()) << clientLog();
        EXPECT_EQ(posts(), postsAfter);
    }

    LoopbackServer shop;
    PageCue reloadCue { shop, "/cue" };
    std::string window;

private:
    std::atomic<int> m_posts { 0 };
};

TEST_F(FormResubmission, TheUsersAndThePagesReloadsAskAndOnlyContinueSendsAgain)
{
    for (const char* keys : { "F5", "ctrl+r", "ctrl+shift+r" }) {
        SCOPED_TRACE(keys);
        ASSERT_TRUE(display->key(window, keys));
        cancel(question(1), "Order 1");
    }
    reloadCue.give();
    cancel(question(1), "Order 1");
    reloadCue.take();

    // Back to the form (shown, not sent), then forward onto the order.
    ASSERT_TRUE(display->key(window, "alt+Left"));
    ASSERT_FALSE(display->waitForWindow("^Form$", 30s).empty()) << clientLog();
    ASSERT_TRUE(display->key(window, "alt+Right"));
    cancel(question(1), "Form");
    ASSERT_TRUE(display->key(window, "alt+Right"));
    ASSERT_FALSE(question(1).empty());
    ASSERT_TRUE(display->key(display->waitForWindow(kQuestion, 5s), "Return"));
    ASSERT_FALSE(display->waitForWindow("^Order [12]$", 30s).empty()) << clientLog();
    const int afterForward = posts();
    EXPECT_LE(afterForward, 2);

    ASSERT_TRUE(display->key(window, "F5"));
    resend(question(afterForward), afterForward + 1);
}

TEST_F(FormResubmission, TheClientsOwnReloadsAskToo)
{
    // The renderer dies: the page the client loads again asks first.
    pid_t renderer = 0;
    ASSERT_TRUE(WaitUntil([&] { return (renderer = client.renderer()) != 0; }, 30s));
    ASSERT_EQ(::kill(renderer, SIGKILL), 0);
    cancel(question(1), "Order 1");
    ASSERT_TRUE(display->key(window, "F5"));
    resend(question(1), 2);

    // The network goes: the form sent again fails; when the network comes back the client's own
    // reload asks rather than sending it by itself.
    shop.stop();
    ASSERT_TRUE(display->key(window, "F5"));
    ASSERT_TRUE(display->key(question(2), "Return"));
    ASSERT_TRUE(display->waitForNoWindow(kQuestion, 10s));
    ASSERT_TRUE(shop.restart());
    cancel(question(2));
    ASSERT_TRUE(display->key(window, "F5"));
    resend(question(2), 3);
}

} // namespace
} // namespace e2e
