// Rimbota: a desktop remote control for Samsung TVs.

#include "app/error_box.h"
#include "app/main_window.h"
#include "app/options_dialog.h"
#include "app/platform_choice.h"

#include <QTimer>
#include <cstdlib>

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (std::optional<std::string> platform = rimbota::ChooseQtPlatform(
            std::getenv("QT_QPA_PLATFORM"), std::getenv("XDG_SESSION_TYPE"),
            std::getenv("WAYLAND_DISPLAY"), std::getenv("DISPLAY"), arguments))
        qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(*platform));

    rimbota::RimbotaApplication app(argc, argv);
    app.setApplicationName("Rimbota");
    app.setQuitOnLastWindowClosed(false); // the program lives in the tray while hidden

    rimbota::TfrmMain frmMain;
    rimbota::TfrmOptions frmOptions;
    frmMain.SetOptionsDialog(&frmOptions);

    // The main window is shown, with its slide-in, as the message loop starts.
    QTimer::singleShot(0, &frmMain,
                       [&frmMain] { rimbota::RunGuarded([&] { frmMain.ShowRimbota1Click(); }); });
    return app.exec();
}
