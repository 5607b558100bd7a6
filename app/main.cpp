// Rimbota: a desktop remote control for Samsung TVs.

#include "app/error_box.h"
#include "app/main_window.h"
#include "app/options_dialog.h"
#include "app/platform_choice.h"
#include "app/session_bus.h"
#include "app/single_instance.h"
#include "app/termination.h"
#include "app/translation.h"

#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#ifndef RIMBOTA_VERSION
#define RIMBOTA_VERSION "0"
#endif

namespace {

constexpr const char* kUsage =
    "Usage: rimbota [--help | --version]\n"
    "\n"
    "A remote control for Samsung TVs on the home network: a window in the\n"
    "bottom-right corner of the screen and an icon in the notification area.\n"
    "A second start shows the remote that is already running.\n"
    "Settings: rimbota-send --settings-path prints the file in use.\n";

// Whether Qt will find a display: a platform was chosen, or X or Wayland is
// there. Qt itself would abort without one.
bool HaveDisplay() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform && std::strncmp(platform, "xcb", 3) != 0 &&
        std::strncmp(platform, "wayland", 7) != 0)
        return true; // offscreen, vnc, ...: no display needed
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

// While Qt opens the display, what it says is held back: should it fail
// (it ends the program with a fatal message), the user gets one line and
// exit status 1, not Qt's paragraph and an abort.
QtMessageHandler g_qtHandler = nullptr;
std::vector<std::pair<QtMsgType, QString>> g_heldMessages;
QMessageLogContext g_noContext;

void HoldWhileOpening(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtFatalMsg) {
        g_heldMessages.emplace_back(type, message);
        return;
    }
    std::fputs(rimbota::PlatformFailureLine(std::getenv("QT_QPA_PLATFORM"),
                                            std::getenv("WAYLAND_DISPLAY"), std::getenv("DISPLAY"))
                   .c_str(),
               stderr);
    std::fflush(stderr);
    std::_Exit(1);
}

void StopHolding() {
    qInstallMessageHandler(g_qtHandler);
    for (const auto& [type, message] : g_heldMessages)
        g_qtHandler(type, g_noContext, message);
    g_heldMessages.clear();
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts("rimbota " RIMBOTA_VERSION);
            return 0;
        }
    }
    if (!HaveDisplay()) {
        std::fputs("rimbota: no display to show the remote on (neither DISPLAY nor "
                   "WAYLAND_DISPLAY is set); run it in a desktop session\n",
                   stderr);
        return 1;
    }

    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (std::optional<std::string> platform = rimbota::ChooseQtPlatform(
            std::getenv("QT_QPA_PLATFORM"), std::getenv("XDG_SESSION_TYPE"),
            std::getenv("WAYLAND_DISPLAY"), std::getenv("DISPLAY"), arguments))
        qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(*platform));

    // Qt's own event loop rather than GLib's, unless the user chose (an empty
    // QT_NO_GLIB keeps GLib's): each of
    // the remote's widgets posts an event as it is made, and GLib's loop wakes
    // itself with a system call for every posted event where Qt's does so once
    // until it runs. Nothing here needs GLib's loop (no GTK dialogs).
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    rimbota::UseOnlyARunningSessionBus();
    g_qtHandler = qInstallMessageHandler(HoldWhileOpening);
    rimbota::RimbotaApplication app(argc, argv);
    StopHolding();
    app.setApplicationName("Rimbota");
    app.setApplicationVersion(RIMBOTA_VERSION);
    QGuiApplication::setDesktopFileName("org.rimbota.Rimbota");
    app.setQuitOnLastWindowClosed(false); // the program lives in the tray while hidden
    rimbota::InstallTranslation(app);
    rimbota::QuitOnTerminationSignals(app);

    // One remote per user and display: a second start shows the first.
    rimbota::SingleInstance instance(rimbota::SingleInstance::NameForThisSession());
    if (instance.HandOverOrListen())
        return 0;

    rimbota::TfrmMain frmMain;
    rimbota::TfrmOptions frmOptions;
    frmMain.SetOptionsDialog(&frmOptions);
    QObject::connect(&instance, &rimbota::SingleInstance::showRequested, &frmMain,
                     [&frmMain] { rimbota::RunGuarded([&] { frmMain.ShowRimbota1Click(); }); });

    // The main window is shown, with its slide-in, as the message loop starts.
    QTimer::singleShot(0, &frmMain,
                       [&frmMain] { rimbota::RunGuarded([&] { frmMain.ShowRimbota1Click(); }); });
    return app.exec();
}
