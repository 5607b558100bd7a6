#pragma once

// The tray menu's Apps submenu: a TV of 2016 and later's apps, asked of the
// TV when the submenu first opens for it (never at start), kept for the
// run; choosing one launches it.

#include <QObject>

class QAction;
class QMenu;

namespace rimbota {

class RemoteController;

class AppsMenu : public QObject {
    Q_OBJECT
public:
    // Made in menu, before before; the controller outlives it.
    AppsMenu(QMenu* menu, QAction* before, RemoteController& controller);

    // Shown only where the TV keys go to has apps; called as menu opens.
    void Follow();

private:
    // From what the TV gave; ask: ask the TV where nothing is known yet.
    void Fill(bool ask = true);

    RemoteController& m_controller;
    QMenu* m_menu = nullptr;
    QAction* m_action = nullptr;
    bool m_asking = false;
};

} // namespace rimbota
