// The remote with TVs of 2016 and later, on a real X display, against
// rimbota-tvsim --protocol wss on 127.0.0.1: keys over one kept channel,
// the TV's question and decisions in the log, a window that keeps working
// while the TV asks, the TV kind asked of the TV, and the tray's TV menu.

#include "app/link_worker.h"
#include "app/main_window.h"
#include "app/options_dialog.h"
#include "controls/image_button.h"
#include "controls/tray_icon.h"
#include "testing/files.h"
#include "testing/loopback_server.h"
#include "testing/recording_host_system.h"
#include "testing/recording_wake_network.h"
#include "testing/tv_process.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace rimbota;
using test::SimTv;

namespace {

QString IniSection(const QString& section, const QString& port, const QString& protocol) {
    return QString("[%1]\r\nRemoteHost=127.0.0.1\r\nRemotePort=%2\r\n%3")
        .arg(section, port, protocol.isEmpty() ? QString() : "Protocol=" + protocol + "\r\n");
}

// The remote on this machine's sockets, with a settings file of its own.
struct Remote {
    explicit Remote(const QTemporaryDir& dir, const QString& settings = {}) {
        ini = dir.filePath("Rimbota.ini");
        if (!settings.isNull())
            test::WriteFile(ini, settings.toUtf8());
        Start();
    }
    void Start() {
        RemoteServices s;
        s.settingsPath = ini.toStdString();
        s.hostSystem = &hosts;
        s.slideMilliseconds = 0;
        s.tvInfoPort = infoPort;
        s.wakeNetwork = &wake;
        s.wsConnection = [] { return CreateWsConnection(); }; // the module's, linked in
        s.quit = [] {};
        lines.clear();
        window = std::make_unique<TfrmMain>(std::move(s));
        WatchLog();
        window->SetOptionsDialog(&options);
        window->ShowRimbota1Click();
    }
    void Click(int key) {
        auto* button = window->findChild<TImageButton*>(QString("ImageButton%1").arg(key));
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(10, 10));
    }
    // Every log line since the window was made, as they came.
    QStringList Lines() const { return lines; }
    void WatchLog() {
        QObject::connect(
            window.get(), &TfrmMain::logged, window.get(),
            [this](const QString& mode, const QString& message) { lines << mode + " " + message; });
    }

    QString ini;
    unsigned short infoPort = 8001;
    test::RecordingHostSystem hosts;
    test::RecordingWakeNetwork wake;
    TfrmOptions options;
    std::unique_ptr<TfrmMain> window;
    QStringList lines;
};

// The keys the TV got so far, each with the connection it came on; waits
// a moment for one more line.
QStringList Keys(SimTv& tv) {
    QStringList keys;
    for (const QJsonObject& line : tv.Lines(int(tv.LinesNow().size()) + 1, 100))
        if (line.contains("key"))
            keys << line["key"].toString() + "@" + line["peer"].toString();
    return keys;
}

// The tray icon's menu (a window of its own).
QMenu* TrayMenu() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "PopupMenu1")
            return qobject_cast<QMenu*>(w);
    return nullptr;
}

} // namespace

class TestNewerTvDesktop : public QObject {
    Q_OBJECT
private slots:
    // A click and a key of the keyboard: one connection carries both.
    void clickAndKeyOverOneKeptChannel() {
        SimTv tv(RIMBOTA_TVSIM, {"--protocol", "wss"});
        QVERIFY(!tv.Port().isEmpty());
        QTemporaryDir dir;
        Remote r(dir, IniSection("Samsung_TV", tv.Port(), "wss"));
        QVERIFY(QTest::qWaitForWindowExposed(r.window.get()));
        r.Click(14); // Mute
        QTRY_VERIFY_WITH_TIMEOUT(r.Lines().contains("Ok KEY_MUTE"), 10000);
        QTest::keyClick(r.window.get(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(r.Lines().contains("Ok KEY_EXIT"), 10000);
        QStringList keys;
        QTRY_VERIFY_WITH_TIMEOUT((keys = Keys(tv)).size() == 2, 10000);
        QCOMPARE(keys[0].section('@', 0, 0), "KEY_MUTE");
        QCOMPARE(keys[1].section('@', 0, 0), "KEY_EXIT");
        QCOMPARE(keys[0].section('@', 1), keys[1].section('@', 1)); // the same peer: one channel
        // The channel closes when the remote is not used; the next key opens
        // a new one.
        r.window->Worker()->CloseChannel();
        r.Click(14);
        QTRY_VERIFY_WITH_TIMEOUT((keys = Keys(tv)).size() == 3, 10000);
        QVERIFY(keys[2].section('@', 1) != keys[1].section('@', 1));
    }

    // The TV drops the kept channel (it restarted, say): the next key opens
    // it again, once, and is delivered.
    void aDroppedChannelIsOpenedAgain() {
        QString port;
        QTemporaryDir dir;
        auto tv = std::make_unique<SimTv>(RIMBOTA_TVSIM, QStringList{"--protocol", "ws"});
        port = tv->Port();
        Remote r(dir, IniSection("Samsung_TV", port, "ws"));
        r.Click(14);
        QTRY_VERIFY_WITH_TIMEOUT(r.Lines().contains("Ok KEY_MUTE"), 10000);
        tv.reset();
        SimTv again(RIMBOTA_TVSIM, {"--protocol", "ws", "--port", port});
        QCOMPARE(again.Port(), port);
        QTest::qWait(200); // the old channel's end has reached the remote
        r.lines.clear();
        r.Click(16);
        QTRY_VERIFY_WITH_TIMEOUT(r.Lines().contains("Ok KEY_SOURCE"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(Keys(again).size(), 1, 10000);
        QCOMPARE(Keys(again)[0].section('@', 0, 0), "KEY_SOURCE");
    }

    // The TV asks its user: the asking line, then allowed, then the key;
    // a timer of the window goes on firing all the while.
    void pairingAsksThenAllowsWhileTheWindowWorks() {
        SimTv tv(RIMBOTA_TVSIM, {"--protocol", "wss", "--approve", "ask", "--approve-after", "2"});
        QTemporaryDir dir;
        Remote r(dir, IniSection("Samsung_TV", tv.Port(), "wss"));
        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(50);
        r.Click(14);
        QTRY_VERIFY_WITH_TIMEOUT(r.Lines().contains("TV Allow this PC on the TV"), 5000);
        const int askedAt = ticks;
        QTRY_VERIFY_WITH_TIMEOUT(r.Lines().contains("Ok KEY_MUTE"), 10000);
        QCOMPARE(
            r.Lines().mid(r.Lines().indexOf("TV Allow this PC on the TV")),
            (QStringList{"TV Allow this PC on the TV", "TV The TV allows this PC", "Ok KEY_MUTE"}));
        // About 1.5 s of asking: the event loop ran through it.
        QVERIFY2(ticks - askedAt >= 10, qPrintable(QString::number(ticks - askedAt)));
        // The token is kept: the next start is not asked again.
        r.window.reset();
        r.Start();
        r.Click(14);
        QTRY_VERIFY_WITH_TIMEOUT(r.Lines().contains("Ok KEY_MUTE"), 10000);
        QVERIFY(!r.Lines().contains("TV Allow this PC on the TV"));
    }

    void deniedAndChangedCertificate() {
        QTemporaryDir dir;
        {
            SimTv tv(RIMBOTA_TVSIM, {"--protocol", "wss", "--approve", "deny"});
            Remote r(dir, IniSection("Samsung_TV", tv.Port(), "wss"));
            r.Click(14);
            QTRY_VERIFY_WITH_TIMEOUT(r.Lines().contains("Error KEY_MUTE"), 10000);
            QVERIFY(r.Lines().contains("TV The TV refuses this PC: allow it in the TV's settings"));
        }
        QString port;
        {
            SimTv first(RIMBOTA_TVSIM, {"--protocol", "wss"});
            port = first.Port();
            Remote r(dir, IniSection("Samsung_TV", port, "wss"));
            r.Click(14);
            QTRY_VERIFY_WITH_TIMEOUT(r.Lines().contains("Ok KEY_MUTE"), 10000);
        }
        // Another certificate at the same address: nothing is sent.
        SimTv second(RIMBOTA_TVSIM, {"--protocol", "wss", "--port", port});
        QCOMPARE(second.Port(), port);
        Remote r(dir);
        r.Click(14);
        QTRY_VERIFY_WITH_TIMEOUT(r.Lines().contains("Error KEY_MUTE"), 10000);
        QVERIFY(r.Lines().contains("TV The TV's certificate changed: if the TV was reset, use "
                                   "Forget this TV in Options"));
        QVERIFY(Keys(second).isEmpty());
        // Forget this TV, from the dialog: the next key pairs anew.
        QTimer::singleShot(0, r.window.get(), [&] {
            QVERIFY(QTest::qWaitForWindowExposed(&r.options));
            r.options.findChild<QPushButton*>("Button3")->click();
            QVERIFY(r.options.findChild<QStatusBar*>("StatusBar1")
                        ->currentMessage()
                        .startsWith("Forgot 127.0.0.1:"));
            r.options.reject();
        });
        r.window->Secenekler1Click();
        r.Click(14);
        QTRY_VERIFY_WITH_TIMEOUT(r.Lines().contains("Ok KEY_MUTE"), 10000);
    }

    // Automatic: OK asks the TV what it is, and the kind goes with the
    // address; a port left at the old kind's own follows.
    void automaticAsksTheTv() {
        SimTv tv(RIMBOTA_TVSIM, {"--protocol", "wss", "--info-port", "0"});
        const QRegularExpressionMatch info =
            QRegularExpression("127\\.0\\.0\\.1:(\\d+) \\(http, /api/v2/\\)").match(tv.Banner());
        QVERIFY2(info.hasMatch(), qPrintable(tv.Banner()));
        QTemporaryDir dir;
        Remote r(dir, "[Samsung_TV]\r\nRemoteHost=127.0.0.1\r\nRemotePort=55000\r\n");
        r.infoPort = info.captured(1).toUShort();
        r.window.reset();
        r.Start();
        QTimer::singleShot(0, r.window.get(), [&] {
            QVERIFY(QTest::qWaitForWindowExposed(&r.options));
            QCOMPARE(r.options.findChild<QComboBox*>("ComboBox1")->currentText(), "Automatic");
            r.options.accept();
        });
        QSignalSpy taken(r.window.get(), &TfrmMain::tvKindTaken);
        r.window->Secenekler1Click();
        QTRY_COMPARE_WITH_TIMEOUT(taken.count(), 1, 5000);
        const QString written = QString::fromUtf8(test::ReadFile(r.ini));
        QVERIFY2(written.contains("Protocol=wss\r\n"), qPrintable(written));
        QVERIFY2(written.contains("RemotePort=8002\r\n"), qPrintable(written));
        QVERIFY(r.Lines().contains("TV A TV of 2016 or later answered (wss)"));
    }

    // Options never lowers a TV on TLS to plain ws, whatever answers at
    // :8001: not where its certificate is pinned, nor where the user said it
    // is a newer TV. The window goes on meanwhile: the TV is asked off its
    // thread.
    void optionsKeepsATlsTvOnTls_data() {
        QTest::addColumn<QString>("kind"); // as the dialog is set
        QTest::addColumn<bool>("pinned");
        QTest::newRow("Automatic, certificate pinned") << "Automatic" << true;
        QTest::newRow("2016 and later, on wss") << "2016 and later" << false;
    }
    void optionsKeepsATlsTvOnTls() {
        QFETCH(QString, kind);
        QFETCH(bool, pinned);
        SimTv plain(RIMBOTA_TVSIM, {"--protocol", "ws"}); // TokenAuthSupport false
        QTemporaryDir dir;
        if (pinned)
            test::WriteFile(dir.filePath("Rimbota.tokens"),
                            "[127.0.0.1:8002]\r\nCertificate=" + QByteArray(64, 'a') + "\r\n");
        Remote r(dir, IniSection("Samsung_TV", "8002", "wss"));
        r.infoPort = plain.Port().toUShort();
        r.window.reset();
        r.Start();
        QTimer::singleShot(0, r.window.get(), [&] {
            QVERIFY(QTest::qWaitForWindowExposed(&r.options));
            r.options.findChild<QComboBox*>("ComboBox1")->setCurrentText(kind);
            r.options.accept();
        });
        QSignalSpy taken(r.window.get(), &TfrmMain::tvKindTaken);
        r.window->Secenekler1Click();
        QTRY_COMPARE_WITH_TIMEOUT(taken.count(), 1, 5000);
        const QString written = QString::fromUtf8(test::ReadFile(r.ini));
        QVERIFY2(written.contains("Protocol=wss\r\n") && written.contains("RemotePort=8002\r\n"),
                 qPrintable(written));
    }

    // A TV that takes the connection and never answers: OK returns at once,
    // and the window's timers fire while the TV is asked.
    void theKindIsAskedOffTheWindowsThread() {
        test::LoopbackServer mute(test::LoopbackServer::Behaviour::NeverRead);
        QTemporaryDir dir;
        Remote r(dir, "[Samsung_TV]\r\nRemoteHost=127.0.0.1\r\n");
        r.infoPort = mute.Port();
        r.window.reset();
        r.Start();
        QTimer::singleShot(0, r.window.get(), [&] {
            QVERIFY(QTest::qWaitForWindowExposed(&r.options));
            r.options.accept();
        });
        QSignalSpy taken(r.window.get(), &TfrmMain::tvKindTaken);
        r.window->Secenekler1Click();
        QCOMPARE(taken.count(), 0); // still asking
        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(50);
        QTRY_COMPARE_WITH_TIMEOUT(taken.count(), 1, 5000);
        QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks))); // about a second of asking
        QVERIFY(r.Lines().contains("TV No newer TV answered: a 2010\u20132015 TV"));
    }

    // A TV that gives a token no file can keep (a line break in it): the key
    // goes, the log says why the token is not kept, and the window lives on.
    void aHostileTokenIsRefusedAndTheWindowLives() {
        if (!test::WsTv::Available())
            QSKIP("python3-websockets or openssl is not installed (scripts/test installs them)");
        QTemporaryDir dir;
        test::WsTv tv(WS_TV, dir.path(), true, "allow", {"--token", "12\\n[Samsung_TV]"});
        QVERIFY(!tv.Port().isEmpty());
        Remote r(dir, IniSection("Samsung_TV", tv.Port(), "wss"));
        r.Click(14);
        QTRY_VERIFY_WITH_TIMEOUT(r.Lines().contains("Ok KEY_MUTE"), 10000);
        QVERIFY(r.Lines().contains("TV the TV gave a token this program cannot keep"));
        r.Click(16);
        QTRY_VERIFY_WITH_TIMEOUT(r.Lines().contains("Ok KEY_SOURCE"), 10000);
        QVERIFY(!test::ReadFile(dir.filePath("Rimbota.tokens")).contains("Token"));
    }

    // Closing the remote while the TV asks its user, or while a TV is
    // woken, does not wait for either: the workers are cancelled.
    void closingDoesNotWaitForTheTv() {
        SimTv asking(RIMBOTA_TVSIM, {"--protocol", "wss", "--approve", "ask"});
        QTemporaryDir dir;
        const QString gone = QString::number([] {
            test::LoopbackServer server;
            return server.Port();
        }());
        Remote r(dir, IniSection("Samsung_TV", asking.Port(), "wss") +
                          IniSection("Samsung_TV Off", gone, "") + "Mac=7e:1a:00:00:00:01\r\n");
        r.Click(14);
        QTRY_VERIFY_WITH_TIMEOUT(r.Lines().contains("TV Allow this PC on the TV"), 10000);
        r.window->ChooseTv("Off");
        r.Click(15); // Power off: no TV there, so it is woken
        QTRY_VERIFY_WITH_TIMEOUT(r.window->Waking(), 10000);
        // The TV asks for 30 s, the wake waits 15: closing waits for neither.
        // The TV sees the remote leave while it still asks (a close that
        // waited would have seen its question time out first).
        r.window.reset();
        QList<QJsonObject> said;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                said = asking.Lines(3, 100);
                return !said.isEmpty() && said.last()["channel"].toString() != "asking";
            }(),
            10000);
        QCOMPARE(said.last()["channel"].toString(), "left");
    }

    // The power key finds no TV, and its MAC address is known: the TV is
    // woken, and the log says so until it takes connections.
    // (A TV up to 2015 logs its failed key first, as such a command always
    // is; a newer TV's wake is the answer, with no error lines before it.)
    void powerKeyWakesATvThatIsOff_data() {
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QStringList>("first"); // the log's first lines
        const QString waking = QString::fromUtf8("TV Waking the TV… (up to 15 s)");
        QTest::newRow("2010-2015")
            << "" << QStringList{"Error Connect", "Error KEY_POWEROFF", waking};
        QTest::newRow("2016 and later") << "ws" << QStringList{waking};
    }
    void powerKeyWakesATvThatIsOff() {
        QFETCH(QString, protocol);
        QFETCH(QStringList, first);
        const QString port = QString::number([] {
            test::LoopbackServer gone;
            return gone.Port();
        }());
        QTemporaryDir dir;
        Remote r(dir, IniSection("Samsung_TV", port, protocol) + "Mac=7e:1a:00:00:00:01\r\n");
        r.Click(15); // Power off
        QTRY_VERIFY_WITH_TIMEOUT(r.Lines().contains(first.last()), 10000);
        QCOMPARE(r.Lines().mid(0, int(first.size())), first);
        QCOMPARE(r.wake.sent.size(), std::size_t(1));
        QCOMPARE(r.wake.sent[0].datagram.substr(6, 6), std::string("\x7e\x1a\x00\x00\x00\x01", 6));
        QVERIFY(r.window->Waking());
        SimTv tv(RIMBOTA_TVSIM,
                 QStringList{"--port", port} +
                     (protocol.isEmpty() ? QStringList() : QStringList{"--protocol", protocol}));
        QCOMPARE(tv.Port(), port);
        QTRY_VERIFY_WITH_TIMEOUT(r.Lines().contains("TV The TV is on"), 10000);
        for (const QJsonObject& line : tv.Lines(1, 300)) // the power key is not sent again:
            QVERIFY(!line.contains("key"));              // it would turn the TV off
    }

    // The tray's TV menu: the Samsung_TV section's TV (legacy) and a named
    // wss TV; the choice reaches the right TV and outlives a restart.
    void tvMenuSwitchesAndRemembers() {
        SimTv legacy(RIMBOTA_TVSIM, {});
        SimTv wss(RIMBOTA_TVSIM, {"--protocol", "wss"});
        QTemporaryDir dir;
        Remote r(dir, IniSection("Samsung_TV", legacy.Port(), "") +
                          IniSection("Samsung_TV Den", wss.Port(), "wss"));
        auto choose = [&](const QString& text) {
            QMenu* menu = TrayMenu();
            QVERIFY(menu);
            emit menu->aboutToShow();
            auto* tvs = menu->findChild<QMenu*>("TvMenu");
            QVERIFY(tvs && tvs->menuAction()->isVisible());
            QStringList texts;
            for (QAction* a : tvs->actions())
                texts << a->text();
            QCOMPARE(texts,
                     (QStringList{"Samsung TV (127.0.0.1:" + legacy.Port() + ", 2010\u20132015)",
                                  "Den (127.0.0.1:" + wss.Port() + ", 2016 and later)"}));
            for (QAction* a : tvs->actions())
                if (a->text() == text)
                    a->trigger();
        };
        r.Click(14);
        QTRY_VERIFY_WITH_TIMEOUT(!legacy.Lines(1, 100).isEmpty(), 10000);
        QCOMPARE(r.window->findChild<TZIBTRAYICON*>("ZIBTRAYICON1")->Hint(), "Rimbota: Samsung TV");
        choose("Den (127.0.0.1:" + wss.Port() + ", 2016 and later)");
        QCOMPARE(r.window->CurrentTv(), std::string("Den"));
        QCOMPARE(r.window->findChild<TZIBTRAYICON*>("ZIBTRAYICON1")->Hint(), "Rimbota: Den");
        r.Click(14);
        QTRY_COMPARE_WITH_TIMEOUT(Keys(wss).size(), 1, 10000);
        r.window.reset();
        r.Start();
        QCOMPARE(r.window->CurrentTv(), std::string("Den"));
        r.Click(16); // Source
        QTRY_COMPARE_WITH_TIMEOUT(Keys(wss).size(), 2, 10000);
        QCOMPARE(Keys(wss)[1].section('@', 0, 0), "KEY_SOURCE");
        choose("Samsung TV (127.0.0.1:" + legacy.Port() + ", 2010\u20132015)");
        r.Click(16);
        QTRY_VERIFY_WITH_TIMEOUT(legacy.Lines(2, 100).size() >= 2, 10000);
        QCOMPARE(legacy.LinesNow().last()["key"].toString(), "KEY_SOURCE");
    }

    // The tray menu's Apps: shown for a newer TV only, asked of the TV at its
    // first opening (the window never waits), kept for the run; choosing one
    // launches it.
    void appsFromTheTrayMenu() {
        SimTv tv(RIMBOTA_TVSIM, {"--protocol", "wss"});
        QTemporaryDir dir;
        Remote r(dir, IniSection("Samsung_TV", tv.Port(), "wss"));
        QMenu* menu = TrayMenu();
        QVERIFY(menu);
        emit menu->aboutToShow();
        auto* apps = menu->findChild<QMenu*>("AppsMenu");
        QVERIFY(apps && apps->menuAction()->isVisible());
        QVERIFY(tv.LinesNow().isEmpty()); // nothing asked before the Apps menu opens
        emit apps->aboutToShow();
        QCOMPARE(apps->actions().size(), 1);
        QVERIFY(!apps->actions()[0]->isEnabled()); // "Asking the TV…" meanwhile
        QStringList names;
        QTRY_VERIFY_WITH_TIMEOUT((
                                     names.clear(),
                                     [&] {
                                         for (QAction* a : apps->actions())
                                             names << a->text();
                                     }(),
                                     names.contains("Netflix")),
                                 10000);
        QCOMPARE(names, (QStringList{"Netflix", "YouTube", "Prime Video", "Internet"}));
        apps->actions()[0]->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(r.Lines().contains("Ok Netflix"), 10000);
        QString launched;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const QJsonObject& line : tv.Lines(int(tv.LinesNow().size()) + 1, 100))
                    if (line.contains("launch"))
                        launched = line["launch"].toString() + " " + line["action_type"].toString();
                return !launched.isEmpty();
            }(),
            10000);
        QCOMPARE(launched, "3201907018807 DEEP_LINK");
        // Kept: the second opening asks nothing.
        int asked = 0;
        for (const QJsonObject& line : tv.LinesNow())
            asked += line.contains("apps") ? 1 : 0;
        emit apps->aboutToShow();
        QCOMPARE(apps->actions().size(), 4);
        QCOMPARE(asked, 1);
        // A TV up to 2015 has none: no Apps menu.
        test::WriteFile(r.ini, IniSection("Samsung_TV", tv.Port(), "").toUtf8());
        emit menu->aboutToShow();
        QVERIFY(!apps->menuAction()->isVisible());
    }

    // A picture key held longer than 0.4 s is pressed on the TV, and let go
    // at its release; a quick click stays one click.
    void heldPictureKeys() {
        SimTv tv(RIMBOTA_TVSIM, {"--protocol", "ws"});
        QTemporaryDir dir;
        Remote r(dir, IniSection("Samsung_TV", tv.Port(), "ws"));
        QVERIFY(QTest::qWaitForWindowExposed(r.window.get()));
        auto* up = r.window->findChild<TImageButton*>("ImageButton3");
        QTest::mousePress(up, Qt::LeftButton, {}, QPoint(20, 20));
        QTest::qWait(700);
        QTest::mouseRelease(up, Qt::LeftButton, {}, QPoint(20, 20));
        r.Click(3);
        QStringList got;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                got.clear();
                for (const QJsonObject& line : tv.Lines(int(tv.LinesNow().size()) + 1, 100))
                    if (line.contains("key"))
                        got << (line.contains("cmd") ? line["cmd"].toString() : "Click") + " " +
                                   line["key"].toString();
                return got.size() == 3;
            }(),
            10000);
        QCOMPARE(got, (QStringList{"Press KEY_UP", "Release KEY_UP", "Click KEY_UP"}));
        QTRY_VERIFY_WITH_TIMEOUT(r.Lines().count("Ok KEY_UP") == 2, 10000);
    }

    // The power key to a newer TV that says it is on switches it off with
    // KEY_POWER, and the tray tip says what the TV said: a TLS TV says it
    // over https on its own port (nothing listens on 8001 here).
    void powerKeyToATvThatIsOn_data() {
        QTest::addColumn<QString>("protocol");
        QTest::newRow("ws") << "ws";
        QTest::newRow("wss") << "wss";
    }
    void powerKeyToATvThatIsOn() {
        QFETCH(QString, protocol);
        SimTv tv(RIMBOTA_TVSIM, {"--protocol", protocol});
        QTemporaryDir dir;
        Remote r(dir, IniSection("Samsung_TV", tv.Port(), protocol) + "Mac=7e:1a:00:00:00:01\r\n");
        r.Click(15);
        QTRY_VERIFY_WITH_TIMEOUT(r.Lines().contains("Ok KEY_POWER"), 10000);
        QVERIFY(r.wake.sent.empty());
        QCOMPARE(r.window->findChild<TZIBTRAYICON*>("ZIBTRAYICON1")->Hint(),
                 "Rimbota: Samsung TV, on");
        QStringList keys;
        QTRY_VERIFY_WITH_TIMEOUT((keys = Keys(tv)).size() == 1, 10000);
        QCOMPARE(keys[0].section('@', 0, 0), "KEY_POWER");
    }
};

QTEST_MAIN(TestNewerTvDesktop)
#include "test_newer_tv_desktop.moc"
