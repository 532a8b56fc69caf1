#include "app/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {
// Qt's catalogues the client's windows draw on.
constexpr const char* kCatalogues[] = {
    "qtbase", // standard buttons, the file chooser, the print dialog
    "qtwebengine", // the page's JavaScript dialogs and the leave-page question
};
} // namespace

bool NoLanguageSet(const QStringList& uiLanguages)
{
    if (uiLanguages.isEmpty())
        return true;
    const QString& first = uiLanguages.first();
    return first.isEmpty() || first == QLatin1String("C") || first == QLatin1String("POSIX");
}

void LoadQtTranslations()
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return;
    // The system locale carries the user's whole list (LANGUAGE, then LC_ALL, LC_MESSAGES, LANG);
    // Qt takes the first language that has a catalogue, and English needs none.
    const QLocale locale = NoLanguageSet(QLocale::system().uiLanguages())
        ? QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China)
        : QLocale::system();
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* catalogue : kCatalogues) {
        auto* translator = new QTranslator(application);
        if (translator->load(locale, QLatin1String(catalogue), QStringLiteral("_"), folder))
            QCoreApplication::installTranslator(translator);
        else
            delete translator;
    }
}
