#include "app/error_box.h"
#include "app/main_window.h"
#include "app/options_dialog.h"
#include "app/remote_pictures.h"
#include "controls/image_button.h"
#include "controls/shadow_panel.h"
#include "controls/tray_icon.h"
#include "remote/message_decoder.h"
#include "remote/tv_answer.h"
#include "settings/file_system.h"
#include "settings/settings_schema.h"
#include "testing/files.h"
#include "testing/loopback_server.h"
#include "testing/recording_host_system.h"
#include "testing/recording_remote.h"
#include "testing/recording_socket_api.h"
#include "testing/recording_tray_platform.h"
#include "testing/tv_process.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <mutex>
#include <unistd.h>

using namespace rimbota;

namespace {

using test::ReadFile;

using test::RecordingWsConnection;
using test::WriteFile;
using test::WsOpenings;

// A control of a window by its object name; the test stops when there is none.
template <typename T = QWidget> T* Find(const QObject* window, const QString& name) {
    // findChild looks through the whole tree below the object, not only its direct children. A
    // missing name ends the program through qFatal instead of failing one test, so callers use the
    // result without a null check.
    T* child = window->findChild<T*>(name);
    if (!child)
        qFatal("no %s named %s", T::staticMetaObject.className(), qPrintable(name));
    return child;
}

// The address in here is what keeps the first-run question away: a fixture made with these
// settings starts with nothing asked, nothing dialled and an empty log.
const QByteArray kConfigured = "[Samsung_TV]\r\nRemoteHost=127.0.0.1\r\nRemotePort=55000\r\n";

// The remote window on a recording socket layer and tray: nothing is
// dialled, and every message sent can be read back.
struct Remote {
    explicit Remote(const QByteArray& settings = kConfigured, bool hostLookupWorks = true)
        : seams(settings), iniPath(seams.IniPath()), sockets(seams.sockets), hosts(seams.hosts),
          tray(seams.tray), trayAvailable(seams.trayAvailable) {
        sockets.connectError = 0;
        SetErrorReporter([this](const QString& m) { errors << m; });
        RemoteServices s = seams.Services();
        s.askTvAddress = [this](QWidget*) {
            ++asked;
            return answer;
        };
        hosts.hostNameWorks = hostLookupWorks;
        s.quit = [this] { ++quits; };
        window = std::make_unique<TfrmMain>(std::move(s));
        window->SetOptionsDialog(&options);
    }
    ~Remote() { SetErrorReporter(nullptr); }

    // What the TV was sent, oldest first: key names, or "TEXT:" and the text.
    QStringList Sent() const {
        QStringList out;
        for (const std::string& bytes : sockets.sent) {
            const DecodeResult r = DecodeMessage(bytes, true);
            out << (!r.message       ? "?"
                    : r.message->key ? QString::fromStdString(*r.message->key)
                                     : "TEXT:" + QString::fromStdString(*r.message->text));
        }
        return out;
    }
    QStringList Log() const {
        QStringList out;
        for (int row = 0; row < ListView1()->rowCount(); ++row)
            out << ListView1()->item(row, 0)->text() + " " + ListView1()->item(row, 1)->text();
        return out;
    }
    bool Show() {
        window->ShowRimbota1Click();
        window->activateWindow();
        return QTest::qWaitForWindowActive(window.get());
    }
    // Runs the options flow, doing `during` while the dialog waits.
    void Options(const std::function<void()>& during) {
        QTimer::singleShot(0, window.get(), [this, during] {
            QVERIFY(QTest::qWaitForWindowExposed(&options));
            options.activateWindow();
            if (!QTest::qWaitForWindowActive(&options))
                qWarning("the options dialog did not become active");
            during();
        });
        // Whatever happens in there, the dialog does not outlive the test.
        QTimer::singleShot(10000, &options, [this] { options.reject(); });
        RunGuarded([this] { window->Secenekler1Click(); });
        // An Ok settles the TV's kind after asking the TV, off the window's
        // thread: the test goes on once it has.
        QTRY_VERIFY_WITH_TIMEOUT(!window->AskingTvKind(), 5000);
    }

    // The window's parts, by name.
    TImageButton* Key(int number) const {
        // The number is the one in the object name, not the key's Tag. Key 15, for example, sends
        // KEY_POWEROFF, which the tag table has at 1, and key 23 has Tag 0.
        return Find<TImageButton>(window.get(), QString("ImageButton%1").arg(number));
    }
    QLineEdit* Edit1() const { return Find<QLineEdit>(window.get(), "Edit1"); }
    QTableWidget* ListView1() const { return Find<QTableWidget>(window.get(), "ListView1"); }
    TZibPanel* ZibPanel1() const { return Find<TZibPanel>(window.get(), "ZibPanel1"); }
    // The menu is a window of its own.
    QMenu* PopupMenu1() const {
        // The menu is not searched for below the window, but among all top-level widgets of the
        // application. With two remote windows alive the first match could belong to either, so
        // tests that use the menu keep to one.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "PopupMenu1")
                return qobject_cast<QMenu*>(w);
        qFatal("no PopupMenu1");
    }
    QAction* Action(const QString& name) const { return Find<QAction>(PopupMenu1(), name); }
    TZIBTRAYICON* ZIBTRAYICON1() const { return Find<TZIBTRAYICON>(window.get(), "ZIBTRAYICON1"); }
    // The options dialog's parts, by name.
    template <typename T = QLineEdit> T* Option(const QString& name) {
        return Find<T>(&options, name);
    }

    test::RecordingRemote seams; // every seam a recording one
    QString iniPath;
    test::RecordingSocketApi& sockets;
    test::RecordingHostSystem& hosts;
    QStringList& tray;
    bool& trayAvailable;
    QStringList errors;
    // What the first-run question is answered with; an empty optional would stand for Cancel. The
    // question comes up during construction, so changing this afterwards has no effect on it.
    std::optional<QString> answer = QString("127.0.0.1");
    int asked = 0;
    int quits = 0;
    // The fixture owns the dialog and the window is only told of it. It stands before the window
    // in this list, so it is destroyed after it.
    TfrmOptions options;
    // Declared last and so destroyed first: the services handed to the window point at the
    // sockets, the host system and the tray list above.
    std::unique_ptr<TfrmMain> window;
};

} // namespace

class TestRemoteWindow : public QObject {
    Q_OBJECT
private slots:
    void layout() {
        Remote r;
        QCOMPARE(r.window->windowTitle(), "Rimbota");
        // The program's icon, every size, once the window has first shown:
        // the first frame does not wait for it.
        QCoreApplication::processEvents();
        // Still empty although events were processed, because the window has not been shown. If
        // the icon were loaded during construction, this check would fail.
        QVERIFY(r.window->windowIcon().isNull());
        r.window->show();
        QTRY_COMPARE(r.window->windowIcon().availableSizes().size(), 7);
        QCOMPARE(r.window->size(), QSize(470, 287));
        // The panel leaves a border of 5 pixels on each side: 5 + 460 + 5 is the window's 470, and
        // 5 + 277 + 5 its 287. The slide test relies on the same 5 as the panel's resting place.
        QCOMPARE(r.ZibPanel1()->geometry(), QRect(5, 5, 460, 277));
        QVERIFY(r.window->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(r.window->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(r.Key(15)->geometry(), QRect(384, 24, 49, 33));
        // Tag 0 makes a key send the content of the text box instead of a key code.
        QCOMPARE(r.Key(23)->Tag, 0);
        QCOMPARE(r.Edit1()->text(), "develop");
        QCOMPARE(r.Edit1()->geometry(), QRect(24, 24, 209, 32));
        QCOMPARE(r.ListView1()->geometry(), QRect(24, 184, 217, 73));
        QCOMPARE(r.ListView1()->horizontalHeaderItem(0)->text(), "Mode");
        QCOMPARE(r.ListView1()->horizontalHeaderItem(1)->text(), "Messages");
        QCOMPARE(r.ListView1()->columnWidth(0), 75);
        QStringList menu;
        for (QAction* a : r.PopupMenu1()->actions())
            if (a->isVisible()) // the TV menu shows where there are several TVs only
                menu << (a->isSeparator() ? "-" : a->text());
        QCOMPARE(menu, (QStringList{"Show Rimbota", "Hide Rimbota", "-", "Options", "-",
                                    "Close Rimbota"}));
        // Every key has a picture the size its table gives.
        QCOMPARE(r.Key(1)->Picture().size(), QSize(75, 75));
        QCOMPARE(r.Key(23)->Picture().size(), QSize(124, 50));
        QCOMPARE(r.Key(16)->PictureOver().size(), QSize(50, 36));
        QCOMPARE(r.Key(14)->Picture().format(), QImage::Format_Indexed8);
        // Tab order: the keys in table order, then the text box and the log.
        QWidget* w = r.Key(1);
        QStringList order;
        // 27 steps cover the 25 keys, the text box and the log. Key 23 comes after 24 and 25 in
        // the table, which is why index 22 holds ImageButton24 and index 24 holds ImageButton23.
        for (int i = 0; i < 27; ++i, w = w->nextInFocusChain())
            order << w->objectName();
        QCOMPARE(order.mid(0, 3), (QStringList{"ImageButton1", "ImageButton2", "ImageButton3"}));
        QCOMPARE(order.mid(22, 5), (QStringList{"ImageButton24", "ImageButton25", "ImageButton23",
                                                "Edit1", "ListView1"}));
        // The tray icon is in the notification area from the start.
        QCOMPARE(r.tray.size(), 1);
        QVERIFY(r.tray[0].startsWith("add"));
    }

    // A key takes a click anywhere on its face: its shape has no holes where
    // symbols or letters are drawn, in either picture.
    void everyKeyIsSolidAcrossItsFace() {
        Remote r;
        for (std::size_t n = 1; n <= 25; ++n) {
            TImageButton* key = r.Key(int(n));
            for (const QImage& picture : {key->Picture(), key->PictureOver()}) {
                // The bottom left pixel holds the colour that counts as see-through, and has to be
                // white in both pictures. The mask drops the alpha byte, which differs between
                // image formats.
                QCOMPARE(picture.pixel(0, picture.height() - 1) & 0xFFFFFF, 0xFFFFFFu);
                // A picture may be larger than its key, and what lies outside the key cannot be
                // clicked, so only the common part is looked at.
                const QRect shown = QRect(QPoint(0, 0), picture.size())
                                        .intersected(QRect(QPoint(0, 0), key->size()));
                // A quarter is cut off on every side, which leaves the middle half and keeps the
                // rounded corners out of the check. An area of 48 by 32, for example, is checked
                // from 12 to 35 across and from 8 to 23 down.
                const QRect face = shown.adjusted(shown.width() / 4, shown.height() / 4,
                                                  -shown.width() / 4, -shown.height() / 4);
                // Built from the picture itself and not taken from the key's current mask, so the
                // hover picture is checked without having to hover.
                const QRegion shape = TImageButton::BuildShape(picture);
                for (int y = face.top(); y <= face.bottom(); ++y)
                    for (int x = face.left(); x <= face.right(); ++x)
                        QVERIFY2(shape.contains(QPoint(x, y)),
                                 qPrintable(
                                     QString("%1 at %2,%3").arg(key->objectName()).arg(x).arg(y)));
            }
        }
    }

    void placement_data() {
        QTest::addColumn<QRect>("workArea");
        QTest::addColumn<QPoint>("topLeft");
        // The window stands 18 pixels in from the right edge of the work area and on its bottom
        // edge: 1920 - 470 - 18 = 1432, and 1040 - 287 = 753.
        QTest::newRow("task bar at the bottom") << QRect(0, 0, 1920, 1040) << QPoint(1432, 753);
        QTest::newRow("task bar at the right") << QRect(0, 0, 1860, 1080) << QPoint(1372, 793);
        // The area starts 40 pixels down, so its bottom edge is at 1080 and the window's top at
        // 1080 - 287 = 793. Using the height alone would give 753.
        QTest::newRow("task bar at the top") << QRect(0, 40, 1920, 1040) << QPoint(1432, 793);
        // The left edge counts as well: 1920 + 1280 - 470 - 18 = 2712. Without it the remote would
        // land on the first screen.
        QTest::newRow("second screen") << QRect(1920, 0, 1280, 1024) << QPoint(2712, 737);
    }
    void placement() {
        QFETCH(QRect, workArea);
        QFETCH(QPoint, topLeft);
        QCOMPARE(TfrmMain::Placement(workArea, QSize(470, 287)), topLeft);
    }

    void placedOnceAtStart() {
        Remote r;
        // The window has not been shown here, so the position must already have been set during
        // construction.
        QCOMPARE(r.window->pos(), QPoint(1432, 753));
    }

    void tagTable_data() {
        QTest::addColumn<int>("tag");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("logged");
        QTest::newRow("0: the text box") << 0 << "TEXT:develop"
                                         << "Ok TEXT";
        // In tag order starting from 1, so tag 1 is the first entry and tag 24 the last. Swapping
        // two names here would describe a remote whose keys send each other's codes.
        const char* names[] = {
            "KEY_POWEROFF", "KEY_RSS",    "KEY_SOURCE", "KEY_MUTE",  "KEY_MENU",  "KEY_TOOLS",
            "KEY_RETURN",   "KEY_INFO",   "KEY_EXIT",   "KEY_RED",   "KEY_GREEN", "KEY_YELLOW",
            "KEY_CYAN",     "KEY_REWIND", "KEY_PAUSE",  "KEY_PLAY",  "KEY_STOP",  "KEY_REC",
            "KEY_FF",       "KEY_UP",     "KEY_LEFT",   "KEY_ENTER", "KEY_RIGHT", "KEY_DOWN"};
        for (int tag = 1; tag <= 24; ++tag)
            QTest::newRow(qPrintable(QString::number(tag)))
                << tag << names[tag - 1] << QString("Ok ") + names[tag - 1];
        // The rows on both sides of the table's range expect no message and no log line, so an
        // unknown tag must be dropped silently and not reported as an error.
        QTest::newRow("-1 does nothing") << -1 << ""
                                         << "";
        QTest::newRow("25 does nothing") << 25 << ""
                                         << "";
    }
    void tagTable() {
        QFETCH(int, tag);
        QFETCH(QString, sent);
        QFETCH(QString, logged);
        Remote r;
        // A loose button that belongs to no window. The click handler has to go by the sender's
        // Tag alone, which lets the test try tags no real key carries.
        TImageButton button;
        button.Tag = tag;
        r.window->ImageButton23Click(&button);
        QCOMPARE(r.Sent(), sent.isEmpty() ? QStringList() : QStringList{sent});
        QCOMPARE(r.Log(), logged.isEmpty() ? QStringList() : QStringList{logged});
    }

    void everyKeySendsItsCode() {
        Remote r;
        // Goes through the window's own keys, where the tag test uses a loose button: this is what
        // checks that a key's number, its Tag and its click are connected as the table says.
        for (int n : {15, 2, 24, 23}) {
            r.Key(n)->Click();
        }
        QCOMPARE(r.Sent(), (QStringList{"KEY_POWEROFF", "KEY_DOWN", "KEY_MENU", "TEXT:develop"}));
    }

    void emptyTextIsSent() {
        Remote r;
        r.Edit1()->clear();
        r.Key(23)->Click();
        // An empty text still makes a message. It decodes to "TEXT:" with nothing behind it, which
        // is not the same as an empty list, where nothing would have been sent.
        QCOMPARE(r.Sent(), QStringList{"TEXT:"});
        QCOMPARE(r.Log(), QStringList{"Ok TEXT"});
    }

    void logKeepsTwoLines() {
        Remote r;
        r.window->AddLog("KEY_UP", true);
        r.window->AddLog("Connect", false);
        r.window->AddLog("KEY_DOWN", false);
        // The third line pushes out the oldest one, so the KEY_UP line is gone and the newest
        // stands last.
        QCOMPARE(r.Log(), (QStringList{"Error Connect", "Error KEY_DOWN"}));
        // Icons cannot be compared with each other, so both are drawn at 16 pixels and their
        // images compared. Picture 0 marks an error and picture 1 a success.
        const QImage error = LogImage(0).pixmap(16).toImage();
        QCOMPARE(r.ListView1()->item(1, 0)->icon().pixmap(16).toImage(), error);
        r.window->AddLog("KEY_UP", true);
        // The new line has moved the others up again, so row 1 is once more the newest and must
        // have changed its picture from error to success.
        QCOMPARE(r.ListView1()->item(1, 0)->icon().pixmap(16).toImage(),
                 LogImage(1).pixmap(16).toImage());
    }

    void unreachableTvLogsConnectThenError() {
        Remote r;
        r.sockets.connectError = ECONNREFUSED;
        r.Key(15)->Click();
        // One failed press makes two lines: first the connection's error, then the command that
        // could not be sent. As the log holds two lines, both are still there.
        QCOMPARE(r.Log(), (QStringList{"Error Connect", "Error KEY_POWEROFF"}));
        // The visible text stays; hovering tells why, where and what to do.
        QCOMPARE(r.ListView1()->item(0, 1)->toolTip(),
                 "127.0.0.1:55000: connection refused: check the TV's address in Options");
        QCOMPARE(r.ListView1()->item(1, 1)->toolTip(), "KEY_POWEROFF");
    }

    // A line the column cuts is whole in its tooltip.
    void longLinesAreWholeInTheirTooltips() {
        Remote r;
        const QString line = "The TV refuses this PC: allow it in the TV's settings";
        r.window->AddLog(line, false);
        QCOMPARE(r.ListView1()->item(0, 1)->text(), line);
        QCOMPARE(r.ListView1()->item(0, 1)->toolTip(), line);
        // The narrow first column carries the whole line as well, so it does not matter which of
        // the two the mouse rests on.
        QCOMPARE(r.ListView1()->item(0, 0)->toolTip(), line);
    }

    void badPortShowsTheErrorBox() {
        Remote r("[Samsung_TV]\r\nRemoteHost=127.0.0.1\r\nRemotePort=x55000\r\n");
        r.Key(15)->Click();
        // The bad port is reported through the error reporter with the text quoted as it stands in
        // the file. No connection is tried, so the log does not even get the "Error Connect" line
        // an unreachable TV would leave.
        QCOMPARE(r.errors, QStringList{"'x55000' is not a valid integer value"});
        QVERIFY(r.Log().isEmpty());
    }

    // What each key of the map does, by the kind of control that has the focus.
    void keyboard_data() {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("focusAfter");
        struct Row {
            const char* focus;
            int key;
            const char* sent;
            const char* after;
        };
        // Return and the arrows depend on where the focus is. On a key, Return presses that key
        // and the arrows move the focus along the tab order; in the text box and the log, the
        // arrows go to the TV and Return is KEY_ENTER; on the bare panel the arrows do nothing.
        // Escape and Clear send the same code in every place tried here.
        const Row rows[] = {
            {"panel", Qt::Key_Left, "", "panel"},
            {"panel", Qt::Key_Down, "", "panel"},
            {"panel", Qt::Key_Return, "KEY_ENTER", "panel"},
            {"panel", Qt::Key_Escape, "KEY_EXIT", "panel"},
            {"panel", Qt::Key_Clear, "KEY_PRECH", "panel"},
            {"ImageButton15", Qt::Key_Return, "KEY_POWEROFF", "ImageButton15"},
            {"ImageButton15", Qt::Key_Right, "", "ImageButton16"},
            {"ImageButton15", Qt::Key_Down, "", "ImageButton16"},
            {"ImageButton15", Qt::Key_Left, "", "ImageButton14"},
            {"ImageButton15", Qt::Key_Up, "", "ImageButton14"},
            {"ImageButton1", Qt::Key_Left, "", "ListView1"}, // wraps at the start
            {"ImageButton15", Qt::Key_Escape, "KEY_EXIT", "ImageButton15"},
            {"ImageButton15", Qt::Key_Clear, "KEY_PRECH", "ImageButton15"},
            {"Edit1", Qt::Key_Return, "KEY_ENTER", "Edit1"},
            {"Edit1", Qt::Key_Escape, "KEY_EXIT", "Edit1"},
            {"Edit1", Qt::Key_Left, "KEY_LEFT", "Edit1"},
            {"Edit1", Qt::Key_Up, "KEY_UP", "Edit1"},
            {"Edit1", Qt::Key_Right, "KEY_RIGHT", "Edit1"},
            {"Edit1", Qt::Key_Down, "KEY_DOWN", "Edit1"},
            {"Edit1", Qt::Key_Clear, "KEY_PRECH", "Edit1"},
            {"ListView1", Qt::Key_Down, "KEY_DOWN", "ListView1"},
            {"ListView1", Qt::Key_Return, "KEY_ENTER", "ListView1"},
            {"Edit1", Qt::Key_A, "", "Edit1"},
        };
        for (const Row& row : rows)
            QTest::newRow(
                qPrintable(QString("%1 %2").arg(row.focus, QKeySequence(row.key).toString())))
                << row.focus << row.key << row.sent << row.after;
    }
    void keyboard() {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(QString, sent);
        QFETCH(QString, focusAfter);
        Remote r;
        QVERIFY(r.Show());
        // The table's word "panel" is no object name, so it is translated to the panel here; the
        // other names are looked up as they are.
        auto find = [&](const QString& name) -> QWidget* {
            return name == "panel" ? static_cast<QWidget*>(r.ZibPanel1())
                                   : r.window->findChild<QWidget*>(name);
        };
        QWidget* target = find(focus);
        target->setFocus();
        // Checked before the key is pressed, so a control that did not take the focus fails at
        // this point and does not show up later as a wrong key code.
        QCOMPARE(QApplication::focusWidget(), target);
        QTest::keyClick(target, Qt::Key(key));
        QCOMPARE(r.Sent(), sent.isEmpty() ? QStringList() : QStringList{sent});
        QCOMPARE(QApplication::focusWidget(), find(focusAfter));
    }

    void firstRun_data() {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QVariant>("answer"); // a string, or nothing for Cancel
        QTest::addColumn<int>("asked");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QStringList>("dialled");
        QTest::addColumn<QStringList>("log");
        QTest::newRow("no file, Ok") << QByteArray() << QVariant("127.0.0.1") << 1 << "127.0.0.1"
                                     << QStringList{"connect 127.0.0.1:55000"} << QStringList{};
        // Cancel stores the default and sends there: seen through the seam, never dialled.
        QTest::newRow("no file, Cancel")
            << QByteArray() << QVariant() << 1 << "192.168.1.33"
            << QStringList{"connect 192.168.1.33:55000"} << QStringList{};
        QTest::newRow("emptied") << QByteArray() << QVariant("") << 1 << "" << QStringList{}
                                 << QStringList{"Error Connect"};
        QTest::newRow("present but empty")
            << QByteArray("[Samsung_TV]\r\nRemoteHost=\r\n") << QVariant("127.0.0.1") << 1
            << "127.0.0.1" << QStringList{"connect 127.0.0.1:55000"} << QStringList{};
        QTest::newRow("address known") << kConfigured << QVariant("10.9.9.9") << 0 << "127.0.0.1"
                                       << QStringList{} << QStringList{};
    }
    void firstRun() {
        QFETCH(QByteArray, settings);
        QFETCH(QVariant, answer);
        QFETCH(int, asked);
        QFETCH(QString, written);
        QFETCH(QStringList, dialled);
        QFETCH(QStringList, log);
        // The answer must be known before the window is made: a fixture of its own.
        test::RecordingRemote seams(settings.isEmpty() ? QByteArray() : settings);
        const QString ini = seams.IniPath();
        test::RecordingSocketApi& sockets = seams.sockets;
        sockets.connectError = ECONNREFUSED;
        int askedCount = 0;
        RemoteServices s = seams.Services();
        s.askTvAddress = [&](QWidget*) -> std::optional<QString> {
            ++askedCount;
            return answer.isValid() ? std::optional<QString>(answer.toString()) : std::nullopt;
        };
        TfrmMain window(std::move(s));
        QCOMPARE(askedCount, asked);
        QCOMPARE(QString::fromStdString(
                     Settings(ini.toStdString()).ReadSetting("Samsung_TV", "RemoteHost", "?")),
                 written);
        QStringList connects;
        for (const std::string& call : sockets.calls)
            if (call.rfind("connect", 0) == 0)
                connects << QString::fromStdString(call);
        QCOMPARE(connects, dialled);
        QStringList lines;
        const QTableWidget* view = Find<QTableWidget>(&window, "ListView1");
        for (int row = 0; row < view->rowCount(); ++row)
            lines << view->item(row, 0)->text() + " " + view->item(row, 1)->text();
        // A refused first-run key logs its error event only, not a line of its own.
        QCOMPARE(lines, dialled.isEmpty() ? log : QStringList{"Error Connect"});
    }

    // The first run's box with a search for TVs behind it (a stand-in for
    // rimbota-discover: nothing is searched for on a real network). A TV
    // found before the user typed takes the box's text, still selected; what
    // the user typed is never replaced.
    void firstRunTakesAFoundTv_data() {
        QTest::addColumn<bool>("typeFirst");
        QTest::addColumn<QString>("written");
        QTest::newRow("found before typing") << false << "127.0.0.1";
        QTest::newRow("typed before found") << true << "127.0.0.9";
    }
    void firstRunTakesAFoundTv() {
        QFETCH(bool, typeFirst);
        QFETCH(QString, written);
        test::RecordingRemote seams{QByteArray()}; // no settings file: the first run
        QTemporaryDir& dir = seams.dir;
        // The two processes signal each other through files. The finder writes "asked" as soon as
        // it starts and then waits for "go", which the test creates only after it has read the box
        // and, in one row, typed into it. That fixes the order of typing and finding however fast
        // the machine is.
        const QString go = dir.filePath("go");
        const QString finder = dir.filePath("finder");
        const QString asked = dir.filePath("asked");
        // Notes what it was asked, and prints its TV once the test says so.
        QVERIFY(WriteFile(finder, "#!/bin/sh\nprintf '%s\\n' \"$@\" >'" + asked.toUtf8() +
                                      "'\nwhile [ ! -e '" + go.toUtf8() +
                                      "' ]; do sleep 0.02; done\n"
                                      "echo '{\"address\":\"127.0.0.1\",\"name\":\"TV\"}'\n"
                                      "sleep 5\n"));
        // The shell has to read the script and the system has to be allowed to start it, so both
        // permissions are needed.
        QFile::setPermissions(finder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        RemoteServices s = seams.Services();
        s.discoverProgram = finder;
        QString shown;
        QString selected;
        QString atOnce;
        int width = 0;
        int titleWidth = 0;
        // Only looks and records: whatever happens, the box is closed, so a
        // failing check cannot leave the test waiting on it.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            if (!box)
                return;
            // Taken before "go" exists, so this can only be the text the box opened with.
            atOnce = box->textValue();
            auto* edit = box->findChild<QLineEdit*>();
            if (typeFirst) {
                edit->selectAll();
                QTest::keyClicks(edit, "127.0.0.9");
            }
            WriteFile(go, "");
            if (typeFirst)
                QTest::qWait(300); // the TV is found meanwhile, and left out
            else if (!QTest::qWaitFor([&] { return box->textValue() == "127.0.0.1"; }, 5000))
                qWarning("the found TV never reached the box");
            shown = box->textValue();
            selected = edit->selectedText();
            width = box->width();
            titleWidth = box->fontMetrics().horizontalAdvance(box->windowTitle());
            box->accept();
        });
        // Does not return until the box is closed. The timer above is already queued and fires in
        // the box's own event loop.
        TfrmMain window(std::move(s));
        QCOMPARE(atOnce, "192.168.1.33"); // the box is there at once, as ever
        QVERIFY2(width >= titleWidth + 120,
                 qPrintable(QString("%1 %2").arg(width).arg(titleWidth)));
        QCOMPARE(shown, written);
        // A found TV goes in selected, so that typing would still replace it. After typing there
        // is no selection, as the typed characters took the place of the selected text.
        QCOMPARE(selected, typeFirst ? QString() : written);
        QCOMPARE(QString::fromStdString(TvHost(window.SettingsFile())), written);
        QCOMPARE(seams.sockets.dialled.size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(seams.sockets.dialled[0].ToString()), written + ":55000");
        // The real rimbota-discover takes what the remote asks of it (its
        // options are read before --help stops it; nothing is searched).
        const QStringList args = QString::fromUtf8(ReadFile(asked)).split('\n', Qt::SkipEmptyParts);
        QVERIFY(args.contains("--json"));
        QProcess real;
        real.start(RIMBOTA_DISCOVER, args + QStringList{"--help"});
        QVERIFY(real.waitForFinished(5000));
        QCOMPARE(real.exitCode(), 0);
    }

    // Several TVs found: the first fills the box, the others wait in a list
    // under it; the kind of the TV chosen is stored with its address, and
    // the first-run key goes to it in that kind.
    void firstRunOffersEveryFoundTv_data() {
        QTest::addColumn<int>("pick");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("protocol");
        // With -1 the list is left alone, and the box is accepted with the first TV that filled
        // it.
        QTest::newRow("the first, a newer TV") << -1 << "127.0.0.1"
                                               << "wss";
        // A legacy TV is expected to read back as an empty protocol, although the finder calls it
        // "legacy".
        QTest::newRow("the second, a legacy TV") << 1 << "127.0.0.2"
                                                 << "";
    }
    void firstRunOffersEveryFoundTv() {
        QFETCH(int, pick);
        QFETCH(QString, written);
        QFETCH(QString, protocol);
        test::RecordingRemote seams{QByteArray()};
        const QString finder = seams.dir.filePath("finder");
        QVERIFY(WriteFile(finder, "#!/bin/sh\n"
                                  "echo '{\"address\":\"127.0.0.1\",\"name\":\"Den\","
                                  "\"protocol\":\"wss\"}'\n"
                                  "echo '{\"address\":\"127.0.0.2\",\"name\":\"Hall\","
                                  "\"protocol\":\"legacy\"}'\nsleep 5\n"));
        QFile::setPermissions(finder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        RemoteServices s = seams.Services();
        s.discoverProgram = finder;
        WsOpenings opened; // outlives the window and its channel's worker
        s.wsConnection = [&opened] { return std::make_unique<RecordingWsConnection>(opened); };
        QStringList offered;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            if (!box)
                return;
            auto* others = box->findChild<QComboBox*>("FoundTvs");
            // The finder's lines arrive while the box is already open, so the list fills over
            // time. If it never gets both entries, the offered list stays empty and the comparison
            // after the window is made fails; the box is accepted either way.
            if (QTest::qWaitFor([&] { return others->count() == 2 && others->isVisible(); }, 5000))
                for (int i = 0; i < others->count(); ++i)
                    offered << others->itemText(i);
            if (pick >= 0) {
                // Setting the index from code does not emit activated, which Qt keeps for a choice
                // made by the user. It is therefore emitted by hand, or the pick would go
                // unnoticed.
                others->setCurrentIndex(pick);
                emit others->activated(pick);
            }
            box->accept();
        });
        TfrmMain window(std::move(s));
        QCOMPARE(offered, (QStringList{"127.0.0.1  Den", "127.0.0.2  Hall"}));
        QCOMPARE(QString::fromStdString(TvHost(window.SettingsFile())), written);
        QCOMPARE(QString::fromStdString(
                     window.SettingsFile().ReadSetting(kTvSection, kTvProtocolKey, "")),
                 protocol);
        // The stored kind decides the channel. A legacy TV is dialled through the recording
        // sockets before the constructor returns. A newer one is opened on the WebSocket worker
        // thread, which may run later, so that branch polls and then makes sure that the legacy
        // way was not used as well.
        if (protocol.isEmpty()) {
            QCOMPARE(seams.sockets.dialled.size(), std::size_t(1));
        } else {
            QTRY_COMPARE(opened.Taken().size(), std::size_t(1));
            QCOMPARE(opened.Taken().front(), std::string("127.0.0.1:8002 tls"));
            QVERIFY(seams.sockets.dialled.empty());
        }
    }

    void firstRunWriteFailure() {
        QTemporaryDir dir;
        const QString blocked = dir.filePath("Rimbota.ini");
        QDir().mkdir(blocked); // a folder where the file should be
        test::RecordingRemote seams{QByteArray()};
        test::RecordingSocketApi& sockets = seams.sockets;
        QStringList errors;
        SetErrorReporter([&](const QString& m) { errors << m; });
        RemoteServices s = seams.Services();
        s.settingsPath = blocked.toStdString();
        s.askTvAddress = [](QWidget*) { return std::optional<QString>("127.0.0.1"); };
        TfrmMain window(std::move(s));
        SetErrorReporter(nullptr);
        QCOMPARE(errors, QStringList{"Unable to write to " + blocked});
        QVERIFY(sockets.calls.empty()); // KEY_VOLUP is not sent
        // Why the defaults are in use is in the log, once.
        const QTableWidget* view = Find<QTableWidget>(&window, "ListView1");
        QCOMPARE(view->rowCount(), 1);
        QCOMPARE(view->item(0, 0)->text(), "Error");
        QCOMPARE(view->item(0, 1)->text(), "Settings unreadable: it is a folder");
    }

    // A write that waited in vain for another writer's lock: the error box
    // says what it always says, the log says who holds the lock.
    void lockHolderIsLogged() {
        QTemporaryDir dir;
        const std::string path = dir.filePath("Rimbota.ini").toStdString();
        std::string why;
        const auto held =
            CreateSystemFileSystem()->LockForWriting(path, std::chrono::milliseconds(0), why);
        QVERIFY(held);
        test::RecordingRemote seams{QByteArray()};
        QStringList errors;
        SetErrorReporter([&](const QString& m) { errors << m; });
        RemoteServices s = seams.Services();
        s.settingsPath = path;
        s.askTvAddress = [](QWidget*) { return std::optional<QString>("127.0.0.1"); };
        TfrmMain window(std::move(s));
        SetErrorReporter(nullptr);
        QCOMPARE(errors, QStringList{"Unable to write to " + QString::fromStdString(path)});
        const QTableWidget* view = Find<QTableWidget>(&window, "ListView1");
        QCOMPARE(view->rowCount(), 1);
        QCOMPARE(view->item(0, 0)->text(), "Settings");
        QCOMPARE(view->item(0, 1)->text(),
                 QString("another process (PID %1) holds the lock for writing %2")
                     .arg(::getpid())
                     .arg(QString::fromStdString(path)));
    }

    void identityAtStart_data() {
        QTest::addColumn<bool>("lookupWorks");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::newRow("lookup works") << true << "10.1.2.3"
                                      << "00-1A-2B-3C-4D-5E"
                                      << "LIVINGROOM  Tv Remote";
        // When the lookup fails, fixed texts take the place of all three values, so the TV never
        // gets an empty identity at the start. The name then has no "Tv Remote" suffix either, as
        // that is added to a looked-up name.
        QTest::newRow("lookup fails") << false << "192.168.1.33"
                                      << "Samsung Reemote Widget"
                                      << "Yelvox Samsung Remote";
    }
    void identityAtStart() {
        QFETCH(bool, lookupWorks);
        QFETCH(QString, address);
        QFETCH(QString, id);
        QFETCH(QString, name);
        Remote r(kConfigured, lookupWorks);
        r.Key(4)->Click();
        // Read from the bytes that were sent and not from the window, so this is what the TV would
        // see. at() throws when nothing was sent, where plain indexing would read past the end.
        const DecodeResult d = DecodeMessage(r.sockets.sent.at(0), true);
        QVERIFY(d.message);
        QCOMPARE(QString::fromStdString(d.message->identity.PcAddress), address);
        QCOMPARE(QString::fromStdString(d.message->identity.PcId), id);
        QCOMPARE(QString::fromStdString(d.message->identity.DisplayName), name);
    }

    // A quick second press, which the button tells as a double click and no
    // click, is a press of the remote's key all the same: two keys go.
    void aQuickSecondPressIsAPress() {
        Remote r;
        TImageButton* mute = r.Key(14);
        QTest::mouseClick(mute, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseDClick(mute, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(r.sockets.sent.size(), std::size_t(2));
        for (const std::string& sent : r.sockets.sent)
            QCOMPARE(DecodeMessage(sent, true).message->key,
                     std::optional<std::string>("KEY_MUTE"));
    }

    // Options edits the TV keys go to, and says which in its TV group's
    // caption; a named TV keeps its own model; what the status bar said
    // last time is gone at the next opening.
    void optionsSaysWhichTvItEdits() {
        Remote r(kConfigured + "[Samsung_TV Den]\r\nRemoteHost=127.0.0.2\r\nModel=UE55\r\n");
        r.Options([&] {
            QCOMPARE(r.Option<QGroupBox>("GroupBox1")->title(), "Samsung TV");
            r.Option<QStatusBar>("StatusBar1")->showMessage("Forgot 127.0.0.1:8002");
            r.options.reject();
        });
        r.window->ChooseTv("Den");
        r.Options([&] {
            QCOMPARE(r.Option<QGroupBox>("GroupBox1")->title(), "Samsung TV: Den");
            QCOMPARE(r.Option<QStatusBar>("StatusBar1")->currentMessage(), QString());
            QCOMPARE(r.Option<QLineEdit>("Edit1")->text(), "127.0.0.2");
            QCOMPARE(r.Option<QLineEdit>("Edit4")->text(), "UE55");
            r.Option<QLineEdit>("Edit4")->setText("UE65");
            r.Option<QPushButton>("Button2")->click();
        });
        const QByteArray written = ReadFile(r.iniPath);
        QVERIFY2(written.contains("[Samsung_TV Den]\r\nRemoteHost=127.0.0.2\r\nModel=UE65\r\n"),
                 written.constData());
        QVERIFY2(
            !written.contains("[Samsung_TV]\r\nRemoteHost=127.0.0.1\r\nRemotePort=55000\r\nModel"),
            written.constData()); // the other TV's section is left alone
    }

    void optionsOkWritesSixValuesInOrder() {
        // The file has a comment but no address, so the first-run question is asked and its answer
        // stored before the dialog opens. The comment line is there to show that later writes
        // leave it in place.
        Remote r(QByteArray("; mine\r\n"));
        r.Options([&] {
            QCOMPARE(r.options.windowTitle(), "Samsung Tv Options");
            QCOMPARE(r.Option<QLineEdit>("Edit6")->text(),
                     "LIVINGROOM"); // fresh lookups, without the suffix
            QCOMPARE(r.Option<QLineEdit>("Edit3")->text(), "10.1.2.3");
            QCOMPARE(r.Option<QLineEdit>("Edit5")->text(), "00-1A-2B-3C-4D-5E");
            QCOMPARE(r.Option<QLineEdit>("Edit1")->text(), "127.0.0.1"); // what the file holds
            QCOMPARE(r.Option<QLineEdit>("Edit2")->text(),
                     "55000"); // the defaults where it holds nothing
            QCOMPARE(r.Option<QLineEdit>("Edit4")->text(), "D5500");
            r.Option<QLineEdit>("Edit1")->setText("10.0.0.40");
            r.Option<QLineEdit>("Edit2")->setText("55001");
            r.Option<QLineEdit>("Edit3")->setText("10.0.0.8");
            r.Option<QLineEdit>("Edit5")->setText("");
            r.Option<QLineEdit>("Edit6")->setText("Den");
            r.Option<QPushButton>("Button2")->click();
        });
        // Compared byte for byte: the user's comment stays on top, the TV's section comes before
        // the PC's, and each value stands where it was written. The emptied address is stored as a
        // key with no value and not left out.
        QCOMPARE(ReadFile(r.iniPath),
                 QByteArray("; mine\r\n[Samsung_TV]\r\nRemoteHost=10.0.0.40\r\nRemotePort=55001\r\n"
                            "Model=D5500\r\n[Remote_PC]\r\nRemoteHost=10.0.0.8\r\nRemoteMac=\r\n"
                            "RemoteName=Den\r\n"));
        r.Key(4)->Click();
        // The new address counts from the next key, without a restart. The last entry is taken
        // because the first-run key has already dialled the old address.
        QCOMPARE(r.sockets.dialled.back().ToString(), std::string("10.0.0.40:55001"));
        const DecodeResult d = DecodeMessage(r.sockets.sent.back(), true);
        QCOMPARE(d.message->identity.PcAddress, std::string("10.0.0.8"));
        QCOMPARE(d.message->identity.PcId, std::string()); // emptied: the empty item
        QCOMPARE(d.message->identity.DisplayName,
                 std::string("LIVINGROOM  Tv Remote")); // never changed
    }

    // The first Ok after the first-run prompt keeps the address the user gave.
    void optionsShowTheStoredTvAddress() {
        Remote r{QByteArray()};
        QCOMPARE(r.asked, 1);
        r.Options([&] {
            QCOMPARE(r.Option<QLineEdit>("Edit1")->text(), "127.0.0.1");
            // Ok without any editing writes back whatever the fields show. If the field showed the
            // default instead of the stored address, this click would overwrite the user's answer.
            r.Option<QPushButton>("Button2")->click();
        });
        QCOMPARE(QString::fromStdString(
                     r.window->SettingsFile().ReadSetting("Samsung_TV", "RemoteHost", "?")),
                 "127.0.0.1");
    }

    void optionsCancelKeepsEverything() {
        Remote r;
        const QByteArray before = ReadFile(r.iniPath);
        r.Options([&] {
            r.Option<QLineEdit>("Edit3")->setText("10.7.7.7");
            r.Option<QLineEdit>("Edit1")->setText("10.7.7.8");
            r.Option<QPushButton>("Button1")->click();
        });
        QCOMPARE(ReadFile(r.iniPath), before);
        // Neither the file nor the identity in memory may take the typed values. A change of the
        // identity alone would show only in the next message to the TV.
        QCOMPARE(r.window->Identity().PcAddress, std::string("10.1.2.3"));
        // The PC fields keep their texts (the lookup refreshes them); closing is Cancel too.
        r.Options([&] { r.options.close(); });
        QCOMPARE(ReadFile(r.iniPath), before);
    }

    void optionsLookupFailureKeepsPcFields() {
        Remote r(kConfigured, false);
        r.Options([&] {
            QCOMPARE(r.Option<QLineEdit>("Edit6")->text(), "");
            // The dialog's own starting value for the PC's address ends in 34, while the identity
            // falls back to one ending in 33. The difference lets the checks after Ok tell which
            // of the two was used.
            QCOMPARE(r.Option<QLineEdit>("Edit3")->text(), "192.168.1.34");
            QCOMPARE(r.Option<QLineEdit>("Edit5")->text(), "");
            r.Option<QPushButton>("Button2")->click();
        });
        // Ok takes over the fields as they stand, so the identity moves from its fallback texts to
        // the dialog's address and an empty PcId.
        QCOMPARE(r.window->Identity().PcAddress, std::string("192.168.1.34"));
        QCOMPARE(r.window->Identity().PcId, std::string());
    }

    void optionsWriteFailureStopsTheRest() {
        Remote r;
        r.Options([&] {
            // Done while the dialog is open: the settings were still readable when the fields were
            // filled, and only the writing fails.
            QDir().remove(r.iniPath);
            QDir().mkdir(r.iniPath); // nothing can be written now
            r.Option<QLineEdit>("Edit3")->setText("10.6.6.6");
            r.Option<QPushButton>("Button2")->click();
        });
        // A single error for six values: the first write that fails ends the sequence, and the
        // others are not tried.
        QCOMPARE(r.errors, QStringList{"Unable to write to " + r.iniPath});
        QCOMPARE(r.window->Identity().PcAddress, std::string("10.1.2.3")); // step 5 not made
        QVERIFY(!r.options.isVisible());
    }

    void secondOptionsRequestWhileOpen() {
        Remote r(kConfigured);
        r.Options([&] {
            r.Option<QLineEdit>("Edit6")->setText("typed");
            r.Option<QLineEdit>("Edit1")->setText("typing");
            // The dialog's event loop lets the menu's action through while the dialog is open. The
            // request gets as far as looking up the PC again before it is refused, which is why
            // one of the two typed texts is lost and the other kept.
            r.Action("Secenekler1")->trigger();
            QCOMPARE(r.errors, QStringList{"Cannot make a visible window modal"});
            QCOMPARE(r.Option<QLineEdit>("Edit6")->text(), "LIVINGROOM"); // refreshed first
            QCOMPARE(r.Option<QLineEdit>("Edit1")->text(), "typing");     // left alone
            QVERIFY(r.options.isVisible());
            r.Option<QPushButton>("Button1")->click();
        });
        QVERIFY(!r.options.isVisible());
    }

    void optionsDialogLayout() {
        Remote r;
        // One row more than the six fields' dialog: the TV's kind and forgetting it.
        QCOMPARE(r.options.size(), QSize(469, 248));
        r.options.Current(); // the kind row is made at the first use
        QCOMPARE(r.Option<QComboBox>("ComboBox1")->count(), 3);
        QCOMPARE(r.Option<QPushButton>("Button3")->text(), "Forget this TV");
        QCOMPARE(r.Option<QGroupBox>("GroupBox1")->title(), "Samsung TV");
        QCOMPARE(r.Option<QGroupBox>("GroupBox2")->title(), "Remote PC");
        QCOMPARE(r.Option<QPushButton>("Button1")->text(), "Cancel");
        QCOMPARE(r.Option<QPushButton>("Button2")->text(), "Ok");
        QVERIFY(!r.Option<QCheckBox>("CheckBox1")->isEnabled() &&
                !r.Option<QCheckBox>("CheckBox1")->isChecked());
        QCOMPARE(r.Option<QCheckBox>("CheckBox1")->text(),
                 QString::fromUtf8("Windows Acıldıgında Başlat"));
        QCOMPARE(r.Option<QLineEdit>("Edit2")->geometry(), QRect(96, 56, 97, 21));
        // With no default button, Return in a text field presses neither of them. The keyboard
        // test further down depends on this.
        QVERIFY(!r.Option<QPushButton>("Button1")->isDefault() &&
                !r.Option<QPushButton>("Button2")->isDefault());
    }

    // The labels take the size of their texts once the dialog shows (the
    // Turkish ones are longer), and keep their places.
    void optionsLabelsFitTheirTexts() {
        Remote r;
        r.Options([&] {
            for (const char* name : {"Label1", "Label2", "Label4", "Label6", "Label3", "Label5"}) {
                const auto* label = r.Option<QLabel>(name);
                QVERIFY2(label->size() == label->sizeHint(), name);
            }
            QCOMPARE(r.Option<QLabel>("Label3")->pos(), QPoint(16, 48));
            r.Option<QPushButton>("Button1")->click();
        });
    }

    void optionsCentredOverMainWindowFirstTime() {
        Remote r;
        r.Options([&] {
            const QRect main = r.window->frameGeometry();
            const QRect dlg = r.options.frameGeometry();
            // Half of the difference in width is added to the main window's left edge, and the
            // same is done for the height. Frame sizes are used, so a title bar counts towards the
            // dialog's middle.
            QCOMPARE(dlg.left(), main.left() + (main.width() - dlg.width()) / 2);
            QCOMPARE(dlg.top(), main.top() + (main.height() - dlg.height()) / 2);
            // Moved off the centre, so that the second showing can tell a dialog that kept its
            // place from one that was centred again.
            r.options.move(10, 20);
            r.Option<QPushButton>("Button1")->click();
        });
        r.Options([&] {
            QCOMPARE(r.options.pos(), QPoint(10, 20)); // later showings keep their place
            r.Option<QPushButton>("Button1")->click();
        });
    }

    void returnAndEscapeInOptionsDoNotClose() {
        Remote r;
        r.Options([&] {
            r.Option<QLineEdit>("Edit1")->setFocus();
            QTest::keyClick(r.Option<QLineEdit>("Edit1"), Qt::Key_Return);
            QTest::keyClick(r.Option<QLineEdit>("Edit1"), Qt::Key_Escape);
            // Still open after both keys, so neither Return nor Escape in a field counts as Ok or
            // Cancel.
            QVERIFY(r.options.isVisible());
            r.Option<QPushButton>("Button1")->setFocus();
            QTest::keyClick(r.Option<QPushButton>("Button1"),
                            Qt::Key_Return); // a focused button is pressed
        });
        QVERIFY(!r.options.isVisible());
        QVERIFY(r.errors.isEmpty());
    }

    void showAndHideSemantics() {
        Remote r;
        int shows = 0;
        int hides = 0;
        // Counting the signals tells a request that ran the show or hide handler from one that
        // changed nothing, which the window's visibility alone would not show.
        connect(r.window.get(), &TfrmMain::formShown, this, [&] { ++shows; });
        connect(r.window.get(), &TfrmMain::formHidden, this, [&] { ++hides; });
        r.Action("HideRimbota1")->trigger(); // hidden already: nothing
        QCOMPARE(hides, 0);
        r.Action("ShowRimbota1")->trigger();
        QCOMPARE(shows, 1);
        QVERIFY(r.window->isVisible());
        r.Action("ShowRimbota1")->trigger(); // shown already: only to the front
        QCOMPARE(shows, 1);
        r.Action("HideRimbota1")->trigger();
        QCOMPARE(hides, 1);
        QVERIFY(!r.window->isVisible());
        r.Action("ShowRimbota1")->trigger();
        QCOMPARE(shows, 2);
        QVERIFY(r.window->mask().isEmpty()); // fully uncovered after the slide
    }

    // Minimised to the tray, the window still counts as shown: "Show Rimbota"
    // brings it back without its slide; Hide then Show runs both handlers.
    void showAfterMinimisingToTheTray() {
        Remote r;
        int shows = 0;
        int hides = 0;
        connect(r.window.get(), &TfrmMain::formShown, this, [&] { ++shows; });
        connect(r.window.get(), &TfrmMain::formHidden, this, [&] { ++hides; });
        r.window->ShowRimbota1Click();
        r.window->setWindowState(Qt::WindowMinimized);
        QVERIFY(r.tray.contains("hide frmMain"));
        r.window->hide(); // what the window system does
        QVERIFY(r.window->Shown());
        r.window->ShowRimbota1Click();
        QVERIFY(r.window->isVisible());
        QVERIFY(!(r.window->windowState() & Qt::WindowMinimized));
        QCOMPARE(shows, 1);
        r.window->HideRimbota1Click();
        r.window->ShowRimbota1Click();
        // The way back from the tray did not count as a showing, so the total of two comes from
        // the first show and from the one after the explicit hide.
        QCOMPARE(hides, 1);
        QCOMPARE(shows, 2);
    }

    void withoutATrayTheRemoteStaysReachable() {
        Remote r;
        r.window->ShowRimbota1Click();
        r.trayAvailable = false;
        // The menu looks at the tray again whenever it is about to open. Emitting the signal by
        // name makes it do so without a popup on the screen.
        QMetaObject::invokeMethod(r.PopupMenu1(), "aboutToShow");
        QVERIFY(!r.Action("HideRimbota1")->isEnabled());
        QVERIFY(!r.ZIBTRAYICON1()->HideTaskBtn());
        // Calls the handler directly, past the greyed menu entry. It has to refuse by itself,
        // because with no tray icon a hidden remote could not be brought back.
        r.window->HideRimbota1Click();
        QVERIFY(r.window->Shown());
        r.trayAvailable = true; // a tray host came up
        QMetaObject::invokeMethod(r.PopupMenu1(), "aboutToShow");
        QVERIFY(r.Action("HideRimbota1")->isEnabled());
        QVERIFY(r.ZIBTRAYICON1()->HideTaskBtn());
    }

    // A panel that reserves space after the start (the work area shrinks):
    // the next showing places the remote from the work area as it is then.
    void showingFollowsTheWorkArea() {
        test::RecordingRemote seams(kConfigured);
        QRect& area = seams.workArea;
        area = QRect(0, 0, 1000, 700);
        TfrmMain window(seams.Services());
        window.ShowRimbota1Click();
        const QSize outer = window.frameGeometry().size();
        QCOMPARE(window.pos(), TfrmMain::Placement(area, outer));
        window.HideRimbota1Click();
        area = QRect(0, 0, 1000, 660); // a panel of 40 pixels at the bottom
        window.ShowRimbota1Click();
        QCOMPARE(window.pos(), TfrmMain::Placement(area, outer));
        QCOMPARE(window.pos().y() + outer.height(), 660);
    }

    void slideTakesItsTimeAndEndsInPlace() {
        Remote r;
        r.window->HideRimbota1Click();
        // A real slide: the window ends where it was placed, uncovered.
        test::RecordingRemote seams(kConfigured);
        seams.workArea = QRect(0, 0, 1000, 700);
        RemoteServices s = seams.Services();
        s.slideMilliseconds = RemoteServices().slideMilliseconds;
        TfrmMain slow(std::move(s));
        // The panel's offset, sampled while the slide runs: the content comes
        // up from below, never goes back down, and the show handler ends
        // after the slide has.
        QWidget* panel = Find(&slow, "ZibPanel1");
        QList<int> offsets;
        bool shown = false;
        QTimer sampler;
        connect(&sampler, &QTimer::timeout, this, [&] {
            if (!shown)
                offsets << panel->mapTo(&slow, QPoint(0, 0)).y();
        });
        connect(&slow, &TfrmMain::formShown, this, [&] {
            shown = true;
            offsets << panel->mapTo(&slow, QPoint(0, 0)).y();
        });
        sampler.start(10);
        slow.ShowRimbota1Click();
        sampler.stop();
        QVERIFY(shown);
        QVERIFY2(offsets.size() >= 3, qPrintable(QString::number(offsets.size())));
        QVERIFY(offsets.first() > 5);
        QVERIFY(std::is_sorted(offsets.rbegin(), offsets.rend()));
        QCOMPARE(offsets.last(), 5);
        QCOMPARE(slow.pos(), QPoint(1000 - 470 - 18, 700 - 287));
        QVERIFY(slow.mask().isEmpty());
    }

    void closeWhileOptionsOpenEndsWithCancel() {
        Remote r;
        const QByteArray before = ReadFile(r.iniPath);
        r.Options([&] {
            r.Option<QLineEdit>("Edit1")->setText("10.5.5.5");
            // Closing the program from the menu has to end the waiting dialog too. It ends as
            // Cancel would, so the typed address is not written, and the quit request is made once
            // and not once for each window.
            r.Action("CloseRimbota1")->trigger();
        });
        QCOMPARE(ReadFile(r.iniPath), before);
        QCOMPARE(r.quits, 1);
    }

    // What the TV says after a click, in the log under the command's own
    // line, with the log's pictures; nothing where the user has nothing to do.
    // What the user must act on is also a notification from the tray icon,
    // once however many keys meet it.
    void tvAnswersInTheLog_data() {
        QTest::addColumn<QByteArray>("said");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<int>("picture"); // of the last line
        QTest::addColumn<QString>("notified");
        const auto answer = [](std::string_view payload) {
            return QByteArray::fromStdString(BuildTvAnswer(payload));
        };
        QTest::newRow("asking") << answer(tv_payload::kWaiting)
                                << QStringList{"Ok KEY_MUTE", "TV Allow this PC on the TV"} << 3
                                << "";
        const QString refused = "The TV refuses this PC: allow it in the TV's settings";
        QTest::newRow("denied") << answer(tv_payload::kDenied)
                                << QStringList{"Ok KEY_MUTE", "TV " + refused} << 5 << refused;
        QTest::newRow("asked, then timed out")
            << answer(tv_payload::kWaiting) + answer(tv_payload::kTimedOut)
            << QStringList{"Ok KEY_MUTE", "TV The TV's question was not answered"} << 5
            << "The TV's question was not answered";
        QTest::newRow("allowed") << answer(tv_payload::kAllowed) << QStringList{"Ok KEY_MUTE"} << 1
                                 << "";
        QTest::newRow("unknown") << answer("\x01\x02") << QStringList{"Ok KEY_MUTE"} << 1 << "";
        QTest::newRow("nothing") << QByteArray() << QStringList{"Ok KEY_MUTE"} << 1 << "";
    }
    void tvAnswersInTheLog() {
        QFETCH(QByteArray, said);
        QFETCH(QStringList, log);
        QFETCH(int, picture);
        QFETCH(QString, notified);
        Remote r;
        r.sockets.answer = said.toStdString();
        r.Key(14)->Click(); // mute
        QTRY_VERIFY(!r.window->AwaitingAnswer());
        QCOMPARE(r.Log(), log);
        const int last = r.ListView1()->rowCount() - 1;
        QCOMPARE(r.ListView1()->item(last, 0)->icon().pixmap(16).toImage(),
                 LogImage(picture).pixmap(16).toImage());
        QCOMPARE(r.Sent(), QStringList{"KEY_MUTE"}); // what the TV got is the same as ever
        r.Key(14)->Click();                          // the same again: no second notification
        QTRY_VERIFY(!r.window->AwaitingAnswer());
        const QStringList notes = r.tray.filter(QRegularExpression("^notify "));
        QCOMPARE(notes,
                 notified.isEmpty() ? QStringList() : QStringList{"notify Rimbota: " + notified});
    }

    // A TV that asks its user for longer than an answer is usually waited
    // for: the question is watched until the TV decides, and the decision
    // gets a line of its own.
    void aQuestionIsWatchedUntilTheTvDecides() {
        test::SimTv tv(RIMBOTA_TVSIM, {"--approve", "ask", "--approve-after", "2"});
        QVERIFY(!tv.Port().isEmpty());
        test::RecordingRemote seams(
            "[Samsung_TV]\r\nRemoteHost=127.0.0.1\r\nRemotePort=" + tv.Port().toUtf8() + "\r\n");
        RemoteServices s = seams.Services();
        s.sockets = nullptr; // the loopback TV's
        TfrmMain window(std::move(s));
        QStringList lines;
        connect(&window, &TfrmMain::logged,
                [&](const QString& mode, const QString& text) { lines << mode + " " + text; });
        Find<TImageButton>(&window, "ImageButton14")->Click();
        QTRY_VERIFY_WITH_TIMEOUT(lines.contains("TV Allow this PC on the TV"), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(lines.contains("TV The TV allows this PC"), 10000);
        QCOMPARE(lines, (QStringList{"Ok KEY_MUTE", "TV Allow this PC on the TV",
                                     "TV The TV allows this PC"}));
    }

    // A TV that keeps the connection open and says nothing: the window goes
    // on taking clicks while it waits, and the next command ends the wait.
    void windowStaysResponsiveWhileTheTvIsQuiet() {
        test::LoopbackServer tv(test::LoopbackServer::Behaviour::NeverRead);
        test::RecordingRemote seams("[Samsung_TV]\r\nRemoteHost=127.0.0.1\r\nRemotePort=" +
                                    QByteArray::fromStdString(tv.PortText()) + "\r\n");
        RemoteServices s = seams.Services();
        s.sockets = nullptr;          // the loopback TV's
        s.answerMilliseconds = 60000; // longer than the test
        TfrmMain window(std::move(s));
        Find<TImageButton>(&window, "ImageButton14")->Click();
        QVERIFY(window.AwaitingAnswer());
        Find<TImageButton>(&window, "ImageButton15")->Click();
        QVERIFY(window.AwaitingAnswer()); // the power key's answer now
        const QTableWidget* view = Find<QTableWidget>(&window, "ListView1");
        QCOMPARE(view->rowCount(), 2);
        QCOMPARE(view->item(0, 1)->text(), "KEY_MUTE");
        QCOMPARE(view->item(1, 1)->text(), "KEY_POWEROFF");
        QCOMPARE(view->item(1, 0)->text(), "Ok");
        QCOMPARE(tv.WaitForCount(2), std::size_t(2));
    }

    // X's Clear key arrives as Delete: it is Clear (KEY_PRECH) wherever the
    // focus is, and the text box deletes nothing; a real Delete deletes.
    void clearKeyIsNotDelete_data() {
        QTest::addColumn<quint32>("keysym");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("Clear") << quint32(0xFF0B) << "abc" << QStringList{"KEY_PRECH"};
        QTest::newRow("Delete") << quint32(0xFFFF) << "bc" << QStringList{};
    }
    void clearKeyIsNotDelete() {
        QFETCH(quint32, keysym);
        QFETCH(QString, text);
        QFETCH(QStringList, sent);
        Remote r;
        QVERIFY(r.Show());
        r.Edit1()->setText("abc");
        r.Edit1()->setFocus();
        // With the cursor in front of the first letter, a real Delete turns "abc" into "bc". At
        // the end of the text it would remove nothing and the two rows would look alike.
        r.Edit1()->setCursorPosition(0);
        // Both rows send the same Qt key; only the native key value differs, and that is what the
        // window has to go by. The event is built by hand so that this value can be set.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, 119, keysym, 0);
        QApplication::sendEvent(r.Edit1(), &press);
        QCOMPARE(r.Edit1()->text(), text);
        QCOMPARE(r.Sent(), sent);
    }

    // The text box takes texts longer than QLineEdit's usual 32,767
    // characters; one too long for a message says so and sends nothing.
    void longTexts_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<QStringList>("log");
        // Both lengths are above 32,767, so both need the raised limit of the text box. Only the
        // second is too long for one message.
        QTest::newRow("40,000 characters") << 40000 << QStringList{"Ok TEXT"};
        QTest::newRow("60,000 characters")
            << 60000 << QStringList{"Error Too long for one message: nothing sent", "Error TEXT"};
    }
    void longTexts() {
        QFETCH(int, length);
        QFETCH(QStringList, log);
        Remote r;
        r.Edit1()->setText(QString(length, 'x'));
        // Makes sure that the box did not cut the text. Otherwise the longer row could pass a
        // shortened text on to the sending step.
        QCOMPARE(r.Edit1()->text().size(), length);
        r.Key(23)->Click();
        QCOMPARE(r.Log(), log);
        if (log.first().startsWith("Ok"))
            QCOMPARE(r.Sent(), QStringList{"TEXT:" + QString(length, 'x')});
        else
            QVERIFY(r.sockets.sent.empty());
    }

    void optionsIsAToolWindowWithACloseBox() {
        Remote r;
        const Qt::WindowFlags f = r.options.windowFlags();
        QVERIFY(f & Qt::CustomizeWindowHint);
        QVERIFY(f & Qt::WindowCloseButtonHint);
        QVERIFY(!(f & Qt::WindowMinimizeButtonHint) && !(f & Qt::WindowMaximizeButtonHint));
        // The window types share bits with each other, so testing for Tool with a plain "and"
        // would also be true for a dialog. The type bits are masked out and compared as a whole.
        QCOMPARE(f & Qt::WindowType_Mask, Qt::Tool);
    }

    // Keys beyond the picture's, logged as the others are.
    void extraKeys_data() {
        QTest::addColumn<QString>("focus"); // "key" or "Edit1"
        QTest::addColumn<int>("key");
        QTest::addColumn<QStringList>("sent");
        const QStringList none;
        QTest::newRow("+") << "key" << int(Qt::Key_Plus) << QStringList{"KEY_VOLUP"};
        QTest::newRow("-") << "key" << int(Qt::Key_Minus) << QStringList{"KEY_VOLDOWN"};
        QTest::newRow("Page Up") << "key" << int(Qt::Key_PageUp) << QStringList{"KEY_CHUP"};
        QTest::newRow("Page Down") << "key" << int(Qt::Key_PageDown) << QStringList{"KEY_CHDOWN"};
        QTest::newRow("7") << "key" << int(Qt::Key_7) << QStringList{"KEY_7"};
        // In the text box a digit or a plus sign is something to type, so it must not reach the
        // TV. A volume key types nothing, and therefore works from there too, as the row for it
        // shows.
        QTest::newRow("7 in the text box") << "Edit1" << int(Qt::Key_7) << none;
        QTest::newRow("+ in the text box") << "Edit1" << int(Qt::Key_Plus) << none;
        QTest::newRow("volume key in the text box")
            << "Edit1" << int(Qt::Key_VolumeUp) << QStringList{"KEY_VOLUP"};
        QTest::newRow("mute key") << "key" << int(Qt::Key_VolumeMute) << QStringList{"KEY_MUTE"};
        QTest::newRow("play/pause")
            << "key" << int(Qt::Key_MediaTogglePlayPause) << QStringList{"KEY_PLAY"};
        QTest::newRow("next") << "key" << int(Qt::Key_MediaNext) << QStringList{"KEY_FF"};
        QTest::newRow("stop") << "key" << int(Qt::Key_MediaStop) << QStringList{"KEY_STOP"};
        QTest::newRow("a letter") << "key" << int(Qt::Key_A) << none;
    }
    void extraKeys() {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(QStringList, sent);
        Remote r;
        QVERIFY(r.Show());
        QWidget* target = focus == "Edit1" ? static_cast<QWidget*>(r.Edit1()) : r.Key(15);
        target->setFocus();
        // Sent as the window system delivers them (QTest cannot make media keys).
        const QString text = key < 0x100 ? QString(QChar(key)) : QString();
        // Qt's key values below 0x100 equal the character codes, so Key_7 brings the text "7"
        // along as a real press would. Media keys lie above that and have no text.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &press);
        QCOMPARE(r.Sent(), sent);
        // Guarded because last() may not be called on an empty list, and the rows that send
        // nothing have none to compare.
        if (!sent.isEmpty())
            QCOMPARE(r.Log().last(), "Ok " + sent.last());
    }

    // The wheel: one volume step a notch, parts of notches added up.
    void wheelTurnsTheVolume() {
        Remote r;
        QVERIFY(r.Show());
        auto turn = [&](int delta) {
            QWheelEvent e(QPointF(100, 100), r.window->mapToGlobal(QPointF(100, 100)), QPoint(),
                          QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            // To the window: real wheel events over a key get there, since keys
            // take none; one sent here reaches only its receiver.
            QApplication::sendEvent(r.window.get(), &e);
        };
        // 120 units make one notch. The first half turn must only be remembered, the second
        // completes 120 and gives one step up, and -240 gives two steps down with nothing left
        // over.
        turn(60);
        QCOMPARE(r.Sent(), QStringList());
        turn(60);
        QCOMPARE(r.Sent(), QStringList{"KEY_VOLUP"});
        turn(-240);
        QCOMPARE(r.Sent(), (QStringList{"KEY_VOLUP", "KEY_VOLDOWN", "KEY_VOLDOWN"}));
    }

    // What a screen reader finds: every picture key a button with a name and
    // a Press action (which sends its key), the text box and the log named,
    // and the Options fields named by their labels.
    void accessibilityTree() {
        Remote r;
        QVERIFY(r.Show());
        QAccessibleInterface* top = QAccessible::queryAccessibleInterface(r.window.get());
        QVERIFY(top);
        QStringList buttons;
        // Walks the accessibility tree to its full depth. A std::function is used because the
        // lambda calls itself by name.
        std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
            for (int i = 0; i < node->childCount(); ++i) {
                QAccessibleInterface* child = node->child(i);
                if (!child)
                    continue;
                // Buttons of other classes are passed over, so the count below is that of the
                // picture keys alone.
                if (child->role() == QAccessible::Button &&
                    qobject_cast<TImageButton*>(child->object())) {
                    buttons << child->text(QAccessible::Name);
                    // A failing check in here leaves only this call of the lambda, not the test;
                    // QTest still records the failure.
                    QVERIFY(child->actionInterface());
                    QVERIFY(child->actionInterface()->actionNames().contains(
                        QAccessibleActionInterface::pressAction()));
                }
                walk(child);
            }
        };
        walk(top);
        QCOMPARE(buttons.size(), 25);
        QVERIFY(!buttons.contains(QString()));
        for (const char* name : {"Power off", "Mute", "Send text", "Fast forward", "Smart Hub"})
            QVERIFY2(buttons.contains(name), name);
        QAccessibleInterface* mute = QAccessible::queryAccessibleInterface(r.Key(14));
        // Goes the way a screen reader would press the key, with no mouse or keyboard event, and
        // has to end in the same message as a click.
        mute->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(r.Sent(), QStringList{"KEY_MUTE"});
        QCOMPARE(QAccessible::queryAccessibleInterface(r.Edit1())->text(QAccessible::Name),
                 "Text to send");
        QCOMPARE(QAccessible::queryAccessibleInterface(r.ListView1())->text(QAccessible::Name),
                 "Log");
        const QStringList labels{"TV RemoteHost :", "TV RemotePort :", "TV Model :",
                                 "PC Name :",       "PC RemoteHost :", "PC MacAdress :"};
        // In the order of the labels above and not in number order: Edit4 and Edit6 come before
        // Edit3 and Edit5.
        const QStringList edits{"Edit1", "Edit2", "Edit4", "Edit6", "Edit3", "Edit5"};
        for (int i = 0; i < edits.size(); ++i)
            QCOMPARE(
                QAccessible::queryAccessibleInterface(r.Option(edits[i]))->text(QAccessible::Name),
                labels[i]);
    }

    // A focused key shows that it has the focus.
    void focusMarkShows() {
        Remote r;
        QVERIFY(r.Show());
        TImageButton* key = r.Key(15);
        // The focus is first put elsewhere, so that the picture taken before cannot already hold
        // the mark.
        r.Edit1()->setFocus();
        QTRY_VERIFY(!key->hasFocus());
        const QImage before = key->grab().toImage();
        key->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(key->hasFocus());
        const QImage after = key->grab().toImage();
        int differing = 0;
        for (int y = 0; y < before.height(); ++y)
            for (int x = 0; x < before.width(); ++x)
                differing += before.pixel(x, y) != after.pixel(x, y);
        // More than 20 changed pixels are asked for, so that a few stray differences do not pass
        // for a mark.
        QVERIFY2(differing > 20, qPrintable(QString::number(differing)));
    }

    // On a dark scheme the keys carry no light fringe: no edge pixel is
    // lighter than both the key beside it and the panel.
    void noLightFringeOnADarkPanel() {
        const QPalette before = QApplication::palette();
        QPalette dark = before;
        for (auto role : {QPalette::Window, QPalette::Button, QPalette::Base})
            dark.setColor(role, QColor(0x2B, 0x2B, 0x2E));
        // Set before the window is made, as the panel takes its colour from the palette and the
        // keys are laid on that colour. The check of the panel's colour below confirms that it
        // arrived.
        QApplication::setPalette(dark);
        auto fringe = [](const QImage& picture, QColor panel) {
            const QImage img = picture.convertToFormat(QImage::Format_RGB32);
            const QRgb clear = img.pixel(0, img.height() - 1);
            auto lum = [](QRgb c) { return qGray(c); };
            int count = 0;
            // The outermost ring of pixels is left out, so the four neighbours of each pixel lie
            // inside the picture.
            for (int y = 1; y + 1 < img.height(); ++y)
                for (int x = 1; x + 1 < img.width(); ++x) {
                    const QRgb c = img.pixel(x, y);
                    if (c == clear)
                        continue;
                    const bool edge = img.pixel(x - 1, y) == clear ||
                                      img.pixel(x + 1, y) == clear ||
                                      img.pixel(x, y - 1) == clear || img.pixel(x, y + 1) == clear;
                    // The pixel taken as the inside is the one above, or the one below where the
                    // one above is see-through. On a left or right edge this is another edge
                    // pixel, which then serves for comparison.
                    const QRgb inner = img.pixel(x, y + (img.pixel(x, y - 1) == clear ? 1 : -1));
                    // Both margins are 24 grey levels. The panel's grey is 43, so an edge pixel of
                    // 120 beside an inner one of 60 counts, being above 84 and above 67; beside an
                    // inner one of 100 it does not, as it would have to exceed 124.
                    if (edge && inner != clear && lum(c) > lum(inner) + 24 &&
                        lum(c) > qGray(panel.rgb()) + 24)
                        ++count;
                }
            return count;
        };
        {
            Remote r;
            const QColor panel = r.ZibPanel1()->Color();
            QCOMPARE(panel.rgb(), QColor(0x2B, 0x2B, 0x2E).rgb());
            int drawn = 0;
            int shown = 0;
            for (const char* name : {"enter", "red", "mute", "sendtext", "power"})
                drawn += fringe(KeyPicture(name), panel);
            // These numbers are the same five keys as the names above, in the same order, so the
            // two sums can be compared.
            for (int n : {1, 6, 14, 23, 15})
                shown += fringe(r.Key(n)->Picture(), panel);
            // Guards the check after it: unless the pictures as drawn do have a fringe on this
            // panel, a low count for the shown ones would prove nothing.
            QVERIFY2(drawn > 50, qPrintable(QString::number(drawn))); // as drawn, on light grey
            QVERIFY2(shown < drawn / 10, qPrintable(QString("%1 of %2").arg(shown).arg(drawn)));
        }
        QApplication::setPalette(before);
    }

    // On a dark scheme every key is laid on the panel as if drawn there: each
    // pixel moves towards the panel by one share, the same in every channel
    // (what of the panel showed through), and none grows lighter. The grey
    // outline of the light keys stays; so do their corners' steps, unseen.
    void keysLaidOnADarkPanel_data() {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<bool>("hover");
        QTest::addColumn<bool>("dense");
        // Five keys, each with and without hover and at both densities, give 20 rows.
        for (const auto& [number, picture] :
             {std::pair{15, "power"}, std::pair{14, "mute"}, std::pair{16, "source"},
              std::pair{1, "enter"}, std::pair{6, "red"}})
            for (bool hover : {false, true})
                for (bool dense : {false, true})
                    QTest::addRow("%s%s%s", picture, hover ? " hover" : "", dense ? " 2x" : "")
                        << number << QString(picture) << hover << dense;
    }
    void keysLaidOnADarkPanel() {
        QFETCH(int, number);
        QFETCH(QString, picture);
        QFETCH(bool, hover);
        QFETCH(bool, dense);
        const QPalette before = QApplication::palette();
        QPalette dark = before;
        const QColor panel(0x2B, 0x2B, 0x2E);
        for (auto role : {QPalette::Window, QPalette::Button, QPalette::Base})
            dark.setColor(role, panel);
        QApplication::setPalette(dark);
        QImage drawn, shown;
        {
            Remote r;
            QCOMPARE(r.ZibPanel1()->Color().rgb(), panel.rgb());
            drawn = (dense ? KeyPicture2x(picture, hover) : KeyPicture(picture, hover))
                        .convertToFormat(QImage::Format_RGB32);
            // The keys of the window supply the 1x pictures. The 2x ones are asked for directly,
            // so they can be tested without a display of that density.
            shown = (dense   ? KeyPictureOn(picture, panel, hover, true)
                     : hover ? r.Key(number)->PictureOver()
                             : r.Key(number)->Picture())
                        .convertToFormat(QImage::Format_RGB32);
        }
        // Put back before the pixels are compared, because a failing check leaves the test at once
        // and would otherwise hand the dark palette to the tests that follow.
        QApplication::setPalette(before);
        QCOMPARE(shown.size(), drawn.size());
        const QRgb clear = drawn.pixel(0, drawn.height() - 1);
        // The furthest each channel can move: the way from the colour the keys were drawn on to
        // the panel's. A pixel through which the backing showed fully moves by all of it, a solid
        // one by nothing.
        const int open[3] = {kKeysDrawnOn.red() - panel.red(), kKeysDrawnOn.green() - panel.green(),
                             kKeysDrawnOn.blue() - panel.blue()};
        int moved = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) {
                const QRgb was = drawn.pixel(x, y), is = shown.pixel(x, y);
                if (was == clear) {
                    QCOMPARE(is, was); // the shape stays
                    continue;
                }
                // A drawn pixel that took on the see-through colour would make a hole in the key's
                // shape, and clicks there would be lost.
                QVERIFY(is != clear);
                // Positive values mean that the pixel became darker.
                const int by[3] = {qRed(was) - qRed(is), qGreen(was) - qGreen(is),
                                   qBlue(was) - qBlue(is)};
                const QString at = QString("(%1, %2): %3 became %4")
                                       .arg(x)
                                       .arg(y)
                                       .arg(was, 6, 16)
                                       .arg(is & 0xFFFFFF, 6, 16);
                // One level of slack on either side is for rounding. Anything below -1 would be a
                // pixel that grew lighter, and anything above the limit one that went past the
                // panel's colour.
                for (int i = 0; i < 3; ++i)
                    QVERIFY2(by[i] >= -1 && by[i] <= open[i] + 1, qPrintable(at));
                // One share for all three channels, within rounding (the
                // palette pictures' colours are rounded too).
                const double share = double(by[0]) / open[0];
                // Red and blue have different distances to go, so their shares are compared and
                // not their levels. With distances of 200 and 197, for example, a red that moved
                // by 100 has a share of 0.5, and blue may have moved by about 93 to 104.
                QVERIFY2(std::abs(double(by[2]) / open[2] - share) < 0.03, qPrintable(at));
                // Counts only clear moves of more than 8 levels in red. Without this count a
                // picture that was never laid on the panel would pass every check above.
                moved += by[0] > 8;
            }
        QVERIFY2(moved > 20, qPrintable(QString::number(moved))); // the edges did move
    }

    void rightClickOnAKeyOpensTheMenu() {
        Remote r;
        QVERIFY(r.Show());
        TImageButton* key = r.Key(15);
        // A point on the key's face, away from its corners, given to the event both relative to
        // the key and in screen coordinates.
        const QPoint inside(20, 10);
        QContextMenuEvent e(QContextMenuEvent::Mouse, inside, key->mapToGlobal(inside));
        QApplication::sendEvent(key, &e);
        // The menu opens without blocking, so it can be checked right after the event. It is
        // closed afterwards so that no popup is left open when the fixture goes.
        QVERIFY(r.PopupMenu1()->isVisible());
        r.PopupMenu1()->close();
    }
};

QTEST_MAIN(TestRemoteWindow)
#include "test_remote_window.moc"
