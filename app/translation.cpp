/*
 * Swaps the application's translators for those of one locale, and looks texts up in the remote
 * window's translation context.
 */
#include "app/translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace rimbota {

bool InstallTranslation(QCoreApplication& app, const QLocale& locale) {
    static QTranslator own;
    static QTranslator qt;
    // Both come out before loading, so a failed load leaves no earlier language installed.
    QCoreApplication::removeTranslator(&own);
    QCoreApplication::removeTranslator(&qt);
    if (!own.load(locale, "rimbota", "_", ":/i18n"))
        return false;
    app.installTranslator(&own);
    if (qt.load(locale, "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qt);
    return true;
}

QString WindowText(const char* text) {
    return QCoreApplication::translate("rimbota::TfrmMain", text);
}

} // namespace rimbota
