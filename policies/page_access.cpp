#include "policies/page_access.h"

#include "site/document_site.h"
#include "site/service_scope.h"

namespace {
void commit(PageAccessState& state, const std::string& address)
{
    state.shownOnce = true;
    state.shown = address;
    state.shownOrigin.clear();
    state.frames = state.pendingFrames;
    state.pending.reset();
    state.pendingFrames = DocumentFrames();
}
} // namespace

bool MayOpenPopup(int openPopups)
{
    return openPopups < kMaxOpenPopups;
}

void NoteNavigationStarted(PageAccessState& state, const std::string& address, bool byClient)
{
    // A redirect goes on with the navigation it redirects.
    if (!state.pending)
        state.pendingByClient = byClient;
    state.pending = address;
}

void NoteAddressShown(PageAccessState& state, const std::string& address)
{
    if (state.pending && state.pendingByClient && address == *state.pending)
        return;
    if (state.pending) {
        commit(state, address);
        return;
    }
    // The same document under another address of its own (history.pushState, a fragment).
    state.shownOnce = true;
    state.shown = address;
}

void NoteDocumentOrigin(PageAccessState& state, const std::string& origin)
{
    state.shownOrigin = origin;
    // A page's empty first document (opaque, at no address) is nobody's; any other is shown.
    if (!state.shown.empty() || origin != "null")
        state.shownOnce = true;
}

void NoteLoadEnded(PageAccessState& state, const std::string& shownAddress)
{
    if (!state.pending)
        return;
    if (shownAddress == *state.pending) {
        commit(state, shownAddress);
        return;
    }
    // It never committed (a download, no content, stopped): the frames that loaded meanwhile were
    // the shown document's.
    state.frames.nonServiceFrame |= state.pendingFrames.nonServiceFrame;
    state.frames.otherHostFrame |= state.pendingFrames.otherHostFrame;
    state.pending.reset();
    state.pendingFrames = DocumentFrames();
    state.shownOnce = state.shownOnce || !shownAddress.empty();
    if (!shownAddress.empty())
        state.shown = shownAddress;
}

void NoteSubFrame(PageAccessState& state, const std::string& frameAddress)
{
    // A frame without a host (data:, about:srcdoc) holds what a frame of the page wrote into it,
    // and that frame is counted already.
    const std::string host = HostOfAddress(frameAddress);
    if (host.empty())
        return;
    DocumentFrames& frames = state.pending ? state.pendingFrames : state.frames;
    const std::string& top = state.pending ? *state.pending : state.shown;
    if (!IsServiceAddress(frameAddress))
        frames.nonServiceFrame = true;
    if (host != HostOfAddress(top))
        frames.otherHostFrame = true;
}

DocumentFrames CurrentFrames(const PageAccessState& state)
{
    DocumentFrames frames = state.frames;
    if (state.pending) {
        frames.nonServiceFrame |= state.pendingFrames.nonServiceFrame;
        frames.otherHostFrame |= state.pendingFrames.otherHostFrame;
    }
    return frames;
}

PageAccess DecidePageAccess(const PageAccessState& state, int openPopups)
{
    const bool something = state.shownOnce || state.pending;
    const bool service = something && (!state.shownOnce || SiteOfDocument(state.shown, state.shownOrigin).service)
        && (!state.pending || IsServiceAddress(*state.pending));
    PageAccess access;
    access.scriptedPopups = service && MayOpenPopup(openPopups);
    access.clipboardWrite = service && !CurrentFrames(state).nonServiceFrame;
    // A frame from elsewhere could play too, as the setting is the page's: a nuisance at most,
    // and the service's own sound must not stop for a frame it shows.
    access.soundWithoutClick = service;
    return access;
}
