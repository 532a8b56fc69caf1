// The component's own rules over the simulated engine: readiness guards, the main browser's id
// through its life, the close actions, and the threads events arrive on.
#include "shell_fixture.h"

#include <thread>

namespace {
// A bare component with recording handlers, no shell window around it.
struct ContractTest : ::testing::Test {
    SimEngine& sim = SimEngine::instance();
    std::unique_ptr<QWidget> window;
    // Owned by window as its child. A test may delete it early, since Qt then takes it off the
    // parent's list and window does not delete it again.
    TCEFWindowParent* host = nullptr;
    std::unique_ptr<TChromium> chromium;
    // Guards events and threads, which the handlers fill on the engine's threads while the test
    // reads them on its own.
    std::mutex lock;
    std::vector<std::string> events;
    std::vector<std::thread::id> threads;
    // Starts at -1, an id the tests never expect, so a handler that did not run cannot pass for
    // one that saw 0.
    int idAtAfterCreated = -1;
    int idAtBeforeClose = -1;
    TCefCloseBrowserAction closeAnswer = cbaDelay;

    void SetUp() override
    {
        sim.reset();
        window = std::make_unique<QWidget>();
        host = new TCEFWindowParent(window.get());
        chromium = std::make_unique<TChromium>();
        // The handlers are in place before a test calls CreateBrowser, so the first event is not
        // missed.
        chromium->OnAfterCreated = [this](TChromium* c, const ICefBrowserRef& b) {
            note("after-created", c);
            // Pop-ups report through the same handlers. Without this check a pop-up's event would
            // overwrite what was recorded for the main browser.
            if (!b->is_popup())
                idAtAfterCreated = c->MainBrowserId();
        };
        chromium->OnClose = [this](TChromium* c, const ICefBrowserRef&, TCefCloseBrowserAction& action) {
            note("close", c);
            action = closeAnswer;
        };
        chromium->OnBeforeClose = [this](TChromium* c, const ICefBrowserRef& b) {
            note("before-close", c);
            if (!b->is_popup())
                idAtBeforeClose = c->MainBrowserId();
        };
        chromium->OnLoadEnd = [this](TChromium* c, const ICefBrowserRef&, const ICefFrame*, int) { note("load-end", c); };
        chromium->OnBeforeResourceLoad = [this](TChromium* c, const ICefBrowserRef&, const ICefFrame*,
                                                const ICefRequest*, ICefRequestCallback*, TCefReturnValue& result) {
            note("resource", c);
            result = RV_CONTINUE;
        };
        window->show();
    }

    void TearDown() override
    {
        // The component goes before the window that holds its host, and the simulator is reset
        // once both are gone.
        chromium.reset();
        window.reset();
        sim.reset();
    }

    void note(const std::string& event, TChromium*)
    {
        // Both lists grow under one lock, so entry i of threads is the thread of entry i of
        // events.
        std::lock_guard<std::mutex> guard(lock);
        events.push_back(event);
        threads.push_back(std::this_thread::get_id());
    }

    std::vector<std::string> seen()
    {
        std::lock_guard<std::mutex> guard(lock);
        // Returns a copy, so callers can compare it after the lock is released.
        return events;
    }
};
} // namespace

TEST_F(ContractTest, OperationsDoNothingUntilTheBrowserIsReady)
{
    EXPECT_FALSE(chromium->BrowserReady());
    EXPECT_EQ(chromium->MainBrowserId(), 0);
    chromium->NavigateTo("http://api.quelmarsaas.example/");
    chromium->ZoomIn();
    chromium->PrintPage();
    chromium->PrintPageToPdf("/tmp/x.pdf", "t", "u", TCefPdfPrintSettings());
    chromium->RequestBrowserClose(true);
    chromium->NotifyHostMoved();
    EXPECT_EQ(chromium->CurrentAddress(), QString());
    // ZoomIn was called above, yet the index still has its starting value: a call before readiness
    // is dropped, not saved for later.
    EXPECT_EQ(chromium->ZoomIndex(), 6);
    EXPECT_TRUE(sim.navigations().empty());
    EXPECT_TRUE(sim.zoomLevels().empty());
    EXPECT_EQ(sim.printCalls(), 0);
    EXPECT_TRUE(sim.pdfCalls().empty());
    EXPECT_TRUE(sim.closeRequests().empty());
    EXPECT_EQ(sim.movedNotifications(), 0);
}

TEST_F(ContractTest, TheMainBrowsersIdLivesFromAfterCreatedToBeforeClose)
{
    // The engine refuses once. The next call has to succeed, so a refusal must not leave the
    // component believing that a browser is on its way.
    sim.refuseCreateBrowser(1);
    EXPECT_FALSE(chromium->CreateBrowser(host));
    ASSERT_TRUE(chromium->CreateBrowser(host));
    // One browser at a time: a second request while the first is on its way is refused.
    EXPECT_FALSE(chromium->CreateBrowser(host));
    ASSERT_TRUE(WaitFor([&] { return chromium->BrowserReady(); }));
    const int id = sim.mainBrowser()->get_identifier();
    EXPECT_EQ(idAtAfterCreated, id);
    EXPECT_TRUE(chromium->IsMainBrowser(sim.mainBrowser()));
    ICefBrowserRef popup = sim.openPopup();
    EXPECT_FALSE(chromium->IsMainBrowser(popup));
    EXPECT_EQ(chromium->MainBrowserId(), id);

    chromium->RequestBrowserClose(true);
    ASSERT_TRUE(WaitFor([&] { return !chromium->BrowserReady(); }));
    // cbaDelay: the component is closing and waits for the host to go.
    EXPECT_FALSE(chromium->IsMainBrowser(sim.mainBrowser()));
    // Between the close answer and the end, the id is still known although the browser no longer
    // counts as the main one. A new browser is refused for as long as this lasts.
    EXPECT_EQ(chromium->MainBrowserId(), id);
    EXPECT_FALSE(chromium->CreateBrowser(host));
    // With cbaDelay the close goes on only when the host is destroyed, so this line brings the
    // last event.
    delete host;
    ASSERT_TRUE(WaitFor([&] { return seen().back() == "before-close"; }));
    EXPECT_EQ(chromium->MainBrowserId(), 0);
    // The id is already cleared when the before-close handler runs, whereas the after-created
    // handler already sees the new one. A handler that needs the id at the end has to have kept
    // it.
    EXPECT_EQ(idAtBeforeClose, 0);
    // The second after-created is the pop-up's. Only the main browser was asked to close.
    EXPECT_EQ(seen(), (std::vector<std::string> { "after-created", "after-created", "close", "before-close" }));
}

TEST_F(ContractTest, CloseActionsDecideWhatCloses)
{
    ASSERT_TRUE(chromium->CreateBrowser(host));
    ASSERT_TRUE(WaitFor([&] { return chromium->BrowserReady(); }));

    // cbaCancel: nothing closes and the browser stays ready.
    closeAnswer = cbaCancel;
    // The answer takes effect within this call, so readiness can be checked straight after it.
    sim.pageClose(sim.mainBrowser());
    EXPECT_TRUE(chromium->BrowserReady());
    EXPECT_TRUE(window->isVisible());

    // cbaClose on the main browser: the top-level window gets the system's close.
    closeAnswer = cbaClose;
    sim.pageClose(sim.mainBrowser());
    EXPECT_FALSE(chromium->BrowserReady());
    // The window's close arrives later through the event loop, hence the wait, while readiness has
    // ended already.
    EXPECT_TRUE(WaitFor([&] { return !window->isVisible(); }));

    // A pop-up closes its own window whatever it answered but cbaCancel.
    ICefBrowserRef popup = sim.openPopup();
    // The answer is still cbaClose, and the pop-up reaches before-close without any host being
    // deleted.
    sim.pageClose(popup);
    EXPECT_EQ(seen().back(), "before-close");
}

TEST_F(ContractTest, EventsArriveOnTheEngineThreadsNeverOnTheMainThread)
{
    ASSERT_TRUE(chromium->CreateBrowser(host));
    ASSERT_TRUE(WaitFor([&] { return chromium->BrowserReady(); }));
    sim.loadEnd(sim.mainBrowser());
    EXPECT_EQ(sim.beforeResourceLoad(sim.mainBrowser(), "http://api.quelmarsaas.example/a.css"), RV_CONTINUE);
    // Locks directly because threads is read as well. Calling seen() while holding this lock would
    // hang, as the mutex is not recursive.
    std::lock_guard<std::mutex> guard(lock);
    ASSERT_EQ(events, (std::vector<std::string> { "after-created", "load-end", "resource" }));
    // Creation and load events come on the engine's UI thread, resource requests on its IO thread.
    // A handler that touches widgets therefore has to pass the work to the main thread first.
    EXPECT_EQ(threads[0], sim.uiThread().id());
    EXPECT_EQ(threads[1], sim.uiThread().id());
    EXPECT_EQ(threads[2], sim.ioThread().id());
    for (const std::thread::id& thread : threads)
        EXPECT_NE(thread, std::this_thread::get_id());
}
