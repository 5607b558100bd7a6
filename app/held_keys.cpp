/*
 * Tells a long left press on a watched button from a click, with one single-shot timer. A press
 * starts it; if it runs out on a newer TV, the key is pressed there and the mouse release lets it
 * go. The button still gets its mouse events, so EndsHold marks the click that ends a hold.
 */
#include "app/held_keys.h"

#include "app/error_box.h"
#include "app/remote_controller.h"
#include "controls/image_button.h"
#include "remote/key_names.h"

#include <QMouseEvent>

namespace rimbota {

HeldKeys::HeldKeys(RemoteController& controller, QObject* parent)
    : QObject(parent), m_controller(controller) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // m_key turns null by itself if the button is destroyed during the wait.
        if (m_key && m_controller.NewerTv()) {
            m_held = true;
            RunGuarded([&] { m_controller.PressKey(KeyNames[std::size_t(m_key->Tag)]); });
        }
    });
}

void HeldKeys::Watch(TImageButton* button) {
    button->installEventFilter(this);
}

bool HeldKeys::eventFilter(QObject* watched, QEvent* event) {
    auto* button = qobject_cast<TImageButton*>(watched);
    const QEvent::Type type = event->type();
    if (!button ||
        (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
         type != QEvent::MouseButtonRelease) ||
        static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
        return QObject::eventFilter(watched, event);
    if (type != QEvent::MouseButtonRelease) {
        m_key = button;
        m_held = false;
        m_timer.start(kHoldAfter);
    } else if (button == m_key) {
        // Let go after 200 ms, say, the key was never pressed on the TV.
        m_timer.stop();
        if (m_held)
            RunGuarded([&] { m_controller.ReleaseKey(KeyNames[std::size_t(button->Tag)]); });
        // The button's own click, where it makes one, comes after this.
        QTimer::singleShot(0, this, [this] {
            m_key = nullptr;
            m_held = false;
        });
    }
    return QObject::eventFilter(watched, event);
}

} // namespace rimbota
