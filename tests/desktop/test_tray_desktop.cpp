// The tray icon on a real notification area: under X with a tray host, the
// icon is added and a real click on it reaches the icon's message window.

#include "controls/tray_icon.h"

#include <QPixmap>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTest>

using namespace rimbota;

class TestTrayDesktop : public QObject {
    Q_OBJECT
private slots:
    void realClickReachesTheIcon() {
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);
        TZIBTRAYICON icon(nullptr, nullptr);
        QPixmap picture(22, 22);
        picture.fill(QColor(240, 120, 20));
        icon.SetIcon(QIcon(picture));
        icon.SetVisible(true);
        QVERIFY(icon.IconAdded());
        QStringList seen;
        icon.OnMouseDown = [&](QObject*, TMouseButton b, TShiftState, int, int) {
            seen << QString("down %1").arg(b);
        };
        icon.OnClick = [&](QObject*) { seen << "click"; };
        QRect where;
        // Until the tray host has embedded it, the icon stands at the origin.
        QTRY_VERIFY_WITH_TIMEOUT(
            !(where = icon.Platform().IconGeometry(icon.IconData())).isEmpty() &&
                where.topLeft() != QPoint(0, 0),
            10000);
        const QPoint c = where.center();
        QCOMPARE(QProcess::execute("xdotool", {"mousemove", QString::number(c.x()),
                                               QString::number(c.y()), "click", "1"}),
                 0);
        QTRY_VERIFY_WITH_TIMEOUT(seen.contains("click"), 10000);
        QCOMPARE(seen.first(), QString("down %1").arg(mbLeft));
    }
};

QTEST_MAIN(TestTrayDesktop)
#include "test_tray_desktop.moc"
