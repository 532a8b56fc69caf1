// Which documents of a browser's history are the answer to a form's POST, and whether going to
// one again must ask the user first: loading it again sends the form again (an order, a payment).
#pragma once

#include <string>
#include <vector>

// One browser's history as its main frame's loads go. Main thread.
struct FormAnswers {
    bool lastRequestPost = false; // the main frame's latest request went out as a POST
    std::string lastRequestAddress; // and where to
    std::vector<bool> byEntry; // by history index: the entry's document answered a POST
};

// The main frame's request (the first one of a load, and each redirect) goes out with the method.
void NoteMainFrameRequest(FormAnswers& answers, const std::string& method, const std::string& address);
// A main-frame load of the address ended (shown or failed) at the history index, of count
// entries: the entry's document is the answer to the load's last request when that went to the
// address (a document the client wrote into the page made none); entries beyond the history are
// gone.
void NoteMainFrameLoadEnded(FormAnswers& answers, int index, int count, const std::string& address);
bool IsFormAnswer(const FormAnswers& answers, int index);
// Whether any entry is one.
bool HasFormAnswers(const FormAnswers& answers);

// How the main frame is to go to a document.
enum class GoingKind {
    Reload, // any reload: the keys, the page's location.reload(), the client's own
    History, // back or forward
    Other, // a new navigation (a link, a form sent now, an address)
};

// Whether it may go at once: a reload of a form's answer, or back or forward onto one, goes only
// with the user's yes (agreed) for that very going. Nothing the client does by itself answers yes.
bool MayGoAtOnce(const FormAnswers& answers, GoingKind kind, int targetIndex, bool agreed);
