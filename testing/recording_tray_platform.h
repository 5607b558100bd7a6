#pragma once

#include "controls/tray_platform.h"

#include <QMenu>
#include <QStringList>
#include <QWidget>

namespace rimbota::test {

// Records what the icon asks of the desktop; dials no real notification area.
class RecordingPlatform : public TrayPlatform {
public:
    explicit RecordingPlatform(QStringList& log) : m_log(log) {}
    Qt::KeyboardModifiers keys;
    bool* available = nullptr;   // whether there is a notification area; yes when not set
    bool trayShowsMenus = false; // as a StatusNotifierItem host does
    QMenu* menuHanded = nullptr; // the menu last handed to the area

    NotifyIconData last; // the record of the latest add, modify or delete

    bool ShellNotifyIcon(NotifyCommand command, const NotifyIconData& data) override {
        last = data;
        static const char* names[] = {"add", "modify", "delete"};
        QString entry = names[int(command)];
        if (command != NotifyCommand::Delete) {
            entry += " icon:" +
                     QString::number(data.hIcon.pixmap(8).toImage().pixel(0, 0) & 0xFFFFFF, 16);
            const QByteArray tip(data.szTip.data());
            if (!tip.isEmpty())
                entry += " tip:" + QString::fromLocal8Bit(tip);
        }
        m_log << entry;
        return true;
    }
    QPoint CursorPos() override { return {11, 22}; }
    Qt::KeyboardModifiers KeyState() override { return keys; }
    void HideWindow(QWidget* w) override { m_log << "hide " + w->objectName(); }
    void SetForegroundWindow(QWidget*) override {}
    void PopupMenu(QMenu* menu, const QPoint& pos) override {
        m_log << QString("menu %1 at %2,%3").arg(menu->objectName()).arg(pos.x()).arg(pos.y());
    }
    bool TrayAvailable() override { return !available || *available; }
    QRect IconGeometry(const NotifyIconData&) override { return {}; }
    bool HandMenuToTray(const NotifyIconData&, QMenu* menu) override {
        menuHanded = menu;
        return trayShowsMenus && menu;
    }
    bool Notify(const NotifyIconData&, const QString& title, const QString& message) override {
        m_log << "notify " + title + ": " + message;
        return true;
    }

private:
    QStringList& m_log;
};

} // namespace rimbota::test
