#include "controls/tray_icon.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <QWidget>
#include <QWindowStateChangeEvent>
#include <algorithm>

namespace rimbota {
namespace {

// The text cut to at most max characters (a character outside the Basic
// Multilingual Plane is one, not two), in the local 8-bit encoding.
QByteArray CutTip(const QString& text, int max) {
    // Counts characters but advances in UTF-16 units, so a surrogate pair is not split: with max
    // 2, the text "a", an emoji, "b" is cut at 1 + 2 = 3 units and loses only the "b".
    qsizetype end = 0;
    for (int n = 0; n < max && end < text.size(); ++n)
        end += (text[end].isHighSurrogate() && end + 1 < text.size()) ? 2 : 1;
    return text.left(end).toLocal8Bit();
}

} // namespace

TZIBCustomIcon::TZIBCustomIcon(QObject* owner, QWidget* mainWindow,
                               std::unique_ptr<TrayPlatform> platform)
    : QObject(owner), m_platform(platform ? std::move(platform) : CreateSystemTrayPlatform()),
      m_mainWindow(mainWindow) {
    m_iconData.hWnd = this;
    // The application-window hook: the main window's minimising.
    if (m_mainWindow)
        m_mainWindow->installEventFilter(this);
}

TZIBCustomIcon::~TZIBCustomIcon() {
    // Must come before m_icon is cleared: UpdateIcon returns at once on a null icon and would not
    // send the delete.
    SetVisible(false);
    m_icon = QIcon();
    if (m_mainWindow)
        m_mainWindow->removeEventFilter(this);
}

void TZIBCustomIcon::SetIcon(const QIcon& icon) {
    m_icon = icon;
    IconChanged();
}

void TZIBCustomIcon::IconChanged() {
    UpdateIcon();
}

void TZIBCustomIcon::SetVisible(bool value) {
    if (value == m_visible)
        return;
    m_visible = value;
    UpdateIcon();
}

void TZIBCustomIcon::SetHint(const QString& hint) {
    if (hint == m_hint)
        return;
    m_hint = hint;
    UpdateTip();
}

void TZIBCustomIcon::SetShowHint(bool value) {
    if (value == m_showHint)
        return;
    m_showHint = value;
    UpdateTip();
}

bool TZIBCustomIcon::Notify(const QString& title, const QString& message) {
    return m_iconAdded && m_platform->Notify(m_iconData, title, message);
}

void TZIBCustomIcon::SetPopupMenu(QMenu* menu) {
    // The previous menu's connection goes first; otherwise its later destruction would clear
    // m_popupMenu although another menu is set by then.
    QObject::disconnect(m_menuGone);
    m_popupMenu = menu;
    if (menu)
        m_menuGone = connect(menu, &QObject::destroyed, this, [this] { m_popupMenu = nullptr; });
    HandMenuToTray();
}

void TZIBCustomIcon::HandMenuToTray() {
    // A menu set before the icon is added just waits in m_popupMenu; UpdateIcon calls here again
    // after the add.
    if (m_iconAdded)
        m_trayShowsMenu = m_platform->HandMenuToTray(m_iconData, m_popupMenu);
}

// Without a picture nothing is sent, so SetVisible(true) on an icon that has none takes effect at
// the SetIcon that supplies it. Hidden and not added sends nothing either.
void TZIBCustomIcon::UpdateIcon() {
    if (m_icon.isNull())
        return;
    if (!m_visible) {
        if (m_iconAdded) {
            m_platform->ShellNotifyIcon(NotifyCommand::Delete, m_iconData);
            m_iconAdded = false;
        }
        return;
    }
    m_iconData.hIcon = m_icon;
    if (!m_iconAdded) {
        m_platform->ShellNotifyIcon(NotifyCommand::Add, m_iconData);
        m_iconAdded = true;
        // Needs m_iconAdded already true. A delete followed by an add makes a new icon, so the
        // menu is handed over again each time.
        HandMenuToTray();
    } else {
        m_platform->ShellNotifyIcon(NotifyCommand::Modify, m_iconData);
    }
}

void TZIBCustomIcon::UpdateTip() {
    // Clearing the whole buffer keeps the tail of a longer earlier tip from showing behind a
    // shorter one.
    m_iconData.szTip.fill('\0');
    if (!m_hint.isEmpty() && m_showHint) {
        // Two limits apply: 63 characters, then 252 of the 253 bytes, so that the last byte stays
        // NUL.
        const QByteArray tip = CutTip(m_hint, kMaxTipCharacters)
                                   .left(static_cast<qsizetype>(m_iconData.szTip.size()) - 1);
        std::copy(tip.begin(), tip.end(), m_iconData.szTip.begin());
    }
    UpdateIcon();
}

// Reports the keys alone; IconWndProc adds the flag of the button concerned.
TShiftState TZIBCustomIcon::CurrentShiftState() const {
    const Qt::KeyboardModifiers keys = m_platform->KeyState();
    TShiftState shift = 0;
    if (keys & Qt::ShiftModifier)
        shift |= ssShift;
    if (keys & Qt::ControlModifier)
        shift |= ssCtrl;
    if (keys & Qt::AltModifier)
        shift |= ssAlt;
    return shift;
}

void TZIBCustomIcon::IconWndProc(TMessage& message) {
    if (message.Msg != TrayCallbackMessage) {
        message.Result = 0; // nothing else is meant for this window
        return;
    }
    if (!m_enabled)
        return;
    const auto action = static_cast<unsigned>(message.LParam);
    if (action < kTrayMouseMove || action > kTrayMiddleDoubleClick)
        return;
    const TShiftState shift = CurrentShiftState();
    const QPoint pos = m_platform->CursorPos();
    const int x = pos.x();
    const int y = pos.y();
    switch (action) {
    case kTrayMouseMove:
        DoMouseMove(shift, x, y);
        break;
    case kTrayLeftDown:
        DoMouseDown(mbLeft, shift | ssLeft, x, y);
        // Set after the handler has run. With m_leftBtnPopup it is taken back before the menu
        // opens, because PopupMenu returns only when the menu has closed, and the release that
        // follows must not count as a click.
        m_clickPending = true;
        if (m_leftBtnPopup) {
            m_clickPending = false;
            PopupAtCursor();
        }
        break;
    case kTrayLeftUp:
        if (m_clickPending) {
            // Cleared before the handler, so a release reported while OnClick still runs does not
            // click again. OnClick comes before OnMouseUp; a release without a pending press gives
            // OnMouseUp alone.
            m_clickPending = false;
            DoClick();
        }
        DoMouseUp(mbLeft, shift | ssLeft, x, y);
        break;
    case kTrayRightDown:
        DoMouseDown(mbRight, shift | ssRight, x, y);
        // Where the tray shows the menu itself, opening it here too would show it twice.
        if (!m_trayShowsMenu)
            PopupAtCursor();
        break;
    case kTrayRightUp:
        DoMouseUp(mbRight, shift | ssRight, x, y);
        break;
    case kTrayMiddleDown:
        DoMouseDown(mbMiddle, shift | ssMiddle, x, y);
        break;
    case kTrayMiddleUp:
        DoMouseUp(mbMiddle, shift | ssMiddle, x, y);
        break;
    case kTrayLeftDoubleClick:
    case kTrayRightDoubleClick:
    case kTrayMiddleDoubleClick:
        DoDblClick();
        break;
    }
}

void TZIBCustomIcon::PopupAtCursor() {
    if (!m_popupMenu)
        return;
    // Read before the waiting events run, so the menu opens where the pointer was then, even if it
    // moves on meanwhile.
    const QPoint pos = m_platform->CursorPos();
    QCoreApplication::processEvents();
    if (!m_popupMenu)
        return; // went away meanwhile
    m_platform->SetForegroundWindow(m_mainWindow);
    m_platform->PopupMenu(m_popupMenu, pos);
}

void TZIBCustomIcon::HideToTray() {
    m_platform->HideWindow(m_mainWindow);
    SetVisible(true);
}

bool TZIBCustomIcon::eventFilter(QObject* watched, QEvent* event) {
    // The event arrives after the change, so windowState() is the new state and oldState() the
    // previous one. Requiring both tests limits this to the step into minimised; a further change
    // while minimised does not hide the window again.
    if (watched == m_mainWindow && event->type() == QEvent::WindowStateChange && m_hideTaskBtn &&
        (m_mainWindow->windowState() & Qt::WindowMinimized) &&
        !(static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMinimized))
        HideToTray();
    return false; // the window handles the minimise as usual
}

void TZIBCustomIcon::DoClick() {
    if (OnClick)
        OnClick(this);
}
void TZIBCustomIcon::DoDblClick() {
    if (OnDblClick)
        OnDblClick(this);
}
void TZIBCustomIcon::DoMouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseDown)
        OnMouseDown(this, button, shift, x, y);
}
void TZIBCustomIcon::DoMouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseUp)
        OnMouseUp(this, button, shift, x, y);
}
void TZIBCustomIcon::DoMouseMove(TShiftState shift, int x, int y) {
    if (OnMouseMove)
        OnMouseMove(this, shift, x, y);
}

} // namespace rimbota
