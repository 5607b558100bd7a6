#pragma once

// The program's icon in the desktop's notification area: turns the area's
// mouse reports into events, opens a linked popup menu at the pointer, and,
// when asked to, takes the program off the task bar into the tray when its
// main window is minimised.

#include "controls/tray_platform.h"

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QWidget;

namespace rimbota {

enum TMouseButton { mbLeft, mbRight, mbMiddle };

enum TShiftStateFlag : unsigned {
    ssShift = 1 << 0,
    ssAlt = 1 << 1,
    ssCtrl = 1 << 2,
    ssLeft = 1 << 3,
    ssRight = 1 << 4,
    ssMiddle = 1 << 5,
};
using TShiftState = unsigned;

class TZIBCustomIcon : public QObject, public TrayMessageWindow {
    Q_OBJECT
public:
    using NotifyEvent = std::function<void(QObject* sender)>;
    using MouseEvent =
        std::function<void(QObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;
    using MouseMoveEvent = std::function<void(QObject* sender, TShiftState shift, int x, int y)>;

    // mainWindow: the program's main window, the one the icon hides,
    // activates and watches for minimising (none: nothing is hidden).
    // platform: nullptr for the desktop's own notification area.
    TZIBCustomIcon(QObject* owner, QWidget* mainWindow,
                   std::unique_ptr<TrayPlatform> platform = nullptr);
    ~TZIBCustomIcon() override;

    const QIcon& Icon() const { return m_icon; }
    void SetIcon(const QIcon& icon);
    bool Visible() const { return m_visible; }
    void SetVisible(bool value);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool value) { m_enabled = value; }
    const QString& Hint() const { return m_hint; }
    void SetHint(const QString& hint);
    bool ShowHint() const { return m_showHint; }
    void SetShowHint(bool value);
    QMenu* PopupMenu() const { return m_popupMenu; }
    void SetPopupMenu(QMenu* menu);
    // A message for the user from the icon, while it is in the notification
    // area; false where it is not.
    bool Notify(const QString& title, const QString& message);
    bool HideTaskBtn() const { return m_hideTaskBtn; }
    void SetHideTaskBtn(bool value) { m_hideTaskBtn = value; }
    bool LeftBtnPopup() const { return m_leftBtnPopup; }
    void SetLeftBtnPopup(bool value) { m_leftBtnPopup = value; }

    bool IconAdded() const { return m_iconAdded; }
    // The notification area shows the menu itself, so a right click does not.
    bool TrayShowsMenu() const { return m_trayShowsMenu; }
    bool ClickPending() const { return m_clickPending; }
    const NotifyIconData& IconData() const { return m_iconData; }
    TrayPlatform& Platform() const { return *m_platform; }

    NotifyEvent OnClick;
    NotifyEvent OnDblClick;
    MouseEvent OnMouseDown;
    MouseEvent OnMouseUp;
    MouseMoveEvent OnMouseMove;

    // The message window's procedure: the notification area's reports.
    virtual void IconWndProc(TMessage& message);
    void Dispatch(TMessage& message) override { IconWndProc(message); }

    // Hides the program's windows and shows the icon.
    void HideToTray();
    TShiftState CurrentShiftState() const;

protected:
    virtual void DoClick();
    virtual void DoDblClick();
    virtual void DoMouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void DoMouseUp(TMouseButton button, TShiftState shift, int x, int y);
    virtual void DoMouseMove(TShiftState shift, int x, int y);

    // Watches the main window for minimising.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateIcon();
    void UpdateTip();
    void IconChanged();
    void PopupAtCursor();
    void HandMenuToTray();

    std::unique_ptr<TrayPlatform> m_platform;
    NotifyIconData m_iconData;
    QIcon m_icon;
    bool m_enabled = true;
    QString m_hint;
    bool m_showHint = false;
    bool m_visible = false;
    QPointer<QMenu> m_popupMenu;
    QMetaObject::Connection m_menuGone;
    bool m_iconAdded = false;
    bool m_trayShowsMenu = false;
    bool m_clickPending = false;
    bool m_hideTaskBtn = false;
    bool m_leftBtnPopup = false;
    QPointer<QWidget> m_mainWindow;
};

// The icon as the remote window holds it; adds nothing of its own.
class TZIBTRAYICON : public TZIBCustomIcon {
    Q_OBJECT
public:
    using TZIBCustomIcon::TZIBCustomIcon;
};

} // namespace rimbota
