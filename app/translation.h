#pragma once

// The remote's texts in the user's language, where a translation is shipped
// (English is the program's own; Turkish is built in).

#include <QLocale>
#include <QString>

class QCoreApplication;

namespace rimbota {

// Installs the translation for locale into app, with Qt's own texts (its
// dialogs' buttons) where the system has them. False when none is shipped
// for that language: the texts stay English.
bool InstallTranslation(QCoreApplication& app, const QLocale& locale = QLocale::system());

// One of the remote window's texts, translated: for the parts of the remote
// outside the window class that say what it says (its log, its first-run box).
QString WindowText(const char* text);

} // namespace rimbota
