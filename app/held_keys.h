#pragma once

// Picture keys held down: one held longer than kHoldAfter on a TV that
// holds keys is pressed there, and let go when the mouse button is; a
// shorter press stays the key's click.

#include "controls/image_button.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

namespace rimbota {

class RemoteController;

class HeldKeys : public QObject {
    Q_OBJECT
public:
    static constexpr int kHoldAfter = 400; // milliseconds

    HeldKeys(RemoteController& controller, QObject* parent = nullptr);

    // Watches button's presses.
    void Watch(TImageButton* button);
    // Whether button's click now is the end of a hold (no click of its own).
    bool EndsHold(const TImageButton* button) const { return button == m_key && m_held; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    RemoteController& m_controller;
    QPointer<TImageButton> m_key; // pressed with the mouse
    bool m_held = false;          // and held long enough to be pressed on the TV
    QTimer m_timer;
};

} // namespace rimbota
