#include "engine/qt/qt_page_going.h"

#include <QVariant>
#include <QWebEnginePage>

namespace {
constexpr char kPageGoing[] = "quelmarsaasPageGoing";
} // namespace

void MarkPageGoing(QWebEnginePage& page)
{
    // A property: the object's QObject part outlives every page class's own destructor.
    page.setProperty(kPageGoing, true);
}

bool PageUsable(const QWebEnginePage* page)
{
    return page && !page->property(kPageGoing).toBool();
}
