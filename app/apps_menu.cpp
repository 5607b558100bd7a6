/*
 * Rebuilds a submenu of the TV's apps each time it is about to show. While the controller knows no
 * list, opening it sends a request and leaves a disabled placeholder; appsReady then fills it
 * again, and choosing an entry launches that app.
 */
#include "app/apps_menu.h"

#include "app/error_box.h"
#include "app/remote_controller.h"
#include "app/translation.h"

#include <QMenu>

namespace rimbota {

AppsMenu::AppsMenu(QMenu* menu, QAction* before, RemoteController& controller)
    : QObject(menu), m_controller(controller) {
    m_menu = new QMenu(WindowText("Apps"), menu);
    m_menu->setObjectName("AppsMenu");
    m_action = menu->insertMenu(before, m_menu);
    connect(m_menu, &QMenu::aboutToShow, this, [this] { RunGuarded([this] { Fill(); }); });
    connect(&m_controller, &RemoteController::appsReady, this, [this](bool ok, const QString& why) {
        m_asking = false;
        if (!ok)
            emit m_controller.line(5, WindowText("TV"),
                                   WindowText("No apps from the TV: %1").arg(why));
        // Passing false keeps a failed request from starting the next one at once; a later opening
        // asks again.
        Fill(false);
    });
}

void AppsMenu::Follow() {
    m_action->setVisible(m_controller.NewerTv());
}

void AppsMenu::Fill(bool ask) {
    m_menu->clear();
    const std::vector<TvApp>* apps = m_controller.KnownApps();
    if (!apps) {
        // Opening the submenu again while a request is out sends no second one.
        if (ask && !m_asking) {
            m_asking = true;
            m_controller.FetchApps();
        }
        m_menu->addAction(m_asking ? WindowText("Asking the TV\u2026") : WindowText("No apps"))
            ->setEnabled(false);
        return;
    }
    if (apps->empty())
        m_menu->addAction(WindowText("No apps"))->setEnabled(false);
    for (const TvApp& app : *apps) {
        QAction* a =
            m_menu->addAction(QString::fromUtf8(app.name.data(), qsizetype(app.name.size())));
        // The entry holds its own copy of the app, as it is chosen after this loop has ended.
        connect(a, &QAction::triggered, this,
                [this, app] { RunGuarded([&] { m_controller.LaunchApp(app); }); });
    }
}

} // namespace rimbota
