#pragma once

// The one place where errors raised by a step of the program are shown: the
// step is abandoned, its message goes into a message box, and the program
// goes on.

#include <QApplication>
#include <QString>
#include <functional>

namespace rimbota {

using ErrorReporter = std::function<void(const QString& message)>;

// Shows message in the error box (or hands it to the reporter a test set).
void ReportError(const QString& message);
// Replaces the error box; an empty reporter puts the box back.
void SetErrorReporter(ErrorReporter reporter);

// Where an error says more than its message (another process holds the
// settings' lock, say), the reason goes to standard error and to this.
void SetReasonLog(std::function<void(const QString& reason)> log);

// Runs step; an error it raises is reported and goes no further.
void RunGuarded(const std::function<void()>& step);

// The application object: the last line of defence for an error that
// escapes an event handler.
class RimbotaApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace rimbota
