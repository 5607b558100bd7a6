#pragma once

// What the remote window takes from its surroundings. Every member has a
// working default; a test replaces the parts it needs to watch or control.

#include "controls/tray_platform.h"

#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace rimbota {

class HostSystem;
class SocketApi;
class WakeNetwork;
class WsConnection;

struct RemoteServices {
    std::string settingsPath;                                    // empty: the program's own file
    HostSystem* hostSystem = nullptr;                            // nullptr: this machine's
    SocketApi* sockets = nullptr;                                // nullptr: the system's
    std::function<std::unique_ptr<TrayPlatform>()> trayPlatform; // empty: the desktop's
    std::function<QRect()> workArea;                             // empty: the screen's work area
    // The first-run question; nothing when the user cancels or closes it.
    // Empty: the address box, with a search for TVs running meanwhile.
    std::function<std::optional<QString>(QWidget* parent)> askTvAddress;
    // The program that finds TVs for the address box (JSON lines of
    // rimbota-discover); empty: rimbota-discover beside this program.
    QString discoverProgram;
    int slideMilliseconds = 500;
    int answerMilliseconds = 1000; // how long the TV's answer to a command is waited for
    // The WebSocket client for TVs of 2016 and later; empty: the library's.
    std::function<std::unique_ptr<WsConnection>()> wsConnection;
    WakeNetwork* wakeNetwork = nullptr; // nullptr: this machine's
    // Where a TV says what kind it is (GET /api/v2/), and for how long at most.
    unsigned short tvInfoPort = 8001;
    int tvInfoMilliseconds = 1000;
    std::function<void()> quit; // empty: end the application
};

} // namespace rimbota
