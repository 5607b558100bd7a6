#pragma once

// What the tray icon needs of the desktop: the notification area's add,
// modify and delete of an icon, the mouse reports it sends back, the pointer
// and the keyboard state, and showing, hiding and activating windows. One
// implementation per platform; tests put a recording one in its place.

#include <QIcon>
#include <QPoint>
#include <QRect>
#include <array>
#include <cstdint>
#include <memory>

class QMenu;
class QWidget;

namespace rimbota {

// Mouse actions on the icon, as the notification area reports them (the
// numbers of the corresponding mouse messages).
inline constexpr unsigned kTrayMouseMove = 0x200;
inline constexpr unsigned kTrayLeftDown = 0x201;
inline constexpr unsigned kTrayLeftUp = 0x202;
inline constexpr unsigned kTrayLeftDoubleClick = 0x203;
inline constexpr unsigned kTrayRightDown = 0x204;
inline constexpr unsigned kTrayRightUp = 0x205;
inline constexpr unsigned kTrayRightDoubleClick = 0x206;
inline constexpr unsigned kTrayMiddleDown = 0x207;
inline constexpr unsigned kTrayMiddleUp = 0x208;
inline constexpr unsigned kTrayMiddleDoubleClick = 0x209;

// The message the notification area sends the icon's message window.
inline constexpr unsigned TrayCallbackMessage = 0x444; // WM_USER + 68

struct TMessage {
    unsigned Msg = 0;
    std::uintptr_t WParam = 0;
    std::intptr_t LParam = 0; // for TrayCallbackMessage: the mouse action
    std::intptr_t Result = 0;
};

// The hidden window the notification area reports to.
class TrayMessageWindow {
public:
    virtual ~TrayMessageWindow() = default;
    virtual void Dispatch(TMessage& message) = 0;
};

// Which parts of the record an add or modify carries.
inline constexpr unsigned kNotifyMessage = 1, kNotifyIcon = 2, kNotifyTip = 4;

// The most characters of a tip the notification area shows.
inline constexpr int kMaxTipCharacters = 63;

// What an add, modify or delete hands the notification area.
struct NotifyIconData {
    unsigned cbSize = 88; // the record size the shell checks
    TrayMessageWindow* hWnd = nullptr;
    unsigned uID = 0;
    unsigned uFlags = kNotifyMessage | kNotifyIcon | kNotifyTip;
    unsigned uCallbackMessage = TrayCallbackMessage;
    QIcon hIcon;
    // The tip, at most kMaxTipCharacters characters in the local 8-bit
    // encoding, and a NUL byte; or all zero. Room for any 63 characters in
    // UTF-8, where one character may take four bytes.
    std::array<char, 4 * 63 + 1> szTip{};
};

enum class NotifyCommand { Add = 0, Modify = 1, Delete = 2 };

class TrayPlatform {
public:
    virtual ~TrayPlatform() = default;

    // The answer is the platform's; the icon does not look at it.
    virtual bool ShellNotifyIcon(NotifyCommand command, const NotifyIconData& data) = 0;
    virtual QPoint CursorPos() = 0;
    virtual Qt::KeyboardModifiers KeyState() = 0;
    virtual void HideWindow(QWidget* window) = 0;
    virtual void SetForegroundWindow(QWidget* window) = 0;
    // Shows the menu at pos and returns when it has closed.
    virtual void PopupMenu(QMenu* menu, const QPoint& pos) = 0;
    // Whether the desktop has a notification area at all.
    virtual bool TrayAvailable() = 0;
    // Where the icon of data stands on the screen; empty when not known.
    virtual QRect IconGeometry(const NotifyIconData& data) = 0;
    // Where the notification area shows an icon's menu itself (a
    // StatusNotifierItem host, which asks for it over D-Bus and never tells
    // the program of the right click), hands it menu and answers true;
    // false where the program shows it on a right click (XEmbed).
    virtual bool HandMenuToTray(const NotifyIconData& data, QMenu* menu) = 0;
    // A message for the user from the icon of data, as the desktop shows
    // one (a freedesktop notification where a notification server runs, a
    // balloon by the icon elsewhere); false where the icon is not there.
    virtual bool Notify(const NotifyIconData& data, const QString& title,
                        const QString& message) = 0;
};

// The desktop's own notification area.
std::unique_ptr<TrayPlatform> CreateSystemTrayPlatform();

} // namespace rimbota
