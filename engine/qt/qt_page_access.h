// What each page's script may do by the site of the document it shows, carried out on the engine's page
// settings: window.open without a click (JavascriptCanOpenWindows: off, the engine lets a page open
// one window per click and none from a timer), clipboard writes without the user's copy
// (JavascriptCanAccessClipboard) and sound before the user's first click
// (PlaybackRequiresUserGesture). Reading the clipboard (JavascriptCanPaste) is never given.
#pragma once

#include <string>

class QUrl;
class QWebEnginePage;
class QWebEngineUrlRequestInfo;

// Main thread only, each of them.

// Sets the page's settings for each address it goes to from now on, before the new document's
// scripts run.
void FollowPageAccess(QWebEnginePage* page);
// The page's request hook saw the request (its frames' loads count).
void NotePageRequest(QWebEnginePage* page, const QWebEngineUrlRequestInfo& info);
// Pop-up windows open now in the whole client: at the limit no page opens one from script.
void SetOpenPopupCount(int count);

// The caption of a dialog a frame of the page shows, the frame's origin as the engine gives it.
std::string PageDialogCaptionFor(const QWebEnginePage* page, const QUrl& frameOrigin);
