/*
 * Turns exceptions into messages for the user. RunGuarded and the application's notify both catch,
 * pass the exception through Reported, which sends a settings error's reason elsewhere, and give
 * the remaining text to ReportError. The reporter and the log are process-wide and empty until
 * set.
 */
#include "app/error_box.h"

#include "settings/settings.h"

#include <QMessageBox>
#include <cstdio>
#include <exception>

namespace rimbota {
namespace {

ErrorReporter& Reporter() {
    static ErrorReporter reporter;
    return reporter;
}

std::function<void(const QString&)>& ReasonLog() {
    static std::function<void(const QString&)> log;
    return log;
}

// The error's message for the box; its reason, where it has one, to
// standard error and the log.
QString Reported(const std::exception& e) {
    if (const auto* write = dynamic_cast<const SettingsWriteError*>(&e);
        write && !write->Reason().empty()) {
        std::fprintf(stderr, "rimbota: %s: %s\n", write->what(), write->Reason().c_str());
        if (ReasonLog())
            ReasonLog()(QString::fromStdString(write->Reason()));
    }
    return QString::fromLocal8Bit(e.what());
}

} // namespace

// The log is kept until replaced, so whoever passes one that captures an object must clear it
// before that object goes, as the main window's destructor does.
void SetReasonLog(std::function<void(const QString& reason)> log) {
    ReasonLog() = std::move(log);
}

void ReportError(const QString& message) {
    if (Reporter()) {
        Reporter()(message);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Rimbota"), message, QMessageBox::Ok);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    // Runs a nested event loop: the caller waits here until the box is closed.
    box.exec();
}

void SetErrorReporter(ErrorReporter reporter) {
    Reporter() = std::move(reporter);
}

void RunGuarded(const std::function<void()>& step) {
    try {
        step();
    } catch (const std::exception& e) {
        ReportError(Reported(e));
    }
}

bool RimbotaApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ReportError(Reported(e));
    }
    // Reached only after an exception: Qt is told the event was not handled.
    return false;
}

} // namespace rimbota
