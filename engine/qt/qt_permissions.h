// A page's permission requests (camera, microphone, location, ...) answered at once by the
// client's rule: Qt leaves a request it is not answered pending, so the page would wait forever.
#pragma once

class QWebEnginePage;

// Answers every permission request of the page from now on. Main thread.
void AnswerPermissionRequests(QWebEnginePage* page);
