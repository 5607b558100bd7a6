#include "controls/tray_platform.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>
#include <map>

namespace rimbota {
namespace {

// The notification area on QSystemTrayIcon: an add shows an icon, a modify
// updates its picture and tip, a delete hides it. Clicks come back as the
// mouse reports of the icon's message window.
class QtTrayPlatform final : public TrayPlatform {
public:
    ~QtTrayPlatform() override {
        for (auto& [key, icon] : m_icons)
            delete icon;
    }

    bool ShellNotifyIcon(NotifyCommand command, const NotifyIconData& data) override {
        const Key key{data.hWnd, data.uID};
        auto it = m_icons.find(key);
        if (command == NotifyCommand::NIM_DELETE) {
            if (it == m_icons.end())
                return false;
            delete it->second;
            m_icons.erase(it);
            return true;
        }
        if (command == NotifyCommand::NIM_MODIFY && it == m_icons.end())
            return false;
        if (command == NotifyCommand::NIM_ADD) {
            if (it != m_icons.end())
                return false;
            it = m_icons.emplace(key, new QSystemTrayIcon).first;
            QSystemTrayIcon* icon = it->second;
            QObject::connect(icon, &QSystemTrayIcon::activated, icon,
                             [window = data.hWnd, message = data.uCallbackMessage,
                              id = data.uID](QSystemTrayIcon::ActivationReason reason) {
                                 Report(window, message, id, reason);
                             });
        }
        QSystemTrayIcon* icon = it->second;
        if (data.uFlags & NIF_ICON)
            icon->setIcon(data.hIcon);
        if (data.uFlags & NIF_TIP) {
            const auto end = std::find(data.szTip.begin(), data.szTip.end(), '\0');
            icon->setToolTip(QString::fromLocal8Bit(data.szTip.data(), end - data.szTip.begin()));
        }
        icon->show();
        return true;
    }

    QPoint CursorPos() override { return QCursor::pos(); }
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
    void PopupMenu(QMenu* menu, const QPoint& pos) override { menu->exec(pos); }
    bool TrayAvailable() override { return QSystemTrayIcon::isSystemTrayAvailable(); }
    QRect IconGeometry(const NotifyIconData& data) override {
        auto it = m_icons.find(Key{data.hWnd, data.uID});
        return it == m_icons.end() ? QRect() : it->second->geometry();
    }

private:
    using Key = std::pair<TrayMessageWindow*, unsigned>;

    static void Post(TrayMessageWindow* window, unsigned message, unsigned id, unsigned mouse) {
        TMessage m{message, id, static_cast<std::intptr_t>(mouse), 0};
        window->Dispatch(m);
    }

    static void Report(TrayMessageWindow* window, unsigned message, unsigned id,
                       QSystemTrayIcon::ActivationReason reason) {
        switch (reason) {
        case QSystemTrayIcon::Trigger:
            Post(window, message, id, WM_LBUTTONDOWN);
            Post(window, message, id, WM_LBUTTONUP);
            break;
        case QSystemTrayIcon::Context:
            Post(window, message, id, WM_RBUTTONDOWN);
            Post(window, message, id, WM_RBUTTONUP);
            break;
        case QSystemTrayIcon::MiddleClick:
            Post(window, message, id, WM_MBUTTONDOWN);
            Post(window, message, id, WM_MBUTTONUP);
            break;
        case QSystemTrayIcon::DoubleClick:
            Post(window, message, id, WM_LBUTTONDBLCLK);
            break;
        case QSystemTrayIcon::Unknown:
            break;
        }
    }

    std::map<Key, QSystemTrayIcon*> m_icons;
};

} // namespace

std::unique_ptr<TrayPlatform> CreateSystemTrayPlatform() {
    return std::make_unique<QtTrayPlatform>();
}

} // namespace rimbota
