#pragma once

// The remote window's services with every seam a recording one: nothing is
// dialled, looked up, searched for or shown in a real tray.

#include "app/remote_services.h"
#include "testing/files.h"
#include "testing/recording_host_system.h"
#include "testing/recording_socket_api.h"
#include "testing/recording_tray_platform.h"

#include <QTemporaryDir>

namespace rimbota::test {

struct RecordingRemote {
    // settings: the file's content; a null array leaves the file missing.
    explicit RecordingRemote(const QByteArray& settings) {
        if (!settings.isNull())
            WriteFile(dir.filePath("Rimbota.ini"), settings);
    }

    // The services to make a TfrmMain with (slides take no time).
    RemoteServices Services() {
        RemoteServices s;
        s.settingsPath = dir.filePath("Rimbota.ini").toStdString();
        s.sockets = &sockets;
        s.hostSystem = &hosts;
        s.trayPlatform = [this] { return std::make_unique<RecordingPlatform>(tray); };
        s.slideMilliseconds = 0;
        return s;
    }

    QTemporaryDir dir;
    RecordingSocketApi sockets;
    RecordingHostSystem hosts;
    QStringList tray;
};

} // namespace rimbota::test
