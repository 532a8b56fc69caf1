// What pages may do beyond the engine's defaults: open windows, write the clipboard and play sound
// from script (service pages only), and where their file chooser opens.
#include "policies/chooser_folder.h"
#include "policies/page_access.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

// A page's life as the engine reports it, step by step.
struct Step {
    // Start and ClientStart both begin a navigation and differ only in the flag handed on; the
    // remaining kinds each map to one Note function.
    enum Kind { Start, ClientStart, Shown, Ended, Frame, Origin } kind;
    std::string address;
};

// Replays the steps in the order given on a fresh state and returns the result, so a row can hold
// a whole page life as one expression. Order matters: the service shown and then a start towards
// another site loses access, while the reverse ends differently. An empty list gives the state of
// a page that has done nothing.
PageAccessState Lived(std::initializer_list<Step> steps)
{
    PageAccessState state;
    for (const Step& step : steps) {
        switch (step.kind) {
        case Step::Start:
            NoteNavigationStarted(state, step.address, false);
            break;
        case Step::ClientStart:
            // The flag changes when the new document starts to count. Coming from another site, a
            // plain Start followed by Shown gives the service its access, but after a ClientStart
            // the same Shown is not enough and only Ended brings it.
            NoteNavigationStarted(state, step.address, true);
            break;
        case Step::Shown:
            NoteAddressShown(state, step.address);
            break;
        case Step::Ended:
            NoteLoadEnded(state, step.address);
            break;
        case Step::Frame:
            NoteSubFrame(state, step.address);
            break;
        case Step::Origin:
            NoteDocumentOrigin(state, step.address);
            break;
        }
    }
    return state;
}

// While a navigation is under way, both the document shown and the one on its way have to be the
// service's: service to foreign and foreign to service are both refused until the change is
// complete. A page that has shown nothing yet is judged by its destination alone. A start that
// never commits is undone when the load ends at the old address.
TEST(PageAccess, OnlyTheServicesOwnDocumentsOpenWindowsAndWriteFromScript)
{
    // The two service addresses differ in host and in scheme, so rows that mix them also show that
    // moving between service hosts, or to plain http, costs nothing.
    const std::string service = "https://api.quelmarsaas.example/regsaas?trade=1";
    const std::string service2 = "http://file3.quelmarsaas.example/export";
    const std::string foreign = "https://evil.example/";
    using S = Step;
    // Frames belong to a document, not to the page. A reload (ClientStart, then Ended) forgets the
    // foreign frame unless it is noted again in between. Shown with "#list" and no start before it
    // is the same document, so its frame still counts. A frame noted while a navigation to
    // service2 is pending stays with the old document if the load ends there after all.
    const struct {
        const char* name;
        // Lived runs while the array is being built, so each state is complete before the loop
        // makes its first check.
        PageAccessState state;
        bool popups;
        // Never wider than popups: a foreign frame takes the clipboard away and leaves pop-ups
        // alone, and no row has it the other way round.
        bool clipboard;
    } cases[] = {
        { "a new page shows nothing yet", Lived({}), false, false },
        { "the client loads the service", Lived({ { S::ClientStart, service }, { S::Shown, service } }), true, true },
        { "loaded and done", Lived({ { S::ClientStart, service }, { S::Shown, service }, { S::Ended, service } }), true, true },
        { "host names compare without case", Lived({ { S::Start, "HTTPS://API.Quelmarsaas.Example/" }, { S::Shown, "https://API.quelmarsaas.example/" } }), true, true },
        { "another service host on http", Lived({ { S::Start, service2 }, { S::Shown, service2 } }), true, true },
        { "a pop-up on its way to the service", Lived({ { S::Start, service } }), true, true },
        { "a pop-up on its way to another site", Lived({ { S::Start, foreign } }), false, false },
        { "another site", Lived({ { S::Start, foreign }, { S::Shown, foreign } }), false, false },
        { "service name as a prefix", Lived({ { S::Start, "https://api.quelmarsaas.example.evil.example/" }, { S::Shown, "https://api.quelmarsaas.example.evil.example/" } }), false, false },
        { "sub-domain of a service host", Lived({ { S::Start, "https://x.api.quelmarsaas.example/" }, { S::Shown, "https://x.api.quelmarsaas.example/" } }), false, false },
        { "user information naming the service", Lived({ { S::Start, "https://api.quelmarsaas.example@evil.example/" }, { S::Shown, "https://api.quelmarsaas.example@evil.example/" } }), false, false },
        { "a local file", Lived({ { S::ClientStart, "file:///tmp/x.html" }, { S::Shown, "file:///tmp/x.html" } }), false, false },
        { "a data: page", Lived({ { S::Start, "data:text/html,x" }, { S::Shown, "data:text/html,x" } }), false, false },
        { "about:blank", Lived({ { S::Shown, "about:blank" } }), false, false },
        { "the service's blob: page", Lived({ { S::Start, "blob:https://api.quelmarsaas.example/0d2c" }, { S::Shown, "blob:https://api.quelmarsaas.example/0d2c" } }), true, true },
        // Once told, the document's origin counts, not its address.
        { "the service's own blank pop-up", Lived({ { S::Origin, "https://api.quelmarsaas.example" } }), true, true },
        { "another site's blank pop-up", Lived({ { S::Origin, "https://evil.example" } }), false, false },
        { "a page's empty first document", Lived({ { S::Origin, "null" } }), false, false },
        { "the service sent to about:blank by another site", Lived({ { S::Start, service }, { S::Shown, service }, { S::Start, "about:blank" }, { S::Shown, "about:blank" }, { S::Origin, "https://evil.example" } }), false, false },
        { "a sandboxed service page", Lived({ { S::Start, service }, { S::Shown, service }, { S::Origin, "null" } }), false, false },
        { "the service page told its own origin", Lived({ { S::Start, service }, { S::Shown, service }, { S::Origin, "https://api.quelmarsaas.example" } }), true, true },
        // A navigation counts from its start: the service page on its way elsewhere gives up at once.
        { "the service leaving for another site", Lived({ { S::Start, service }, { S::Shown, service }, { S::Start, foreign } }), false, false },
        { "redirected from the service to another site", Lived({ { S::ClientStart, service }, { S::Shown, service }, { S::Start, foreign } }), false, false },
        { "another site on its way to the service", Lived({ { S::Start, foreign }, { S::Shown, foreign }, { S::Start, service } }), false, false },
        { "another site gone back to the service, not yet there", Lived({ { S::Start, foreign }, { S::Shown, foreign }, { S::ClientStart, service }, { S::Shown, service } }), false, false },
        { "back at the service", Lived({ { S::Start, foreign }, { S::Shown, foreign }, { S::ClientStart, service }, { S::Shown, service }, { S::Ended, service } }), true, true },
        { "a link from another site to the service, shown", Lived({ { S::Start, foreign }, { S::Shown, foreign }, { S::Start, service }, { S::Shown, service } }), true, true },
        { "a navigation that never commits (a download elsewhere)", Lived({ { S::Start, service }, { S::Shown, service }, { S::Start, foreign }, { S::Ended, service } }), true, true },
        // Frames: the engine's clipboard setting is the page's, so a frame from elsewhere takes it away.
        { "a service page with another service host's frame", Lived({ { S::Start, service }, { S::Shown, service }, { S::Frame, service2 } }), true, true },
        { "a service page with another site's frame", Lived({ { S::Start, service }, { S::Shown, service }, { S::Frame, foreign } }), true, false },
        { "that frame loading while the page loads", Lived({ { S::ClientStart, service }, { S::Shown, service }, { S::Frame, foreign }, { S::Ended, service } }), true, false },
        { "the next document starts clean", Lived({ { S::Start, service }, { S::Shown, service }, { S::Frame, foreign }, { S::Start, service2 }, { S::Shown, service2 } }), true, true },
        { "a reload loads the frame again", Lived({ { S::Start, service }, { S::Shown, service }, { S::Frame, foreign }, { S::ClientStart, service }, { S::Frame, foreign }, { S::Ended, service } }), true, false },
        { "a reload without it", Lived({ { S::Start, service }, { S::Shown, service }, { S::Frame, foreign }, { S::ClientStart, service }, { S::Ended, service } }), true, true },
        { "the frame stays while a navigation is under way", Lived({ { S::Start, service }, { S::Shown, service }, { S::Frame, foreign }, { S::Start, service2 } }), true, false },
        { "a frame loaded while a navigation never commits stays", Lived({ { S::Start, service }, { S::Shown, service }, { S::Start, service2 }, { S::Frame, foreign }, { S::Ended, service } }), true, false },
        { "the document's own new address keeps its frames", Lived({ { S::Start, service }, { S::Shown, service }, { S::Frame, foreign }, { S::Shown, service + "#list" } }), true, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Zero open pop-ups keeps the limit out of play, so the answer depends on the page's state
        // alone.
        const PageAccess access = DecidePageAccess(c.state, 0);
        EXPECT_EQ(access.scriptedPopups, c.popups);
        EXPECT_EQ(access.clipboardWrite, c.clipboard);
        // Sound without a click goes to the same documents as pop-ups, whatever their frames.
        EXPECT_EQ(access.soundWithoutClick, c.popups);
    }
}

// The count passed in is of pop-ups already open: with 19 open one more is allowed, with 20 it is
// not.
TEST(PageAccess, AtTheLimitOfPopupsNoPageOpensOneFromScript)
{
    // A service page that has been shown, which would be granted everything, so that only the
    // count can turn an answer to false.
    PageAccessState service;
    NoteNavigationStarted(service, "https://api.quelmarsaas.example/", false);
    NoteAddressShown(service, "https://api.quelmarsaas.example/");
    EXPECT_TRUE(MayOpenPopup(0));
    EXPECT_TRUE(MayOpenPopup(kMaxOpenPopups - 1));
    EXPECT_FALSE(MayOpenPopup(kMaxOpenPopups));
    // The other checks use the constant and would follow it to any value; this one holds the
    // number itself, so a change to the limit has to be made here too.
    EXPECT_EQ(kMaxOpenPopups, 20);
    EXPECT_TRUE(DecidePageAccess(service, kMaxOpenPopups - 1).scriptedPopups);
    EXPECT_FALSE(DecidePageAccess(service, kMaxOpenPopups).scriptedPopups);
    // Reaching the limit takes away scripted pop-ups only; writing the clipboard is still allowed.
    EXPECT_TRUE(DecidePageAccess(service, kMaxOpenPopups).clipboardWrite);
}

// The two flags answer separate questions and neither implies the other. file3 is a service host
// but not the page's, so only otherHost is set; ftp on the page's own host is not a service
// address, so only nonService is set. Addresses without a host set neither.
TEST(PageAccess, FramesOfOtherHostsAreNoted)
{
    const struct {
        const char* name;
        const char* frame;
        bool nonService;
        bool otherHost;
    } cases[] = {
        { "the page's own host", "https://api.quelmarsaas.example/part", false, false },
        { "another service host", "https://file3.quelmarsaas.example/part", false, true },
        { "another site", "https://ads.example/x", true, true },
        { "the page's host on another scheme", "ftp://api.quelmarsaas.example/x", true, false },
        { "no host: written by a frame already counted", "data:text/html,x", false, false },
        { "srcdoc", "about:srcdoc", false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PageAccessState state;
        // The page must have an address before the frame is noted, as otherHost is measured
        // against the page's host. The state is new in each row, so a frame from one case cannot
        // mark the next.
        NoteNavigationStarted(state, "https://api.quelmarsaas.example/", false);
        NoteAddressShown(state, "https://api.quelmarsaas.example/");
        NoteSubFrame(state, c.frame);
        EXPECT_EQ(CurrentFrames(state).nonServiceFrame, c.nonService);
        EXPECT_EQ(CurrentFrames(state).otherHostFrame, c.otherHost);
    }
}

// The folder last chosen comes first, then documents, then home, and the first two are passed over
// when their flag says they are not there. Home carries no flag and is the last resort.
TEST(ChooserFolder, DocumentsThenHomeThenTheFolderLastChosen)
{
    // Whether a folder exists is given as a flag beside its path, so the rows need no such folders
    // on the machine. In the last row the chosen path is still filled in but its flag is false,
    // and the answer falls back to documents rather than straight to home.
    const struct {
        const char* name;
        ChooserFolderFacts facts;
        const char* expected;
    } cases[] = {
        { "first time: documents", { "", false, "/home/u/文档", true, "/home/u" }, "/home/u/文档" },
        { "no documents folder: home", { "", false, "/home/u/Documents", false, "/home/u" }, "/home/u" },
        { "no documents named: home", { "", false, "", false, "/home/u" }, "/home/u" },
        { "after a choice: that folder", { "/media/usb/invoices", true, "/home/u/文档", true, "/home/u" },
          "/media/usb/invoices" },
        { "the folder chosen is gone", { "/media/usb/invoices", false, "/home/u/文档", true, "/home/u" }, "/home/u/文档" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FirstChooserFolder(c.facts), c.expected);
    }
}

} // namespace
