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

// Mouse actions on the icon, reported by their window-message numbers.
enum TrayMouseMessage : unsigned {
    WM_MOUSEMOVE = 0x200,
    WM_LBUTTONDOWN = 0x201,
    WM_LBUTTONUP = 0x202,
    WM_LBUTTONDBLCLK = 0x203,
    WM_RBUTTONDOWN = 0x204,
    WM_RBUTTONUP = 0x205,
    WM_RBUTTONDBLCLK = 0x206,
    WM_MBUTTONDOWN = 0x207,
    WM_MBUTTONUP = 0x208,
    WM_MBUTTONDBLCLK = 0x209,
};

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

inline constexpr unsigned NIF_MESSAGE = 1, NIF_ICON = 2, NIF_TIP = 4;

// What an add, modify or delete hands the notification area.
struct NotifyIconData {
    unsigned cbSize = 88;
    TrayMessageWindow* hWnd = nullptr;
    unsigned uID = 0;
    unsigned uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    unsigned uCallbackMessage = TrayCallbackMessage;
    QIcon hIcon;
    std::array<char, 64> szTip{}; // the tip and a NUL byte, or all zero
};

enum class NotifyCommand { NIM_ADD = 0, NIM_MODIFY = 1, NIM_DELETE = 2 };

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
};

// The desktop's own notification area.
std::unique_ptr<TrayPlatform> CreateSystemTrayPlatform();

} // namespace rimbota
