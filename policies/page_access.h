// What a page's script may do beyond the engine's defaults, by the site of the document it shows: open
// windows without a click and write the clipboard without one. Only the service's own pages get
// either; every other page keeps the engine's defaults, under which a pop-up needs a click (one
// per click), a clipboard write needs the user's own copy, and no page reads the clipboard.
#pragma once

#include <optional>
#include <string>

// Pop-up windows open at once in the whole client, at most. Beyond this the engine is refused
// the new window, and scripts get no window from window.open.
inline constexpr int kMaxOpenPopups = 20;

// Whether one more pop-up window may open while this many are open.
bool MayOpenPopup(int openPopups);

// The frames that have loaded into a document, as far as they matter here.
struct DocumentFrames {
    bool nonServiceFrame = false; // a frame from outside the service's pages
    bool otherHostFrame = false; // a frame of a host other than the page's own
};

// One page's documents as its navigations go: the one shown and the one on its way. A navigation
// counts from its start, before it commits: a page on its way to another site gives up what it may
// do at once (before the new document's scripts run), and gets more only once the service's
// document is shown. Main thread.
struct PageAccessState {
    bool shownOnce = false; // a document has been shown (before, the page holds nobody's script)
    std::string shown; // the address of the document shown
    std::string shownOrigin; // its origin once the engine has told it (SiteOfDocument)
    DocumentFrames frames; // its frames
    std::optional<std::string> pending; // where a main-frame navigation under way goes
    bool pendingByClient = false; // started by the client (a load, reload, back or forward)
    DocumentFrames pendingFrames; // frames that loaded while it was under way
};

// A main-frame navigation starts, or is redirected, to the address.
void NoteNavigationStarted(PageAccessState& state, const std::string& address, bool byClient);
// The engine shows the address: a navigation committed, or the document changed its own address.
// For a navigation the client started the engine shows the address at once, before it commits.
void NoteAddressShown(PageAccessState& state, const std::string& address);
// The engine told the origin of the document shown.
void NoteDocumentOrigin(PageAccessState& state, const std::string& origin);
// The page's load ended (done, failed or stopped), showing the address.
void NoteLoadEnded(PageAccessState& state, const std::string& shownAddress);
// A frame of the page loads the address.
void NoteSubFrame(PageAccessState& state, const std::string& frameAddress);

// The frames of the document shown, and of the one on its way.
DocumentFrames CurrentFrames(const PageAccessState& state);

struct PageAccess {
    bool scriptedPopups = false; // window.open without a user gesture
    bool clipboardWrite = false; // writing the clipboard from script without the user's copy
    // Playing sound before the user has clicked in the page: a service page rings for a new order
    // also after a reload the client made by itself (a renderer that died, the network back).
    bool soundWithoutClick = false;
    bool operator==(const PageAccess& other) const
    {
        return scriptedPopups == other.scriptedPopups && clipboardWrite == other.clipboardWrite
            && soundWithoutClick == other.soundWithoutClick;
    }
};

// A service page with a frame from elsewhere writes no clipboard: the engine's setting is the
// page's, so the frame would have it too.
PageAccess DecidePageAccess(const PageAccessState& state, int openPopups);
