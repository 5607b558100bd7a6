/*
 * Filters the key presses of one window before its controls see them. eventFilter sits on the
 * application, picks the first delivery of each press and hands it to HandleKeyPress. That tries,
 * in order, a Clear key that arrives as Delete, Return or Escape for the controls, arrows that
 * move the focus, and last KeyPreview. A result of true ends the event there, and false lets the
 * focused control have it.
 */
#include "controls/dialog_keys.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace rimbota {
namespace {

bool IsDialogKey(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
}

bool IsArrow(int key) {
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}

// A DialogKeyTarget answers for its whole subtree: when it declines, its children are not asked.
bool OfferTo(QWidget* control, int key) {
    if (auto* target = dynamic_cast<DialogKeyTarget*>(control))
        return target->DialogKey(key);
    // A focused push button is pressed by Return, as in any dialog.
    if (auto* button = qobject_cast<QAbstractButton*>(control);
        button && key != Qt::Key_Escape && button->hasFocus() && button->isEnabled()) {
        button->click();
        return true;
    }
    // Child widgets that are windows of their own, such as dialogs, are left out.
    for (QObject* child : control->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w && !w->isWindow() && OfferTo(w, key))
            return true;
    }
    return false;
}

bool CanTakeTabFocus(const QWidget* w, const QWidget* window) {
    return w->window() == window && (w->focusPolicy() & Qt::TabFocus) && w->isVisible() &&
           w->isEnabled();
}

} // namespace

DialogKeys::DialogKeys(QWidget* window) : QObject(window), m_window(window) {
    // Key events go to the focused control and not to the window, so the filter has to sit on the
    // application.
    qApp->installEventFilter(this);
}

DialogKeys::~DialogKeys() {
    if (qApp)
        qApp->removeEventFilter(this);
}

bool DialogKeys::OfferDialogKey(QWidget* window, int qtKey) {
    for (QObject* child : window->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w && !w->isWindow() && OfferTo(w, qtKey))
            return true;
    }
    return false;
}

// The focus chain is a ring, so the loop ends when it is back at from. With controls A, B and C,
// forward from C gives A; if C alone can take the focus, the result is nullptr.
QWidget* DialogKeys::NextInTabOrder(QWidget* from, bool forward) {
    QWidget* window = from->window();
    QWidget* w = from;
    do {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (CanTakeTabFocus(w, window) && w != from)
            return w;
    } while (w != from);
    return nullptr;
}

bool DialogKeys::WantsArrows(const QWidget* control) {
    return qobject_cast<const QLineEdit*>(control) ||
           qobject_cast<const QAbstractItemView*>(control) ||
           qobject_cast<const QAbstractSpinBox*>(control) ||
           qobject_cast<const QComboBox*>(control) || qobject_cast<const QTextEdit*>(control) ||
           qobject_cast<const QPlainTextEdit*>(control);
}

bool DialogKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !m_window)
        return false;
    auto* target = qobject_cast<QWidget*>(watched);
    if (!target || target->window() != m_window)
        return false;
    // A key the focused control passes on reaches its parents with the same
    // event; only its first delivery counts.
    QWidget* focus = QApplication::focusWidget();
    // Focus in another window counts as no focus, and the window itself is then the expected
    // receiver.
    if (focus && focus->window() != m_window)
        focus = nullptr;
    if (target != (focus ? focus : m_window.data()))
        return false;
    return HandleKeyPress(focus, static_cast<QKeyEvent*>(event));
}

bool DialogKeys::HandleKeyPress(QWidget* focus, QKeyEvent* event) {
    // The X keysym Clear (on keyboards that have the key) reaches Qt as
    // Delete: hand it on as the Clear it is, and let no text box delete a
    // character for it.
    constexpr quint32 kXClearKeysym = 0xFF0B;
    if (event->key() == Qt::Key_Delete && event->nativeVirtualKey() == kXClearKeysym) {
        // The substitute event lives on the stack, so KeyPreview must not keep the pointer.
        QKeyEvent clear(QEvent::KeyPress, Qt::Key_Clear, event->modifiers(),
                        event->nativeScanCode(), event->nativeVirtualKey(),
                        event->nativeModifiers());
        if (KeyPreview)
            KeyPreview(&clear);
        return true;
    }
    const int key = event->key();
    if (IsDialogKey(key) && OfferDialogKey(m_window, key))
        return true;
    // Arrows end here even when no control can take the focus, so KeyPreview does not see them.
    // With the focus in a QLineEdit they fall through to KeyPreview and then to the text box.
    if (IsArrow(key) && !(focus && WantsArrows(focus))) {
        // The window's background takes the arrows and does nothing with them.
        const bool focusIsControl = focus && (focus->focusPolicy() & Qt::TabFocus);
        if (focusIsControl) {
            const bool forward = key == Qt::Key_Right || key == Qt::Key_Down;
            if (QWidget* next = NextInTabOrder(focus, forward))
                next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        }
        return true;
    }
    if (KeyPreview)
        KeyPreview(event);
    return false;
}

} // namespace rimbota
