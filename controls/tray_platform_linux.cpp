/*
 * Keeps one Qt tray icon per pair of window and id, and steers them with add, modify and delete
 * commands in the Win32 style. A click on an icon travels the other way: Qt's activation reason is
 * turned into button messages, which are dispatched to the window given when the icon was added.
 * Tips, balloons, geometry and menus find their icon by the same pair, so an add has to come
 * before them.
 */
#include "controls/tray_platform.h"

#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QGuiApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>
#include <algorithm>
#include <map>
#include <memory>

namespace rimbota {
namespace {

// The notification area on QSystemTrayIcon: an add shows an icon, a modify
// updates its picture and tip, a delete hides it. Clicks come back as the
// mouse reports of the icon's message window.
class QtTrayPlatform final : public TrayPlatform {
public:
    bool ShellNotifyIcon(NotifyCommand command, const NotifyIconData& data) override {
        const Key key{data.hWnd, data.uID};
        auto it = m_icons.find(key);
        if (command == NotifyCommand::Delete) {
            // Erasing destroys the icon, and its click connection goes with it; a second delete
            // finds nothing and returns false.
            if (it == m_icons.end())
                return false;
            m_icons.erase(it);
            return true;
        }
        // Only an add may go on without an entry, since the iterator is dereferenced below.
        if (command == NotifyCommand::Modify && it == m_icons.end())
            return false;
        if (command == NotifyCommand::Add) {
            if (it != m_icons.end())
                return false;
            it = m_icons.emplace(key, std::make_unique<QSystemTrayIcon>()).first;
            QSystemTrayIcon* icon = it->second.get();
            // Window, message and id are copied here, so a later modify with another
            // uCallbackMessage does not change where clicks go.
            QObject::connect(icon, &QSystemTrayIcon::activated, icon,
                             [window = data.hWnd, message = data.uCallbackMessage,
                              id = data.uID](QSystemTrayIcon::ActivationReason reason) {
                                 Report(window, message, id, reason);
                             });
        }
        QSystemTrayIcon* icon = it->second.get();
        // Only the flagged fields are applied; the others keep what an earlier call set.
        if (data.uFlags & kNotifyIcon)
            icon->setIcon(data.hIcon);
        if (data.uFlags & kNotifyTip) {
            // A tip that fills the whole array has no terminator: find then gives the array's end,
            // and the length stays within it.
            const auto end = std::find(data.szTip.begin(), data.szTip.end(), '\0');
            icon->setToolTip(QString::fromLocal8Bit(data.szTip.data(), end - data.szTip.begin()));
        }
        icon->show();
        return true;
    }

    QPoint CursorPos() override { return QCursor::pos(); }
    // Asks the window system for the keys held now, as the last event this program received may be
    // out of date.
    Qt::KeyboardModifiers KeyState() override { return QGuiApplication::queryKeyboardModifiers(); }
    void HideWindow(QWidget* window) override {
        if (window)
            window->hide();
    }
    void SetForegroundWindow(QWidget* window) override {
        if (window && window->isVisible()) {
            window->raise();
            window->activateWindow();
        }
    }
    // Blocks in the menu's own event loop until the menu closes.
    void PopupMenu(QMenu* menu, const QPoint& pos) override { menu->exec(pos); }
    bool TrayAvailable() override { return QSystemTrayIcon::isSystemTrayAvailable(); }
    QRect IconGeometry(const NotifyIconData& data) override {
        auto it = m_icons.find(Key{data.hWnd, data.uID});
        return it == m_icons.end() ? QRect() : it->second->geometry();
    }
    bool Notify(const NotifyIconData& data, const QString& title, const QString& message) override {
        auto it = m_icons.find(Key{data.hWnd, data.uID});
        if (it == m_icons.end() || !it->second->isVisible())
            return false;
        it->second->showMessage(title, message, QSystemTrayIcon::Warning, 10000);
        return true;
    }

    // The icon does not take ownership of the menu. A null menu detaches the earlier one and gives
    // false. The bus is asked only once the icon is found.
    bool HandMenuToTray(const NotifyIconData& data, QMenu* menu) override {
        auto it = m_icons.find(Key{data.hWnd, data.uID});
        if (it == m_icons.end() || !StatusNotifierHost())
            return false;
        it->second->setContextMenu(menu);
        return menu != nullptr;
    }

private:
    using Key = std::pair<TrayMessageWindow*, unsigned>;

    // Whether Qt shows the icons as StatusNotifierItems: a host is
    // registered with the watcher on the session bus. Qt asks the same,
    // once, as it makes the first icon.
    static bool StatusNotifierHost() {
        // Worked out on the first call and kept for the life of the process, so a host that
        // registers later goes unnoticed.
        static const bool host = [] {
            QDBusConnection bus = QDBusConnection::sessionBus();
            if (!bus.isConnected() || !bus.interface() ||
                !bus.interface()->isServiceRegistered("org.kde.StatusNotifierWatcher"))
                return false;
            QDBusInterface watcher("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                   "org.kde.StatusNotifierWatcher", bus);
            // A property that cannot be read comes back as an invalid variant, which counts as
            // false.
            return watcher.property("IsStatusNotifierHostRegistered").toBool();
        }();
        return host;
    }

    static void Post(TrayMessageWindow* window, unsigned message, unsigned id, unsigned mouse) {
        TMessage m{message, id, static_cast<std::intptr_t>(mouse), 0};
        window->Dispatch(m);
    }

    static void Report(TrayMessageWindow* window, unsigned message, unsigned id,
                       QSystemTrayIcon::ActivationReason reason) {
        // Qt reports a click once, as a whole, so it is replayed as a press and then a release; a
        // double click is a single message.
        switch (reason) {
        case QSystemTrayIcon::Trigger:
            Post(window, message, id, kTrayLeftDown);
            Post(window, message, id, kTrayLeftUp);
            break;
        case QSystemTrayIcon::Context:
            Post(window, message, id, kTrayRightDown);
            Post(window, message, id, kTrayRightUp);
            break;
        case QSystemTrayIcon::MiddleClick:
            Post(window, message, id, kTrayMiddleDown);
            Post(window, message, id, kTrayMiddleUp);
            break;
        case QSystemTrayIcon::DoubleClick:
            Post(window, message, id, kTrayLeftDoubleClick);
            break;
        case QSystemTrayIcon::Unknown:
            break;
        }
    }

    // Owns the icons. With the window in the key, two windows can use the same id.
    std::map<Key, std::unique_ptr<QSystemTrayIcon>> m_icons;
};

} // namespace

std::unique_ptr<TrayPlatform> CreateSystemTrayPlatform() {
    return std::make_unique<QtTrayPlatform>();
}

} // namespace rimbota
