#pragma once

// The remote window's services with every seam a recording one: nothing is
// dialled, looked up, searched for, woken or shown in a real tray. A test
// that needs a real part (a loopback TV's sockets, a real slide) sets it
// in the services it takes.

#include "app/remote_services.h"
#include "testing/files.h"
#include "testing/recording_host_system.h"
#include "testing/recording_socket_api.h"
#include "testing/recording_tray_platform.h"
#include "testing/recording_wake_network.h"
#include "testing/recording_ws_connection.h"

#include <QRect>
#include <QTemporaryDir>

namespace rimbota::test {

struct RecordingRemote {
    // settings: the file's content; a null array leaves the file missing.
    explicit RecordingRemote(const QByteArray& settings) {
        if (!settings.isNull())
            WriteFile(IniPath(), settings);
    }

    QString IniPath() const { return dir.filePath("Rimbota.ini"); }

    // The services to make a TfrmMain with (slides take no time).
    RemoteServices Services() {
        RemoteServices s;
        s.settingsPath = IniPath().toStdString();
        s.sockets = &sockets;
        s.hostSystem = &hosts;
        s.trayPlatform = [this] {
            auto platform = std::make_unique<RecordingPlatform>(tray);
            platform->available = &trayAvailable;
            return platform;
        };
        s.workArea = [this] { return workArea; };
        // A search for TVs finds nothing: there is no such program.
        s.discoverProgram = dir.filePath("no-discover");
        s.wsConnection = [this] { return std::make_unique<RecordingWsConnection>(ws); };
        s.wakeNetwork = &wake;
        s.slideMilliseconds = 0;
        return s;
    }

    QTemporaryDir dir;
    RecordingSocketApi sockets;
    RecordingHostSystem hosts;
    RecordingWakeNetwork wake;
    WsOpenings ws; // outlives the window and its channel's worker
    QStringList tray;
    bool trayAvailable = true;
    QRect workArea{0, 0, 1920, 1040};
};

} // namespace rimbota::test
