// The clipboard as a page's script sees it: the service's own pages may write it, no page reads
// it, and other pages keep the engine's default (no script access).
#pragma once

class QWebEnginePage;

// Sets the page's clipboard access for each address it shows from now on. Main thread.
void FollowClipboardAccess(QWebEnginePage* page);
