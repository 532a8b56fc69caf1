// Qt's own dialogs (the engine's JavaScript and leave-page boxes, the file chooser, the print
// dialog, the standard buttons) in the user's language, from Qt's installed catalogues.
#pragma once

#include <QStringList>

// Whether a user whose languages are these (QLocale::uiLanguages, most wanted first) has set none:
// the C or POSIX locale. Qt's dialogs are then Chinese, the language of the client's own texts.
bool NoLanguageSet(const QStringList& uiLanguages);

// Installs the Qt base and Qt WebEngine catalogues for the user's language into the application,
// where they exist. Main thread, once the application object exists.
void LoadQtTranslations();
