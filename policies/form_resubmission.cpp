#include "policies/form_resubmission.h"

#include <algorithm>

void NoteMainFrameRequest(FormAnswers& answers, const std::string& method, const std::string& address)
{
    // A redirect's request decides: a form answered with a redirect to a page (303) shows that
    // page, which a reload fetches again without the form.
    answers.lastRequestPost = method == "POST";
    answers.lastRequestAddress = address;
}

void NoteMainFrameLoadEnded(FormAnswers& answers, int index, int count, const std::string& address)
{
    if (index < 0 || count <= index)
        return;
    answers.byEntry.resize(static_cast<size_t>(count), false);
    answers.byEntry[static_cast<size_t>(index)] = answers.lastRequestPost && address == answers.lastRequestAddress;
}

bool IsFormAnswer(const FormAnswers& answers, int index)
{
    return index >= 0 && static_cast<size_t>(index) < answers.byEntry.size()
        && answers.byEntry[static_cast<size_t>(index)];
}

bool HasFormAnswers(const FormAnswers& answers)
{
    return std::find(answers.byEntry.begin(), answers.byEntry.end(), true) != answers.byEntry.end();
}

bool MayGoAtOnce(const FormAnswers& answers, GoingKind kind, int targetIndex, bool agreed)
{
    if (kind == GoingKind::Other)
        return true;
    return agreed || !IsFormAnswer(answers, targetIndex);
}
