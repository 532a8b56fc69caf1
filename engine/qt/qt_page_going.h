// Whether a page may still be called. Qt answers a page's pending script, find and PDF callbacks
// from the page's destructor, while its QPointers still point at it, and a call into the page
// from there ends the process (the engine's own check). Every page class of the client marks the
// start of its destruction; a callback that would call into its page asks PageUsable first.
// Main thread only.
#pragma once

class QWebEnginePage;

void MarkPageGoing(QWebEnginePage& page);
bool PageUsable(const QWebEnginePage* page);
