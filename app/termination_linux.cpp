/*
 * Turns the ending signals into an ordinary quit: the handler writes a byte into a pipe, and a
 * notifier on its other end calls quit() from the event loop, where Qt code may run.
 */
#include "app/termination.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace rimbota {
namespace {

int g_wake[2] = {-1, -1}; // written by the handler, read by the event loop

void Handle(int) {
    const char byte = 1;
    // write() may change errno, which the interrupted code could be about to read.
    const int saved = errno;
    [[maybe_unused]] const ssize_t n = ::write(g_wake[1], &byte, 1); // async-signal-safe
    errno = saved;
}

} // namespace

void QuitOnTerminationSignals(QCoreApplication& app) {
    // Non-blocking: a full pipe cannot hold up the handler, and the draining loop below ends.
    if (g_wake[0] >= 0 || ::pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_wake[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        char buffer[16];
        while (::read(g_wake[0], buffer, sizeof buffer) > 0) {
        }
        app.quit();
    });
    struct sigaction action {};
    action.sa_handler = Handle;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

} // namespace rimbota
