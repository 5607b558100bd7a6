/*
 * Drives the tray icon with made-up mouse messages and property changes, and compares what it does
 * with an expected list of text lines. The recording platform and the event handlers set by
 * Fixture write to one shared log, so the order between platform calls and events is checked as
 * well as their content. An icon reaches the tray only when it has both an image and Visible set,
 * so tests of the tray record set both before reading what the platform received.
 */
#include "controls/tray_icon.h"
#include "testing/recording_tray_platform.h"

#include <QMenu>
#include <QPixmap>
#include <QTest>
#include <QWidget>

using namespace rimbota;

namespace {

using Log = QStringList;
using rimbota::test::RecordingPlatform;

// One flat colour lets the log identify the picture by its hex value, printed without leading
// zeros: 0x0000FF appears as "icon:ff". QColor::fromRgb ignores alpha, so these values give opaque
// pixels although their top byte is zero.
QIcon IconOf(QRgb colour) {
    QPixmap pixmap(16, 16);
    pixmap.fill(QColor::fromRgb(colour));
    return QIcon(pixmap);
}

QString Buttons(TMouseButton b) {
    return b == mbLeft ? "L" : b == mbRight ? "R" : "M";
}

// The letters come in a fixed order, keys in capitals before buttons in lower case, so a state has
// one spelling: Shift, Ctrl and Alt with the left button give "SCAl".
QString Shift(TShiftState s) {
    QString out;
    if (s & ssShift)
        out += "S";
    if (s & ssCtrl)
        out += "C";
    if (s & ssAlt)
        out += "A";
    if (s & ssLeft)
        out += "l";
    if (s & ssRight)
        out += "r";
    if (s & ssMiddle)
        out += "m";
    return out;
}

// Members are destroyed in reverse order, so icon must stay last: its destructor can still log a
// "delete" and needs the log alive. The icon owns the platform, which makes recorder a borrowed
// pointer that is valid only as long as the icon.
struct Fixture {
    explicit Fixture(QWidget* mainWindow = nullptr) {
        auto platform = std::make_unique<RecordingPlatform>(log);
        // The pointer has to be taken before the move below, which leaves platform empty.
        recorder = platform.get();
        icon = std::make_unique<TZIBTRAYICON>(nullptr, mainWindow, std::move(platform));
        menu.setObjectName("PopupMenu1");
        icon->OnClick = [this](QObject*) { log << "click"; };
        icon->OnDblClick = [this](QObject*) { log << "dblclick"; };
        icon->OnMouseDown = [this](QObject*, TMouseButton b, TShiftState s, int x, int y) {
            log << QString("down %1 %2 %3,%4").arg(Buttons(b), Shift(s)).arg(x).arg(y);
        };
        icon->OnMouseUp = [this](QObject*, TMouseButton b, TShiftState s, int, int) {
            log << QString("up %1 %2").arg(Buttons(b), Shift(s));
        };
        icon->OnMouseMove = [this](QObject*, TShiftState s, int, int) {
            log << "move " + Shift(s);
        };
    }
    // Feeds one mouse report to the window procedure as the tray callback message, with the mouse
    // code in the third field, and checks that the result stays 0.
    void Report(unsigned mouse) {
        TMessage m{TrayCallbackMessage, 0, static_cast<std::intptr_t>(mouse), 0};
        icon->IconWndProc(m);
        QCOMPARE(m.Result, std::intptr_t(0));
    }
    Log log;
    RecordingPlatform* recorder;
    QMenu menu;
    std::unique_ptr<TZIBTRAYICON> icon;
};

} // namespace

class TestTrayIcon : public QObject {
    Q_OBJECT
private slots:
    void defaults() {
        Fixture f;
        QVERIFY(f.icon->Enabled());
        QVERIFY(!f.icon->Visible() && !f.icon->ShowHint() && !f.icon->LeftBtnPopup() &&
                !f.icon->HideTaskBtn());
        QVERIFY(!f.icon->IconAdded() && f.icon->Hint().isEmpty());
        const NotifyIconData& d = f.icon->IconData();
        QCOMPARE(d.uID, 0u);
        QCOMPARE(d.uFlags, 7u);
        QCOMPARE(d.uCallbackMessage, 0x444u);
        QVERIFY(std::all_of(d.szTip.begin(), d.szTip.end(), [](char c) { return c == 0; }));
        QVERIFY(f.log.isEmpty()); // the constructor calls nothing
        // What the notification area is handed names the icon's own message
        // window and carries the record size the shell checks.
        f.icon->SetIcon(IconOf(0x00FF00));
        f.icon->SetVisible(true);
        QCOMPARE(f.recorder->last.cbSize, 88u);
        // The cast yields the address of the base part, which need not equal the address of the
        // whole icon object, so the comparison must be made with that type.
        QCOMPARE(f.recorder->last.hWnd, static_cast<TrayMessageWindow*>(f.icon.get()));
        QCOMPARE(f.recorder->last.uCallbackMessage, TrayCallbackMessage);
    }

    void mouseReports_data() {
        QTest::addColumn<QList<unsigned>>("reports");
        QTest::addColumn<bool>("leftBtnPopup");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("withMenu");
        QTest::addColumn<int>("keys");
        QTest::addColumn<QStringList>("expected");
        const QString menu = "menu PopupMenu1 at 11,22";
        // The click belongs to the release and comes before OnMouseUp; the row "move with keys"
        // ends on a press and has no click.
        QTest::newRow("left click")
            << QList<unsigned>{kTrayLeftDown, kTrayLeftUp} << false << true << true << 0
            << QStringList{"down L l 11,22", "click", "up L l"};
        // The second press arrives as a double click report and logs no "down". The release after
        // it gives "up" without a second "click".
        QTest::newRow("left double click")
            << QList<unsigned>{kTrayLeftDown, kTrayLeftUp, kTrayLeftDoubleClick, kTrayLeftUp}
            << false << true << true << 0
            << QStringList{"down L l 11,22", "click", "up L l", "dblclick", "up L l"};
        // The menu takes the place of the click here; OnMouseDown and OnMouseUp still run around
        // it.
        QTest::newRow("left with LeftBtnPopup")
            << QList<unsigned>{kTrayLeftDown, kTrayLeftUp} << true << true << true << 0
            << QStringList{"down L l 11,22", menu, "up L l"};
        QTest::newRow("right") << QList<unsigned>{kTrayRightDown, kTrayRightUp,
                                                  kTrayRightDoubleClick}
                               << false << true << true << 0
                               << QStringList{"down R r 11,22", menu, "up R r", "dblclick"};
        QTest::newRow("right without menu")
            << QList<unsigned>{kTrayRightDown, kTrayRightUp} << true << true << false << 0
            << QStringList{"down R r 11,22", "up R r"};
        // LeftBtnPopup is on and a menu is set, yet the middle button opens no menu and makes no
        // click.
        QTest::newRow("middle") << QList<unsigned>{kTrayMiddleDown, kTrayMiddleUp,
                                                   kTrayMiddleDoubleClick}
                                << true << true << true << 0
                                << QStringList{"down M m 11,22", "up M m", "dblclick"};
        QTest::newRow("move with keys")
            << QList<unsigned>{kTrayMouseMove, kTrayLeftDown} << false << true << true
            << int(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)
            << QStringList{"move SCA", "down L SCAl 11,22"};
        // Includes a right press with a menu attached, so a disabled icon must hold back the menu
        // as well as the events.
        QTest::newRow("disabled") << QList<unsigned>{kTrayLeftDown, kTrayLeftUp, kTrayRightDown,
                                                     kTrayLeftDoubleClick}
                                  << true << false << true << 0 << QStringList{};
        QTest::newRow("not a mouse report")
            << QList<unsigned>{0x199, 0x20A, 0x2A3} << false << true << true << 0 << QStringList{};
    }
    void mouseReports() {
        QFETCH(QList<unsigned>, reports);
        QFETCH(bool, leftBtnPopup);
        QFETCH(bool, enabled);
        QFETCH(bool, withMenu);
        QFETCH(int, keys);
        QFETCH(QStringList, expected);
        Fixture f;
        f.icon->SetLeftBtnPopup(leftBtnPopup);
        f.icon->SetEnabled(enabled);
        if (withMenu)
            f.icon->SetPopupMenu(&f.menu);
        // The modifier keys are not part of the message; the icon gets them from the platform, so
        // they are set before the first report.
        f.recorder->keys = Qt::KeyboardModifiers(keys);
        for (unsigned r : reports)
            f.Report(r);
        QCOMPARE(f.log, expected);
    }

    void otherMessagesAreNotMouseReports() {
        Fixture f;
        // The third field holds a valid left press and only the message number differs, so the
        // icon must check the number before it reads the mouse code.
        TMessage m{0x0010, 1, kTrayLeftDown, 0};
        f.icon->IconWndProc(m);
        QVERIFY(f.log.isEmpty());
    }

    // The steps build on each other and cannot be reordered. takeFirst() removes the line it
    // checks, so a later isEmpty() proves that no further call was made.
    void shellCalls() {
        Fixture f;
        f.icon->SetVisible(true); // no image yet: nothing shown
        QVERIFY(f.log.isEmpty());
        // Visible was already set above, so the arrival of an image is enough to add the icon.
        f.icon->SetIcon(IconOf(0xFF0000));
        QCOMPARE(f.log.takeFirst(), "add icon:ff0000");
        QVERIFY(f.icon->IconAdded());
        f.icon->SetVisible(true);
        f.icon->SetHint("");
        f.icon->SetShowHint(false);
        QVERIFY(f.log.isEmpty()); // equal writes make no call
        f.icon->SetHint("Rimbota");
        QCOMPARE(f.log.takeFirst(), "modify icon:ff0000"); // no tip while ShowHint is off
        f.icon->SetShowHint(true);
        QCOMPARE(f.log.takeFirst(), "modify icon:ff0000 tip:Rimbota");
        f.icon->SetHint(QString(80, 'x'));
        QCOMPARE(f.log.takeFirst(), "modify icon:ff0000 tip:" + QString(63, 'x'));
        f.icon->SetHint("");
        QCOMPARE(f.log.takeFirst(), "modify icon:ff0000"); // ShowHint with an empty hint: no tip
        f.icon->SetIcon(IconOf(0x0000FF));
        QCOMPARE(f.log, QStringList{"modify icon:ff"});
        f.log.clear();
        f.icon->SetIcon(QIcon()); // emptied: the tray keeps the last picture
        f.icon->SetVisible(false);
        QVERIFY(f.log.isEmpty());
        // Hiding the icon while it had no image sent nothing, so it was still in the tray. Giving
        // it an image again lets the pending removal go out, as "delete" rather than "modify".
        f.icon->SetIcon(IconOf(0x00FF00));
        QCOMPARE(f.log.takeFirst(), "delete");
        QVERIFY(!f.icon->IconAdded());
        f.icon->SetVisible(true);
        QCOMPARE(f.log.takeFirst(), "add icon:ff00");
        // Destroying the icon removes it from the tray. The platform goes with it, so recorder
        // must not be used after this.
        f.icon.reset();
        QCOMPARE(f.log, QStringList{"delete"});
    }

    // A StatusNotifierItem host shows the menu itself: it is handed the menu
    // once the icon is there (and each new one), and a right click, should
    // the host report one, opens no second menu. Where it does not (XEmbed),
    // the right click opens it as before.
    void trayThatShowsMenus_data() {
        QTest::addColumn<bool>("trayShowsMenus");
        QTest::addColumn<QStringList>("afterRightClick");
        QTest::newRow("StatusNotifierItem host") << true << QStringList{"down R r 11,22", "up R r"};
        QTest::newRow("XEmbed tray")
            << false << QStringList{"down R r 11,22", "menu PopupMenu1 at 11,22", "up R r"};
    }
    void trayThatShowsMenus() {
        QFETCH(bool, trayShowsMenus);
        QFETCH(QStringList, afterRightClick);
        Fixture f;
        f.recorder->trayShowsMenus = trayShowsMenus;
        f.icon->SetPopupMenu(&f.menu);
        QVERIFY(!f.recorder->menuHanded); // no icon yet
        f.icon->SetIcon(IconOf(0x00FF00));
        f.icon->SetVisible(true);
        QCOMPARE(f.recorder->menuHanded, &f.menu);
        QCOMPARE(f.icon->TrayShowsMenu(), trayShowsMenus);
        QMenu other;
        f.icon->SetPopupMenu(&other);
        QCOMPARE(f.recorder->menuHanded, &other);
        // The expected lines name PopupMenu1, so the first menu has to be back in place before the
        // clicks. Clearing the log then drops the lines from adding the icon.
        f.icon->SetPopupMenu(&f.menu);
        f.log.clear();
        f.Report(kTrayRightDown);
        f.Report(kTrayRightUp);
        QCOMPARE(f.log, afterRightClick);
    }

    void menuGoingAwayClearsTheLink() {
        Fixture f;
        auto* menu = new QMenu;
        f.icon->SetPopupMenu(menu);
        // The icon does not own the menu and must notice its deletion by itself; otherwise the
        // right press below would reach a dead object.
        delete menu;
        QVERIFY(!f.icon->PopupMenu());
        f.Report(kTrayRightDown);
        QCOMPARE(f.log, QStringList{"down R r 11,22"});
    }

    void minimisingHidesToTray_data() {
        QTest::addColumn<bool>("hideTaskBtn");
        QTest::newRow("HideTaskBtn on") << true;
        QTest::newRow("HideTaskBtn off") << false;
    }
    void minimisingHidesToTray() {
        QFETCH(bool, hideTaskBtn);
        QWidget form;
        form.setObjectName("frmMain");
        Fixture f(&form);
        f.icon->SetIcon(IconOf(0xFF0000));
        f.icon->SetHideTaskBtn(hideTaskBtn);
        form.show();
        form.setWindowState(Qt::WindowMinimized);
        // No test line sets Visible: with HideTaskBtn on, minimising turns it on, and the form is
        // hidden before the icon is added. With it off, nothing is logged and the icon stays out
        // of the tray.
        QCOMPARE(f.log,
                 hideTaskBtn ? (QStringList{"hide frmMain", "add icon:ff0000"}) : QStringList());
        QCOMPARE(f.icon->Visible(), hideTaskBtn);
        f.icon.reset();
    }

    void severalIconsUnhookInAnyOrder() {
        QWidget form;
        form.setObjectName("frmMain");
        Log log;
        auto first = std::make_unique<TZIBTRAYICON>(nullptr, &form,
                                                    std::make_unique<RecordingPlatform>(log));
        auto second = std::make_unique<TZIBTRAYICON>(nullptr, &form,
                                                     std::make_unique<RecordingPlatform>(log));
        first->SetIcon(IconOf(0x111111));
        second->SetIcon(IconOf(0x222222));
        first->SetHideTaskBtn(true);
        second->SetHideTaskBtn(true);
        // Both icons watch the same form. Removing the first must leave the second one's watch
        // working, and since the first was never added to the tray, it logs no "delete".
        first.reset(); // not the reverse order of creation
        form.setWindowState(Qt::WindowMinimized);
        QCOMPARE(log, (QStringList{"hide frmMain", "add icon:222222"}));
        second.reset();
    }

    // The tip keeps 63 characters, not 63 bytes.
    void tipKeepsSixtyThreeCharacters() {
        Fixture f;
        f.icon->SetIcon(IconOf(0x00FF00));
        f.icon->SetVisible(true);
        f.icon->SetShowHint(true);
        // 71 characters are cut to 63, which also drops the "!". In UTF-8 each of these takes two
        // bytes, so the tip is 126 bytes long and a limit counted in bytes would cut it short.
        f.icon->SetHint(QString(70, QChar(0xE9)) + "!");
        const QString tip = QString::fromLocal8Bit(QByteArray(f.recorder->last.szTip.data()));
        QCOMPARE(tip, QString(63, QChar(0xE9)));
        // Each character is two QChars and four UTF-8 bytes, so the 63 kept are 126 QChars or 252
        // bytes. Counting QChars instead would stop halfway through a pair.
        f.icon->SetHint(QString::fromUtf8("\xF0\x9F\x93\xBA").repeated(70)); // outside the BMP
        QCOMPARE(QString::fromLocal8Bit(QByteArray(f.recorder->last.szTip.data())),
                 QString::fromUtf8("\xF0\x9F\x93\xBA").repeated(63));
    }
};

// The macro creates the application object first, which the pixmaps, menus and widgets in these
// tests need before they can be made.
QTEST_MAIN(TestTrayIcon)
#include "test_tray_icon.moc"
