#pragma once

// The signals that ask a program to end (SIGTERM from a session that
// closes, SIGINT from a terminal, SIGHUP) end the remote's event loop, as
// closing it does, so that it lets go of what it holds in order: its
// single-instance socket is removed, its tray icon taken down.

class QCoreApplication;

namespace rimbota {

void QuitOnTerminationSignals(QCoreApplication& app);

} // namespace rimbota
