// The real remote on a real X display: a mouse click on the power key and
// the Escape key reach the TV simulator on loopback. A screenshot of the
// remote is kept as the test's artefact.

#include "testing/tv_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString Run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Starts the remote at program with settings beside it, and waits for its
// window to have slid in; window is its X id.
void StartRemote(QProcess& app, const QString& program, const QString& settings, QString& window) {
    QFile ini(QFileInfo(program).dir().filePath("Rimbota.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(settings.toUtf8());
    ini.close();
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    rimbota::test::EndsWithTest(app);
    app.start(program, {});
    QVERIFY(app.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(
        !(window = Run("xdotool", {"search", "--onlyvisible", "--name", "^Rimbota$"})).isEmpty(),
        10000);
    window = window.split('\n').first();
    QTest::qWait(1200); // the slide-in
}

} // namespace

class TestRemoteDesktop : public QObject {
    Q_OBJECT
private slots:
    void clickAndKeyReachTheTv() {
        // The TV simulator on a free loopback port.
        QProcess tv;
        rimbota::test::EndsWithTest(tv);
        tv.start(RIMBOTA_TVSIM, {"--port", "0"});
        QVERIFY(tv.waitForStarted());
        tv.setReadChannel(QProcess::StandardError);
        QByteArray banner;
        while (!banner.contains('\n') && tv.waitForReadyRead(5000))
            banner += tv.readAllStandardError();
        tv.setReadChannel(QProcess::StandardOutput);
        const QString port =
            QRegularExpression("127\\.0\\.0\\.1:(\\d+)").match(QString(banner)).captured(1);
        QVERIFY(!port.isEmpty());

        // The remote, copied to a folder of its own with a settings file beside it.
        QTemporaryDir dir;
        const QString remote = dir.filePath("rimbota");
        QVERIFY(QFile::copy(RIMBOTA_REMOTE, remote));
        QProcess app;
        QString window;
        StartRemote(app, remote,
                    QString("[Samsung_TV]\r\nRemoteHost=127.0.0.1\r\nRemotePort=%1\r\n").arg(port),
                    window);
        if (QTest::currentTestFailed())
            return;
        const QString geometry = Run("xdotool", {"getwindowgeometry", window});
        const auto m = QRegularExpression("Position: (-?\\d+),(-?\\d+)").match(geometry);
        QVERIFY2(m.hasMatch(), qPrintable(geometry));
        const int x = m.captured(1).toInt();
        const int y = m.captured(2).toInt();
        // Placed at the bottom right of the work area, 18 pixels in from its right edge.
        QVERIFY2(x + 470 + 18 <= 1280 && x + 470 + 18 >= 1270, qPrintable(geometry));

        // The power key: panel (384, 24), 49 x 33; the panel sits 5 pixels in.
        QCOMPARE(QProcess::execute("xdotool", {"mousemove", QString::number(x + 5 + 384 + 25),
                                               QString::number(y + 5 + 24 + 14), "click", "1"}),
                 0);
        QStringList keys;
        auto readKeys = [&] {
            while (tv.canReadLine())
                keys << QJsonDocument::fromJson(tv.readLine()).object().value("key").toString();
            return keys;
        };
        QTRY_VERIFY_WITH_TIMEOUT((tv.waitForReadyRead(100), readKeys().contains("KEY_POWEROFF")),
                                 10000);
        QCOMPARE(QProcess::execute("xdotool", {"key", "--window", window, "Escape"}), 0);
        QTRY_VERIFY_WITH_TIMEOUT((tv.waitForReadyRead(100), readKeys().contains("KEY_EXIT")),
                                 10000);
        QCOMPARE(keys, (QStringList{"KEY_POWEROFF", "KEY_EXIT"}));

        // The extras through the real keyboard and wheel: + for the volume,
        // a digit, and a wheel notch up over the remote.
        QCOMPARE(QProcess::execute("xdotool", {"key", "--window", window, "plus", "7"}), 0);
        QCOMPARE(QProcess::execute("xdotool", {"mousemove", QString::number(x + 5 + 150),
                                               QString::number(y + 5 + 64), "click", "4"}),
                 0); // over bare panel, between the text box row and the keys
        QTRY_VERIFY_WITH_TIMEOUT((tv.waitForReadyRead(100), readKeys().size() >= 5), 10000);
        QCOMPARE(keys.mid(2), (QStringList{"KEY_VOLUP", "KEY_7", "KEY_VOLUP"}));

        // A second start hands over to the first and ends; the first goes on
        // (one window, one tray icon).
        QProcess second;
        second.start(remote, {});
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(app.state(), QProcess::Running);
        QCOMPARE(Run("xdotool", {"search", "--onlyvisible", "--name", "^Rimbota$"})
                     .split('\n', Qt::SkipEmptyParts)
                     .size(),
                 1);
        // --help and --version answer without starting anything.
        QProcess help;
        help.start(remote, {"--version"});
        QVERIFY(help.waitForFinished(5000));
        QCOMPARE(QString::fromUtf8(help.readAllStandardOutput()), "rimbota 0.1.0\n");

        QDir().mkpath(ARTIFACT_DIR);
        QProcess::execute(RIMBOTA_SCREENSHOT, {QString(ARTIFACT_DIR) + "/remote.png"});
        app.kill();
        app.waitForFinished();
        tv.kill();
        tv.waitForFinished();
    }

    // Installed as a package lays it out (bin/rimbota, lib/rimbota/plugins/
    // librimbota-ws.so): a key reaches a TLS TV of 2016 and later, over the
    // module the remote loads at its first use.
    void keyReachesANewerTvThroughTheModule() {
        rimbota::test::SimTv tv(RIMBOTA_TVSIM, {"--protocol", "wss"});
        QVERIFY(!tv.Port().isEmpty());
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath("bin")) &&
                QDir().mkpath(dir.filePath("lib/rimbota/plugins")));
        const QString remote = dir.filePath("bin/rimbota");
        QVERIFY(QFile::copy(RIMBOTA_REMOTE, remote));
        QVERIFY(
            QFile::copy(RIMBOTA_WS_MODULE, dir.filePath("lib/rimbota/plugins/librimbota-ws.so")));
        QProcess app;
        QString window;
        StartRemote(
            app, remote,
            QString("[Samsung_TV]\r\nRemoteHost=127.0.0.1\r\nRemotePort=%1\r\nProtocol=wss\r\n")
                .arg(tv.Port()),
            window);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(QProcess::execute("xdotool", {"key", "--window", window, "Escape"}), 0);
        auto keys = [&] {
            QStringList out;
            for (const QJsonObject& line : tv.Lines(int(tv.LinesNow().size()) + 1, 100))
                if (line.contains("key"))
                    out << line["key"].toString();
            return out;
        };
        QTRY_COMPARE_WITH_TIMEOUT(keys(), QStringList{"KEY_EXIT"}, 15000);
        app.kill();
        app.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(TestRemoteDesktop)
#include "test_remote_desktop.moc"
