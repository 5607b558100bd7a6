// The remote with its options dialog open, on a real notification area: the
// tray icon's menu still opens on a real click, and "Close Rimbota" from it
// ends the dialog with Cancel and then the program.

#include "app/main_window.h"
#include "app/options_dialog.h"
#include "controls/tray_icon.h"
#include "testing/files.h"
#include "testing/recording_host_system.h"
#include "testing/recording_socket_api.h"

#include <QApplication>
#include <QMenu>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace rimbota;

class TestOptionsTrayDesktop : public QObject {
    Q_OBJECT
private slots:
    void trayMenuWorksWhileOptionsAreOpen() {
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);
        QTemporaryDir dir;
        const QString ini = dir.filePath("Rimbota.ini");
        const QByteArray before = "[Samsung_TV]\r\nRemoteHost=127.0.0.1\r\nRemotePort=55000\r\n";
        QVERIFY(test::WriteFile(ini, before));
        test::RecordingSocketApi sockets;
        test::RecordingHostSystem hosts;
        int quits = 0;
        RemoteServices s;
        s.settingsPath = ini.toStdString();
        s.sockets = &sockets;
        s.hostSystem = &hosts;
        s.slideMilliseconds = 0;
        s.quit = [&] { ++quits; };
        TfrmMain window(std::move(s));
        TfrmOptions options;
        window.SetOptionsDialog(&options);
        window.ShowRimbota1Click();
        auto* tray = window.findChild<TZIBTRAYICON*>("ZIBTRAYICON1");
        QVERIFY(tray);
        QRect where;
        QTRY_VERIFY_WITH_TIMEOUT(
            !(where = tray->Platform().IconGeometry(tray->IconData())).isEmpty() &&
                where.topLeft() != QPoint(0, 0),
            10000);
        QMenu* menu = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "PopupMenu1")
                menu = qobject_cast<QMenu*>(w);
        QVERIFY(menu);

        bool menuOpened = false;
        bool dialogWasOpen = false;
        // The menu opens in a loop of its own: watch for it from a timer,
        // which that loop runs too, and choose "Close Rimbota" there.
        QTimer watch;
        watch.setInterval(50);
        connect(&watch, &QTimer::timeout, this, [&] {
            if (!menu->isVisible())
                return;
            watch.stop();
            menuOpened = true;
            for (QAction* a : menu->actions())
                if (a->text() == "Close Rimbota")
                    a->trigger();
            menu->close();
        });
        QTimer::singleShot(0, this, [&] {
            QVERIFY(QTest::qWaitForWindowExposed(&options));
            dialogWasOpen = options.isVisible();
            watch.start();
            const QPoint c = where.center();
            // A real right click on the icon while the dialog waits.
            QProcess::startDetached("xdotool", {"mousemove", QString::number(c.x()),
                                                QString::number(c.y()), "click", "3"});
        });
        QTimer::singleShot(20000, &options, [&] { options.reject(); }); // never outlives the test
        window.Secenekler1Click();
        QVERIFY(dialogWasOpen);
        QVERIFY(menuOpened);
        QVERIFY(!options.isVisible());
        QCOMPARE(quits, 1);
        QCOMPARE(test::ReadFile(ini), before); // ended with Cancel: nothing written
    }
};

QTEST_MAIN(TestOptionsTrayDesktop)
#include "test_options_tray_desktop.moc"
