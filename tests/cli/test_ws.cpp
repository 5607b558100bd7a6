// rimbota-send with TVs of 2016 and later, against a TV played by a
// WebSocket server nobody here wrote (python3-websockets, tests/cli/ws_tv.py),
// on 127.0.0.1 over ws and wss.

#include "cli/exit_status.h"
#include "testing/files.h"
#include "testing/tv_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

using namespace rimbota::cli::exit_status;

namespace {

// The outcome of one rimbota-send process.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the built program as a process of its own and waits up to 60 s for it. The write channel is
// closed even without input, so a program that reads standard input sees its end and does not wait
// for more.
Run Send(const QStringList& args, const QByteArray& input = {}) {
    QProcess p;
    p.start(RIMBOTA_SEND, args);
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    // An exit code means something only after a normal exit; a crash gives -1, which no test here
    // expects.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

using rimbota::test::TvProcess;

// The third-party TV (tests/cli/ws_tv.py): its certificate made anew for each.
class WsTv : public rimbota::test::WsTv {
public:
    WsTv(const QTemporaryDir& dir, bool tls, const QString& decide, const QStringList& extra = {})
        : rimbota::test::WsTv(WS_TV, dir.path(), tls, decide, extra) {}
};

// rimbota-tvsim as such a TV.
class SimTv : public rimbota::test::SimTv {
public:
    explicit SimTv(const QStringList& args) : rimbota::test::SimTv(RIMBOTA_TVSIM, args) {}
};

// Writes the default TV's section and returns the path for --settings. The program keeps
// Rimbota.tokens in the same folder, so tests that share a dir share the pins and tokens too. Note
// the order: %1 is the port and %2 the protocol, unlike the parameters.
QString WriteSettings(const QTemporaryDir& dir, const QString& protocol, const QString& port) {
    const QString path = dir.filePath("Rimbota.ini");
    rimbota::test::WriteFile(path, QString("[Samsung_TV]\r\nRemoteHost=127.0.0.1\r\nRemotePort=%1"
                                           "\r\nProtocol=%2\r\n")
                                       .arg(port, protocol)
                                       .toUtf8());
    return path;
}

// A plain TV on port whose renderer is at rendererPort's /dmr.
QString WriteRendererSettings(const QTemporaryDir& dir, const QString& port,
                              const QString& rendererPort) {
    const QString path = WriteSettings(dir, "ws", port);
    QFile f(path);
    if (f.open(QIODevice::Append))
        f.write(QString("Renderer=http://127.0.0.1:%1/dmr\r\n").arg(rendererPort).toUtf8());
    return path;
}

// A loopback port nothing listens on (it did a moment ago).
QString ClosedPort() {
    QTcpServer gone;
    gone.listen(QHostAddress::LocalHost);
    return QString::number(gone.serverPort());
}

bool HavePeers() {
    return rimbota::test::WsTv::Available();
}

} // namespace

class TestWs : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and each data row, so the tests that use only
    // the simulator are skipped as well when a tool is missing.
    void init() {
        if (!HavePeers())
            QSKIP("python3-websockets or openssl is not installed (scripts/test installs them)");
    }

    // Keys and a text over one channel, as the TV takes them; the token the
    // TV gives (wss) is kept privately and offered next time.
    void keysAndTextReachTheTv_data() {
        QTest::addColumn<bool>("tls");
        QTest::newRow("ws") << false;
        QTest::newRow("wss") << true;
    }
    void keysAndTextReachTheTv() {
        QFETCH(bool, tls);
        // The folder is new, so the first run finds no token to offer and the second finds only
        // what the first one stored.
        QTemporaryDir dir;
        WsTv tv(dir, tls, "allow");
        QVERIFY(!tv.Port().isEmpty());
        const QString ini = WriteSettings(dir, tls ? "wss" : "ws", tv.Port());
        const QStringList base{"--settings", ini, "--name", "Den remote"};
        Run r = Send(base + QStringList{"--json", "KEY_MUTE", "KEY_UP"});
        QCOMPARE(r.exitCode, kOk);
        const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        const QJsonObject first = QJsonDocument::fromJson(lines[0].toUtf8()).object();
        QCOMPARE(first["key"].toString(), "KEY_MUTE");
        QCOMPARE(first["ok"].toBool(), true);
        QCOMPARE(first["protocol"].toString(), tls ? "wss" : "ws");
        r = Send(base + QStringList{"--text", "Grüße"});
        // The output names the kind of command and does not repeat the text itself.
        QCOMPARE(r.out, "Ok TEXT\n");
        // Five events are expected from the two runs: the first channel, KEY_MUTE, KEY_UP, the
        // second channel, and the text. The indexes below follow that order.
        const QList<QJsonObject> got = tv.Lines(5);
        QCOMPARE(got.size(), 5);
        QCOMPARE(got[0]["channel"].toString(), "/api/v2/channels/samsung.remote.control");
        QCOMPARE(got[0]["name"].toString(), "Den remote");
        QVERIFY(got[0]["token"].isNull());
        QCOMPARE(got[1]["key"].toString(), "KEY_MUTE");
        QCOMPARE(got[2]["key"].toString(), "KEY_UP");
        QCOMPARE(got[4]["text"].toString(), "Grüße");
        // The second run offers the token the first was given.
        QCOMPARE(got[3]["token"].toString(), tls ? "tok-1234" : QString());
        const QString store = dir.filePath("Rimbota.tokens");
        // Over plain ws the TV gives no token and shows no certificate, so there is nothing to
        // keep and no file may appear.
        QCOMPARE(QFileInfo::exists(store), tls);
        if (tls) {
            struct stat st {};
            QCOMPARE(::stat(QFile::encodeName(store).constData(), &st), 0);
            // The owner may read and write, and nobody else may do anything. The mask removes the
            // file type bits that st_mode also holds.
            QCOMPARE(st.st_mode & 0777, 0600u);
            QVERIFY(rimbota::test::ReadFile(store).contains("Token=tok-1234"));
            // The token belongs in its own file only: the settings file and the program's output
            // must not show it.
            QVERIFY(!rimbota::test::ReadFile(ini).contains("tok-1234"));
            QVERIFY(!r.out.contains("tok-1234") && !r.err.contains("tok-1234"));
        }
    }

    // What the TV decides, and TVs that misbehave: each a clear outcome,
    // never a hang, every command its line, every reason said once, and a
    // command Ok only where the TV took it.
    void decisionsAndMisbehaviour_data() {
        QTest::addColumn<QString>("decide");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::addColumn<QList<int>>("keysOn"); // the channel each key reached the TV on
        const QList<int> none;
        QTest::newRow("denied") << "deny" << QStringList{"KEY_MUTE", "KEY_UP"} << int(kDenied)
                                << "Error KEY_MUTE\nError KEY_UP\n" // nothing more is tried
                                << "the TV refuses this PC: allow it in the TV's settings" << none;
        QTest::newRow("refused by ms.error, in the TV's words")
            << "ms-error" << QStringList{"KEY_MUTE", "KEY_UP"} << int(kDenied)
            << "Error KEY_MUTE\nError KEY_UP\n"
            << "the TV refuses this PC (it said: No Authorized)" << none;
        QTest::newRow("question timed out")
            << "timeout" << QStringList{"KEY_MUTE"} << int(kNotDelivered) << "Error KEY_MUTE\n"
            << "the TV's question was not answered" << none;
        QTest::newRow("says nothing") << "silent" << QStringList{"--timeout", "1.5", "KEY_MUTE"}
                                      << int(kNotDelivered) << "Error KEY_MUTE\n"
                                      << "the TV decided nothing in time" << none;
        QTest::newRow("not JSON") << "garbage" << QStringList{"KEY_MUTE"} << int(kNotDelivered)
                                  << "Error KEY_MUTE\n"
                                  << "the TV sent what is not its API (3c68746d6c3e" << none;
        QTest::newRow("a 16 MiB message")
            << "huge" << QStringList{"KEY_MUTE"} << int(kNotDelivered) << "Error KEY_MUTE\n"
            << "the TV sent a message over 64 KiB" << none;
        QTest::newRow("a close in mid-frame")
            << "cut" << QStringList{"KEY_MUTE"} << int(kNotDelivered) << "Error KEY_MUTE\n"
            << "127.0.0.1:" << none;
        // TCP connected: no "Error Connect", and the TV's status is said.
        QTest::newRow("the upgrade answered with 403")
            << "forbidden" << QStringList{"KEY_MUTE"} << int(kNotDelivered) << "Error KEY_MUTE\n"
            << "the TV answered the channel's upgrade with HTTP 403 Forbidden" << none;
        QTest::newRow("an extension nobody offered")
            << "extension" << QStringList{"KEY_MUTE"} << int(kNotDelivered) << "Error KEY_MUTE\n"
            << "names an extension this program did not offer (x-unasked)" << none;
        QTest::newRow("a subprotocol nobody offered")
            << "subprotocol" << QStringList{"KEY_MUTE"} << int(kNotDelivered) << "Error KEY_MUTE\n"
            << "names a subprotocol this program did not offer (x-chat)" << none;
        // The channel is read while it is open: pings get their pongs
        // between keys, and the TV's Close is seen before the next key,
        // which goes on a new channel.
        QTest::newRow("pings every 0.3 s")
            << "ping"
            << QStringList{"--delay", "1200", "KEY_MUTE", "KEY_VOLUP", "KEY_VOLDOWN", "KEY_ENTER"}
            << int(kOk) << "Ok KEY_MUTE\nOk KEY_VOLUP\nOk KEY_VOLDOWN\nOk KEY_ENTER\n"
            << "" << QList<int>{1, 1, 1, 1};
        QTest::newRow("a Close after each key")
            << "close-after-key"
            << QStringList{"--delay", "1000", "KEY_MUTE", "KEY_VOLUP", "KEY_VOLDOWN"} << int(kOk)
            << "Ok KEY_MUTE\nOk KEY_VOLUP\nOk KEY_VOLDOWN\n"
            << "" << QList<int>{1, 2, 3};
        QTest::newRow("a Close, then refused")
            << "close-then-deny"
            << QStringList{"--delay", "1000", "KEY_MUTE", "KEY_VOLUP", "KEY_VOLDOWN"}
            << int(kDenied) << "Ok KEY_MUTE\nError KEY_VOLUP\nError KEY_VOLDOWN\n"
            << "the TV refuses this PC" << QList<int>{1};
        QTest::newRow("pairing, asked") << "ask" << QStringList{"--pair"} << int(kOk)
                                        << "waiting: allow \"Den\" on the TV\nallowed\n"
                                        << "" << none;
        QTest::newRow("pairing, denied")
            << "deny" << QStringList{"--pair"} << int(kDenied) << "denied\n"
            << "refuses" << none;
        QTest::newRow("pairing, timed out")
            << "timeout" << QStringList{"--pair"} << int(kNoDecision) << "no decision\n"
            << "not answered" << none;
        QTest::newRow("an answer beside each key") << "allow" << QStringList{"--answer", "KEY_MUTE"}
                                                   << int(kOk) << "Ok KEY_MUTE (allowed)\n"
                                                   << "" << QList<int>{1};
    }
    void decisionsAndMisbehaviour() {
        QFETCH(QString, decide);
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QFETCH(QList<int>, keysOn);
        QTemporaryDir dir;
        WsTv tv(dir, true, decide);
        const QString ini = WriteSettings(dir, "wss", tv.Port());
        const Run r = Send(QStringList{"--settings", ini, "--name", "Den"} + args);
        QCOMPARE(r.out, out);
        QVERIFY2(r.err.contains(err), qPrintable(r.err));
        QCOMPARE(r.exitCode, exitCode);
        if (decide != "ask" && decide != "silent") // nobody asked this PC's user to wait
            QVERIFY2(!r.err.contains("waiting"), qPrintable(r.err));
        QStringList said = r.err.split('\n', Qt::SkipEmptyParts);
        QVERIFY2(said.removeDuplicates() == 0, qPrintable(r.err)); // each reason once
        QList<int> on;
        for (const QJsonObject& line : tv.Lines(100, 500))
            if (line.contains("key"))
                on << line["on"].toInt();
        QCOMPARE(on, keysOn);
    }

    // Keys streamed as fast as they go while the TV pings every 2 ms: each
    // pong and each key a whole frame (and TLS record) of its own, none
    // lost, in order, on the one channel.
    // A TV that reads slowly to the end is waited for while it takes them.
    void keysAmongPings_data() {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QString>("pause"); // every N keys, so many seconds
        QTest::newRow("wss") << true << "500:0.2";
        QTest::newRow("ws") << false << "500:0.2";
        QTest::newRow("wss, read slowly") << true << "100:0.1";
    }
    void keysAmongPings() {
        QFETCH(bool, tls);
        QFETCH(QString, pause);
        if (!HavePeers())
            QSKIP("python3-websockets is not installed");
        QTemporaryDir dir;
        WsTv tv(dir, tls, "ping-often", {"--pause", pause});
        const QString ini = WriteSettings(dir, tls ? "wss" : "ws", tv.Port());
        const QStringList keys = {"KEY_VOLUP", "KEY_VOLDOWN", "KEY_MUTE"};
        constexpr int kCount = 3000;
        QByteArray file;
        for (int i = 0; i < kCount; ++i)
            file += keys[i % 3].toLatin1() + "\n";
        const QString commands = dir.filePath("keys.txt");
        rimbota::test::WriteFile(commands, file);
        const Run r = Send({"--settings", ini, "--name", "Den", "--quiet", "--file", commands});
        QCOMPARE(r.exitCode, kOk);
        const QList<QJsonObject> got = tv.Lines(2);
        QCOMPARE(got.size(), 2); // one channel, and its keys
        const QJsonArray took = got[1]["keys"].toArray();
        QCOMPARE(took.size(), kCount);
        for (int i = 0; i < kCount; ++i)
            QCOMPARE(took[i].toString(), keys[i % 3]);
        // The channel's Close came after them (the TV may still have been
        // busy with them when the goodbye's wait ran out).
        const QString ended = got[1]["ended"].toString();
        QVERIFY2(ended == "closed" || ended.startsWith("received 1000"), qPrintable(ended));
    }

    // A TV that stops taking what was sent: keys still queued here when
    // the goodbye's wait runs out are said to be lost, not reported sent.
    void keysTheTvDidNotTake() {
        if (!HavePeers())
            QSKIP("python3-websockets is not installed");
        QTemporaryDir dir;
        WsTv tv(dir, false, "ping-often", {"--stall", "5"});
        const QString ini = WriteSettings(dir, "ws", tv.Port());
        QByteArray file;
        for (int i = 0; i < 200; ++i) // more than the TV's small buffer takes
            file += "KEY_VOLUP\n";
        const QString commands = dir.filePath("keys.txt");
        rimbota::test::WriteFile(commands, file);
        const Run r = Send({"--settings", ini, "--name", "Den", "--quiet", "--file", commands});
        QVERIFY2(r.err.contains("the TV did not take the last commands: "), qPrintable(r.err));
        QCOMPARE(r.exitCode, kNotDelivered);
    }

    // What the TV gives as its token is kept only where it can be offered
    // back: over TLS, at most 256 printable characters. Anything else is
    // said, and the key still goes.
    void tokensTheTvGives_data() {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QString>("token"); // as ws_tv.py takes it: \n, \x00 escaped
        QTest::addColumn<bool>("kept");
        QTest::newRow("digits") << true << "12345678" << true;
        QTest::newRow("a line break") << true << "12\\n[Samsung_TV]" << false;
        QTest::newRow("a NUL") << true << "12\\x0034" << false;
        QTest::newRow("257 characters") << true << QString(257, '7') << false;
        QTest::newRow("256 characters") << true << QString(256, '7') << true;
        QTest::newRow("not ASCII") << true << "t\\u00f6ken" << false;
        QTest::newRow("over plain ws: never offered back") << false << "12345678" << false;
    }
    void tokensTheTvGives() {
        QFETCH(bool, tls);
        QFETCH(QString, token);
        QFETCH(bool, kept);
        QTemporaryDir dir;
        WsTv tv(dir, tls, "allow", {"--token", token, "--give-token"});
        const QString ini = WriteSettings(dir, tls ? "wss" : "ws", tv.Port());
        const Run r = Send({"--settings", ini, "--name", "Den", "KEY_MUTE"});
        QCOMPARE(r.out, "Ok KEY_MUTE\n");
        QCOMPARE(r.exitCode, kOk);
        const QByteArray store = rimbota::test::ReadFile(dir.filePath("Rimbota.tokens"));
        QCOMPARE(store.contains("Token="), kept);
        QCOMPARE(QFileInfo::exists(dir.filePath("Rimbota.tokens")), tls); // the pin, over TLS
        const bool refused = tls && !kept;
        QCOMPARE(r.err.contains("the TV gave a token this program cannot keep"), refused);
        QVERIFY(!rimbota::test::ReadFile(ini).contains("Token"));
    }

    // A tokens file that is not this user's own private file is never
    // trusted, nor waited on: its pin and token go unused (said once), the
    // key still goes, and nothing hangs.
    void foreignTokensFiles_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("why");
        QTest::newRow("a FIFO") << "fifo"
                                << "it is not a regular file";
        QTest::newRow("open to others") << "0666"
                                        << "others may write to it";
        QTest::newRow("another user's") << "foreign"
                                        << "it belongs to user 65534";
    }
    void foreignTokensFiles() {
        QFETCH(QString, kind);
        QFETCH(QString, why);
        if (kind == "foreign" && ::geteuid() != 0)
            QSKIP("another user's file can be made only as root");
        QTemporaryDir dir;
        WsTv tv(dir, true, "allow");
        const QString ini = WriteSettings(dir, "wss", tv.Port());
        const QByteArray store = QFile::encodeName(dir.filePath("Rimbota.tokens"));
        if (kind == "fifo") {
            QCOMPARE(::mkfifo(store.constData(), 0600), 0);
        } else {
            rimbota::test::WriteFile(QString::fromLocal8Bit(store),
                                     ("[127.0.0.1:" + tv.Port() + "]\r\nCertificate=" +
                                      QString(64, 'a') + "\r\nToken=planted\r\n")
                                         .toUtf8());
            QCOMPARE(::chmod(store.constData(), kind == "0666" ? 0666 : 0644), 0);
            if (kind == "foreign")
                QCOMPARE(::chown(store.constData(), 65534, 65534), 0);
        }
        for (const QStringList& args : {QStringList{"KEY_MUTE"}, QStringList{"--pair"}}) {
            const Run r = Send(QStringList{"--settings", ini, "--name", "Den"} + args);
            QCOMPARE(r.out, args[0] == "--pair" ? "allowed\n" : "Ok KEY_MUTE\n");
            QCOMPARE(r.exitCode, kOk);
            QVERIFY2(r.err.contains(why) && r.err.count("is not read") <= 1, qPrintable(r.err));
        }
        const QList<QJsonObject> got = tv.Lines(3, 2000);
        QCOMPARE(got.value(0)["channel"].toString(), "/api/v2/channels/samsung.remote.control");
        for (const QJsonObject& line : got)
            QVERIFY(!line.contains("token") || line["token"].isNull()); // "planted" never went
        struct stat st {};
        QCOMPARE(::lstat(store.constData(), &st), 0);
        QCOMPARE(S_ISFIFO(st.st_mode), kind == "fifo"); // left as it was
        if (kind != "fifo")
            QVERIFY(rimbota::test::ReadFile(QString::fromLocal8Bit(store)).contains("planted"));
    }

    // --hold: each key pressed, held (the channel read meanwhile: the TV's
    // pings answered), then released on the same channel; by the third-party
    // TV and the simulator alike.
    void heldKeys() {
        QTemporaryDir dir;
        WsTv tv(dir, true, "ping");
        const QString ini = WriteSettings(dir, "wss", tv.Port());
        Run r = Send({"--settings", ini, "--hold", "1.5", "KEY_VOLUP", "KEY_VOLDOWN"});
        QCOMPARE(r.out, "Ok KEY_VOLUP\nOk KEY_VOLDOWN\n");
        QCOMPARE(r.exitCode, kOk);
        QStringList got;
        for (const QJsonObject& line : tv.Lines(5))
            if (line.contains("key"))
                got << line["cmd"].toString() + " " + line["key"].toString() + " @" +
                           QString::number(line["on"].toInt());
        QCOMPARE(got, (QStringList{"Press KEY_VOLUP @1", "Release KEY_VOLUP @1",
                                   "Press KEY_VOLDOWN @1", "Release KEY_VOLDOWN @1"}));
        SimTv sim({"--protocol", "ws"});
        QTemporaryDir simDir;
        r = Send(
            {"--settings", WriteSettings(simDir, "ws", sim.Port()), "--hold", "0.2", "KEY_UP"});
        QCOMPARE(r.out, "Ok KEY_UP\n");
        QStringList cmds;
        for (const QJsonObject& line : sim.Lines(3))
            if (line.contains("key"))
                cmds << line["cmd"].toString();
        QCOMPARE(cmds, (QStringList{"Press", "Release"}));
    }

    // The TV's apps: listed, launched by name (any letter case) or id, and
    // its browser opened at an address; by the third-party TV (over TLS and
    // plain) and the simulator alike.
    void appsAndTheBrowser_data() {
        QTest::addColumn<QString>("tv");
        QTest::newRow("third-party, wss") << "python-wss";
        QTest::newRow("third-party, ws") << "python-ws";
        QTest::newRow("simulator, wss") << "sim-wss";
    }
    void appsAndTheBrowser() {
        QFETCH(QString, tv);
        QTemporaryDir dir;
        std::unique_ptr<rimbota::test::TvProcess> peer;
        const bool tls = tv.endsWith("wss");
        if (tv.startsWith("python"))
            peer = std::make_unique<WsTv>(dir, tls, "allow");
        else
            peer = std::make_unique<SimTv>(QStringList{"--protocol", "wss"});
        QVERIFY(!peer->Port().isEmpty());
        const QString ini = WriteSettings(dir, tls ? "wss" : "ws", peer->Port());

        Run r = Send({"--settings", ini, "--apps"});
        QCOMPARE(r.exitCode, kOk);
        QVERIFY2(r.out.startsWith("3201907018807\tNetflix\n111299001912\tYouTube\n"),
                 qPrintable(r.out));
        QVERIFY(r.out.contains("org.tizen.browser\t"));
        r = Send({"--settings", ini, "--apps", "--json"});
        QCOMPARE(r.out.split('\n').first(), R"({"id":"3201907018807","name":"Netflix","type":2})");

        r = Send({"--settings", ini, "--app", "NETFLIX"});
        QCOMPARE(r.out, "Ok Netflix\n");
        QCOMPARE(r.exitCode, kOk);
        r = Send({"--settings", ini, "--app", "111299001912"});
        QCOMPARE(r.out, "Ok YouTube\n");
        r = Send({"--settings", ini, "--app", "Nope"});
        QCOMPARE(r.exitCode, kNotDelivered);
        QCOMPARE(r.out, "");
        QVERIFY2(r.err.contains("no app called 'Nope' on the TV (--apps lists them)"),
                 qPrintable(r.err));
        r = Send({"--settings", ini, "--url", "https://example.org/a?b=1"});
        QCOMPARE(r.out, "Ok https://example.org/a?b=1\n");

        QStringList launched;
        for (const QJsonObject& line : peer->Lines(20, 2000))
            if (line.contains("launch"))
                launched << line["launch"].toString() + " " + line["action_type"].toString() + " " +
                                line["metaTag"].toString();
        QCOMPARE(launched,
                 (QStringList{"3201907018807 DEEP_LINK ", "111299001912 DEEP_LINK ",
                              "org.tizen.browser NATIVE_LAUNCH https://example.org/a?b=1"}));
    }

    // The simulator's apps from a file, as a TV lists them; an entry with
    // no id is left out.
    void simulatorAppsFromAFile() {
        QTemporaryDir dir;
        const QString apps = dir.filePath("apps.json");
        rimbota::test::WriteFile(
            apps, R"([{"appId":"abc","name":"Kodi","app_type":4},{"name":"no id"}])");
        SimTv tv({"--protocol", "ws", "--apps", apps});
        const Run r = Send({"--settings", WriteSettings(dir, "ws", tv.Port()), "--apps"});
        QCOMPARE(r.out, "abc\tKodi\n");
    }

    // What the app modes refuse before anything is sent.
    void appModesRefused_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("why");
        QTest::newRow("a TV up to 2015")
            << QStringList{"--protocol", "legacy", "--apps"} << "has no apps";
        QTest::newRow("no http") << QStringList{"--url", "ftp://example.org/"}
                                 << "is not an address the TV's browser opens";
        QTest::newRow("with keys") << QStringList{"--app", "Netflix", "KEY_MUTE"}
                                   << "give one of --apps, --app and --url, without keys";
    }
    void appModesRefused() {
        QFETCH(QStringList, args);
        QFETCH(QString, why);
        QTemporaryDir dir;
        const Run r = Send(QStringList{"--settings", WriteSettings(dir, "ws", "1")} + args);
        QCOMPARE(r.exitCode, kUsage);
        QCOMPARE(r.out, "");
        QVERIFY2(r.err.contains(why), qPrintable(r.err));
    }

    // --status: the power state as the TV says it at /api/v2/ on its own
    // (plain) port; unreachable, exit 1, where nothing answers.
    void powerState() {
        QTemporaryDir dir;
        WsTv tv(dir, false, "allow", {"--power", "standby"});
        Run r = Send({"--host", "127.0.0.1", "--port", tv.Port(), "--protocol", "ws", "--status"});
        QCOMPARE(r.out, "standby\t[TV] Python\tQE55Q80\tws\n");
        QCOMPARE(r.exitCode, kOk);
        SimTv sim({"--protocol", "ws", "--power-state", "standby"});
        r = Send({"--host", "127.0.0.1", "--port", sim.Port(), "--protocol", "ws", "--status",
                  "--json"});
        QCOMPARE(
            r.out,
            R"({"power":"standby","name":"Rimbota TV simulator","model":"UE40KU6000","kind":"ws"})"
            "\n");
        // In standby the simulator takes no keys.
        r = Send({"--host", "127.0.0.1", "--port", sim.Port(), "--protocol", "ws", "KEY_MUTE"});
        QCOMPARE(sim.Lines(3).value(1)["ignored"].toString(), "standby");
        const QString closed = ClosedPort();
        r = Send({"--host", "127.0.0.1", "--port", closed, "--protocol", "ws", "--status",
                  "--timeout", "0.3"});
        QCOMPARE(r.out, "unreachable\n");
        QCOMPARE(r.exitCode, kNotDelivered);
    }

    // A TLS TV is asked over https on its own port (nothing listens on 8001
    // here), with the certificate pinned for it where one is: another one
    // is not believed.
    void powerStateOverTls() {
        QTemporaryDir dir;
        WsTv tv(dir, true, "allow", {"--power", "standby"});
        const QString ini = WriteSettings(dir, "wss", tv.Port());
        Run r = Send({"--settings", ini, "--status"});
        QCOMPARE(r.out, "standby\t[TV] Python\tQE55Q80\twss\n");
        QCOMPARE(r.exitCode, kOk);
        SimTv sim({"--protocol", "wss"});
        r = Send({"--host", "127.0.0.1", "--port", sim.Port(), "--protocol", "wss", "--status"});
        QCOMPARE(r.out, "on\tRimbota TV simulator\tUE40KU6000\twss\n");
        rimbota::test::WriteFile(
            dir.filePath("Rimbota.tokens"),
            ("[127.0.0.1:" + tv.Port() + "]\r\nCertificate=" + QString(64, 'a') + "\r\n").toUtf8());
        r = Send({"--settings", ini, "--status", "--timeout", "1"});
        QCOMPARE(r.out, "unreachable\n");
        QCOMPARE(r.exitCode, kNotDelivered);
        QVERIFY2(r.err.contains("certificate is not the one it showed before"), qPrintable(r.err));
    }

    // --volume against a renderer on a server of Python's, whose XML parser
    // reads each request (its description lists another service first and
    // gives the control's address relative to its own).
    void volumeFromAThirdPartyRenderer() {
        QTemporaryDir dir;
        WsTv tv(dir, false, "allow", {"--renderer"});
        const QString renderer =
            QString::fromUtf8(rimbota::test::ReadFile(dir.filePath("port.renderer"))).trimmed();
        QVERIFY(!renderer.isEmpty());
        const QString ini = WriteRendererSettings(dir, tv.Port(), renderer);
        QCOMPARE(Send({"--settings", ini, "--volume"}).out, "7\n");
        const Run r = Send({"--settings", ini, "--volume", "42"});
        QCOMPARE(r.out, "Ok VOLUME 42\n");
        QCOMPARE(r.exitCode, kOk);
        QCOMPARE(Send({"--settings", ini, "--volume", "--json"}).out,
                 "{\"volume\":42,\"mute\":false}\n");
        QStringList calls;
        for (const QJsonObject& line : tv.Lines(5)) {
            QVERIFY2(!line.contains("refused"), qPrintable(QJsonDocument(line).toJson()));
            calls << line["renderer"].toString();
        }
        QCOMPARE(calls, (QStringList{"GetVolume", "GetMute", "SetVolume", "GetVolume", "GetMute"}));
    }

    // --volume: read from the TV's renderer, set, and moved by the volume
    // keys; a renderer that is not there says why (exit 1).
    void volumeFromTheRenderer() {
        SimTv tv({"--protocol", "ws", "--renderer-port", "0"});
        const QString renderer =
            QRegularExpression("127\\.0\\.0\\.1:(\\d+) \\(renderer").match(tv.Banner()).captured(1);
        QVERIFY2(!renderer.isEmpty(), qPrintable(tv.Banner()));
        QTemporaryDir dir;
        const QString ini = WriteRendererSettings(dir, tv.Port(), renderer);
        QCOMPARE(Send({"--settings", ini, "--volume"}).out, "11\n");
        Run r = Send({"--settings", ini, "--volume", "30"});
        QCOMPARE(r.out, "Ok VOLUME 30\n");
        QCOMPARE(r.exitCode, kOk);
        QCOMPARE(Send({"--settings", ini, "KEY_VOLUP", "KEY_MUTE"}).exitCode, kOk);
        QCOMPARE(Send({"--settings", ini, "--volume", "--json"}).out,
                 "{\"volume\":31,\"mute\":true}\n");
        QCOMPARE(Send({"--settings", ini, "--volume", "101"}).exitCode, kUsage);
        const QString closed = ClosedPort();
        rimbota::test::WriteFile(ini, QString("[Samsung_TV]\r\nRemoteHost=127.0.0.1\r\nRenderer="
                                              "http://127.0.0.1:%1/dmr\r\n")
                                          .arg(closed)
                                          .toUtf8());
        r = Send({"--settings", ini, "--volume"});
        QCOMPARE(r.exitCode, kNotDelivered);
        QVERIFY2(r.err.contains("cannot connect to 127.0.0.1:" + closed), qPrintable(r.err));
    }

    // A TLS TV that shows another certificate than the one pinned at its
    // first contact is refused before anything is sent, with how to forget
    // it; forgotten, it is paired anew.
    void changedCertificateIsRefused() {
        QTemporaryDir dir;
        WsTv tv(dir, true, "allow");
        const QString ini = WriteSettings(dir, "wss", tv.Port());
        // Pins are stored by address and port, so the entry written below applies to this TV only
        // if the port is the one it really got.
        const QString where = "127.0.0.1:" + tv.Port();
        // Stands in for an earlier contact: the row of a's cannot match the certificate just made.
        // The old token beside it must not be offered to a TV that fails the check.
        rimbota::test::WriteFile(
            dir.filePath("Rimbota.tokens"),
            ("[" + where + "]\r\nCertificate=" + QString(64, 'a') + "\r\nToken=old\r\n").toUtf8());
        const QStringList base{"--settings", ini};
        Run r = Send(base + QStringList{"KEY_MUTE"});
        QCOMPARE(r.exitCode, kNotDelivered);
        QCOMPARE(r.out, "Error KEY_MUTE\n");
        QVERIFY2(r.err.contains("certificate is not the one it showed before") &&
                     r.err.contains("rimbota-send --forget " + where),
                 qPrintable(r.err));
        QVERIFY(tv.Lines(1, 500).isEmpty()); // not even the channel was asked for
        r = Send(base + QStringList{"--forget", where});
        QCOMPARE(r.exitCode, kOk);
        // Forgetting has to remove the stored pin itself; the next run then meets the TV as if for
        // the first time.
        QVERIFY(!rimbota::test::ReadFile(dir.filePath("Rimbota.tokens")).contains("aaaa"));
        r = Send(base + QStringList{"KEY_MUTE"});
        QCOMPARE(r.out, "Ok KEY_MUTE\n");
        // The new contact may store a pin again, but it has to be the one of the current
        // certificate.
        QVERIFY(!rimbota::test::ReadFile(dir.filePath("Rimbota.tokens")).contains("aaaa"));
    }

    // A stream of 1,000 keys goes over one channel, in order.
    void aThousandKeysOverOneChannel() {
        QTemporaryDir dir;
        WsTv tv(dir, true, "allow");
        const QString ini = WriteSettings(dir, "wss", tv.Port());
        QByteArray keys;
        for (int i = 0; i < 1000; ++i)
            keys += "KEY_" + QByteArray::number(i) + "\n";
        // The lone "-" makes the program take its keys from standard input, which Send fills and
        // then closes.
        const Run r = Send({"--settings", ini, "--quiet", "-"}, keys);
        QCOMPARE(r.exitCode, kOk);
        // 1,001 lines are one channel and 1,000 keys. If the program opened a second channel on
        // the way, its line would shift the keys behind it and the comparison by index would fail.
        const QList<QJsonObject> got = tv.Lines(1001, 10000);
        QCOMPARE(got.size(), 1001);
        QVERIFY(got[0].contains("channel"));
        for (int i = 0; i < 1000; ++i)
            QCOMPARE(got[i + 1]["key"].toString(), "KEY_" + QString::number(i));
    }

    // rimbota-tvsim plays the same TV: keys and a text over one channel,
    // and a refusal.
    void simulatorPlaysTheTv_data() {
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QString>("approve");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::newRow("ws") << "ws"
                            << "auto" << int(kOk) << "Ok KEY_MUTE\nOk TEXT\n";
        QTest::newRow("wss") << "wss"
                             << "auto" << int(kOk) << "Ok KEY_MUTE\nOk TEXT\n";
        QTest::newRow("wss, denied") << "wss"
                                     << "deny" << int(kDenied) << "Error KEY_MUTE\nError TEXT\n";
    }
    void simulatorPlaysTheTv() {
        QFETCH(QString, protocol);
        QFETCH(QString, approve);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        SimTv tv({"--protocol", protocol, "--approve", approve});
        QVERIFY(!tv.Port().isEmpty());
        QTemporaryDir dir;
        const QString ini = WriteSettings(dir, protocol, tv.Port());
        QTemporaryFile commands;
        QVERIFY(commands.open());
        commands.write("KEY_MUTE\ntext:Grüße\n");
        commands.close();
        const Run r = Send({"--settings", ini, "--name", "Den", "--file", commands.fileName()});
        QCOMPARE(r.out, out);
        QCOMPARE(r.exitCode, exitCode);
        const QList<QJsonObject> got = tv.Lines(exitCode == kOk ? 3 : 1);
        QCOMPARE(got.value(0)["channel"].toString(), exitCode == kOk ? "allowed" : "denied");
        QCOMPARE(got.value(0)["protocol"].toString(), protocol);
        QCOMPARE(got.value(0)["name"].toString(), "Den");
        if (exitCode == kOk) {
            QCOMPARE(got.value(1)["key"].toString(), "KEY_MUTE");
            QCOMPARE(got.value(2)["text"].toString(), "Grüße");
        }
    }

    // Pairing with a simulator that asks its user: the waiting line, then
    // allowed; the token it gave lets the next run in without a question.
    void simulatorPairsAndKnowsTheToken() {
        SimTv tv({"--protocol", "wss", "--approve", "ask", "--approve-after", "2"});
        QTemporaryDir dir;
        const QString ini = WriteSettings(dir, "wss", tv.Port());
        Run r = Send({"--settings", ini, "--name", "Den", "--pair"});
        QCOMPARE(r.out, "waiting: allow \"Den\" on the TV\nallowed\n");
        QCOMPARE(r.exitCode, kOk);
        QVERIFY(rimbota::test::ReadFile(dir.filePath("Rimbota.tokens")).contains("Token="));
        r = Send({"--settings", ini, "--name", "Den", "KEY_MUTE"});
        QCOMPARE(r.out, "Ok KEY_MUTE\n");
        QVERIFY2(!r.err.contains("waiting"), qPrintable(r.err)); // no question this time
        QList<QJsonObject> got = tv.Lines(5);
        QCOMPARE(got.value(0)["channel"].toString(), "asking");
        QCOMPARE(got.value(1)["channel"].toString(), "allowed");
        QCOMPARE(got.value(2)["channel"].toString(), "closed"); // the first run's goodbye
        QCOMPARE(got.value(2)["code"].toString(), "1000");
        QCOMPARE(got.value(3)["channel"].toString(), "allowed");
        QCOMPARE(got.value(4)["key"].toString(), "KEY_MUTE");
    }

    // A simulator started anew makes a new certificate: to a remote that
    // pinned the old one it is a changed TV, refused until forgotten.
    void simulatorWithANewCertificateIsRefused() {
        QTemporaryDir dir;
        // Kept outside the block, because the second simulator has to take the same port. The
        // first one is destroyed at the end of the block, which frees the port and leaves its pin
        // in dir.
        QString port;
        {
            SimTv first({"--protocol", "wss"});
            port = first.Port();
            const QString ini = WriteSettings(dir, "wss", port);
            QCOMPARE(Send({"--settings", ini, "KEY_MUTE"}).out, "Ok KEY_MUTE\n");
        }
        SimTv second({"--protocol", "wss", "--port", port});
        // On another port the pin would not apply, and the refusal below would not be tested.
        QCOMPARE(second.Port(), port);
        const QString ini = dir.filePath("Rimbota.ini");
        Run r = Send({"--settings", ini, "KEY_MUTE"});
        QCOMPARE(r.out, "Error KEY_MUTE\n");
        QVERIFY2(r.err.contains("--forget 127.0.0.1:" + port), qPrintable(r.err));
        for (const QJsonObject& line : second.Lines(1, 500)) // no channel, no key
            QVERIFY(!line.contains("channel") && !line.contains("key"));
        // Here the address is given without a port, and that is enough to forget the pin stored
        // for it.
        QCOMPARE(Send({"--settings", ini, "--forget", "127.0.0.1"}).exitCode, kOk);
        QCOMPARE(Send({"--settings", ini, "KEY_MUTE"}).out, "Ok KEY_MUTE\n");
    }

    // The simulator holds up under what a hostile peer does: a request that
    // is no upgrade, a 16 MiB frame, a peer that says nothing (cut off at
    // its deadline while others are served), and 1,000 at once.
    void simulatorSurvivesHostilePeers() {
        // One simulator serves the whole test, so each step also shows that it survived the steps
        // before.
        SimTv tv({"--protocol", "ws"});
        const quint16 port = tv.Port().toUShort();
        // Sends bytes and collects the answer until the peer closes or is silent for waitMs. A
        // failed connect returns a text of its own, so it cannot be taken for a peer that closed
        // without answering, which gives an empty result.
        auto exchange = [&](const QByteArray& bytes, int waitMs = 5000) {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, port);
            if (!s.waitForConnected(3000))
                return QByteArray("no connection");
            s.write(bytes);
            QByteArray got;
            while (s.waitForReadyRead(waitMs))
                got += s.readAll();
            return got;
        };
        const QByteArray info = "GET /api/v2/ HTTP/1.1\r\nHost: tv\r\n\r\n";
        QVERIFY(!exchange("\x16\x03\x01garbage\r\n\r\n").contains("101"));
        // A request line of about 20,000 bytes gets no answer at all, not even an error.
        QVERIFY(exchange("GET /" + QByteArray(20000, 'a') + " HTTP/1.1\r\n\r\n").isEmpty());
        // A channel, then a 16 MiB frame on it: that channel ends, nothing more.
        {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, port);
            QVERIFY(s.waitForConnected(3000));
            s.write("GET /api/v2/channels/samsung.remote.control?name=RGVu HTTP/1.1\r\nHost: tv\r\n"
                    "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: "
                    "dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
            QVERIFY(s.waitForReadyRead(3000));
            QVERIFY(s.readAll().contains("101"));
            QByteArray frame("\x81\xff", 2); // masked text, 64-bit length
            // Appends the length with its highest byte first, as WebSocket requires. 16 MiB is
            // 16777216, or hex 1000000, so only the step with shift 24 gives a 1 and the bytes are
            // 0 0 0 0 1 0 0 0.
            for (int shift = 56; shift >= 0; shift -= 8)
                frame.append(char(((16ull << 20) >> shift) & 0xFF));
            frame.append("\x01\x02\x03\x04", 4);
            // Only 1 MiB of the announced 16 is sent. The announced length alone has to be enough
            // for the simulator to give up on the frame.
            s.write(frame + QByteArray(1 << 20, 'x'));
            s.waitForBytesWritten(3000);
            // Met by a closed socket or by 100 ms without data. That the simulator still works is
            // shown by the exchange further down.
            QTRY_VERIFY_WITH_TIMEOUT(
                s.state() == QAbstractSocket::UnconnectedState || !s.waitForReadyRead(100), 5000);
        }
        // A silent peer holds up no one.
        QTcpSocket silent;
        // This connection is opened before the next exchange and sends nothing, so the exchange is
        // served while it is still waiting.
        silent.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(silent.waitForConnected(3000));
        QVERIFY(exchange(info).contains("\"TokenAuthSupport\":\"false\""));
        // The 8 s leave room beyond the deadline, so that a slow machine does not fail the test.
        QVERIFY(silent.waitForDisconnected(8000)); // its deadline: 5 s
        // 1,000 at once: every one answered.
        rlimit files{};
        ::getrlimit(RLIMIT_NOFILE, &files);
        // 1,000 sockets and the test's other descriptors can pass a common soft limit of 1024. The
        // limit is raised to 4096 or to the hard limit if that is lower, and is not reduced: 1024
        // with a hard limit of 1048576 becomes 4096, while 8192 stays.
        files.rlim_cur = std::max<rlim_t>(files.rlim_cur, std::min<rlim_t>(files.rlim_max, 4096));
        ::setrlimit(RLIMIT_NOFILE, &files);
        // Held by pointer, because a QTcpSocket can be neither copied nor moved.
        std::vector<std::unique_ptr<QTcpSocket>> many;
        // Connecting, waiting and writing are separate loops on purpose: all 1,000 connections are
        // open before the first request is written. In a single loop each would be finished before
        // the next began.
        for (int i = 0; i < 1000; ++i) {
            many.push_back(std::make_unique<QTcpSocket>());
            many.back()->connectToHost(QHostAddress::LocalHost, port);
        }
        for (auto& s : many)
            QVERIFY(s->waitForConnected(5000));
        for (auto& s : many)
            s->write(info);
        int answered = 0;
        // Reads until the model name has come, since an answer may arrive in several pieces. A
        // socket that is silent for 5 s or closed ends its loop and counts as unanswered if no
        // "200 OK" was received.
        for (auto& s : many) {
            QByteArray got;
            while (!got.contains("UE40KU6000") && s->waitForReadyRead(5000))
                got += s->readAll();
            answered += got.contains("200 OK") ? 1 : 0;
        }
        QCOMPARE(answered, 1000);
    }

    // The simulator as a TV of 2016 and later behaves: its plain port beside
    // the TLS one serves HTTP only; while it asks, it reads the channel (a
    // ping gets its pong, a remote that leaves is seen at once); a question
    // that times out ends with its event and a Close; HEAD and POST get
    // answers; a channel's end is logged with its close code and reason.
    void simulatorBehavesAsATv() {
        SimTv tv(
            {"--protocol", "wss", "--info-port", "0", "--approve", "ask", "--question-time", "2"});
        const QRegularExpressionMatch info =
            QRegularExpression("127\\.0\\.0\\.1:(\\d+) \\(http, /api/v2/\\)").match(tv.Banner());
        QVERIFY2(info.hasMatch(), qPrintable(tv.Banner()));
        const quint16 plain = info.captured(1).toUShort();
        const auto exchange = [&](const QByteArray& request) {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, plain);
            if (!s.waitForConnected(3000))
                return QByteArray("no connection");
            s.write(request);
            QByteArray got;
            while (s.waitForReadyRead(3000))
                got += s.readAll();
            return got;
        };
        // No channel on the plain port, and so no token in the clear.
        const QByteArray upgrade = exchange(
            "GET /api/v2/channels/samsung.remote.control?name=RGVu HTTP/1.1\r\nHost: tv\r\n"
            "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: "
            "dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
        QVERIFY2(upgrade.startsWith("HTTP/1.1 404"), upgrade.constData());
        const QByteArray head = exchange("HEAD /api/v2/ HTTP/1.1\r\nHost: tv\r\n\r\n");
        QVERIFY2(head.startsWith("HTTP/1.1 200") && head.contains("Content-Length: ") &&
                     head.endsWith("\r\n\r\n"),
                 head.constData());
        const QByteArray post =
            exchange("POST /api/v2/ HTTP/1.1\r\nHost: tv\r\nContent-Length: 5\r\n\r\nhello");
        QVERIFY2(post.startsWith("HTTP/1.1 405"), post.constData());

        // A remote played by python3-websockets: pinged while asked, then gone.
        const QString url =
            "wss://127.0.0.1:" + tv.Port() + "/api/v2/channels/samsung.remote.control?name=RGVu";
        const auto client = [&](const QString& body) {
            QProcess p;
            p.start("/usr/bin/python3", {"-c",
                                         "import asyncio, ssl, sys, websockets\n"
                                         "c = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)\n"
                                         "c.check_hostname = False\n"
                                         "c.verify_mode = ssl.CERT_NONE\n"
                                         "async def main():\n"
                                         "    async with websockets.connect(sys.argv[1], ssl=c, "
                                         "ping_interval=None) as ws:\n" +
                                             body + "asyncio.run(main())\n",
                                         url});
            p.waitForFinished(15000);
            return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        };
        QCOMPARE(client("        await asyncio.wait_for(await ws.ping(), 5)\n"
                        "        print('pong')\n"),
                 "pong\n");
        QList<QJsonObject> got = tv.Lines(3);
        QCOMPARE(got.value(0)["channel"].toString(), "asking");
        QCOMPARE(got.value(0)["port"].toString(), tv.Port());
        QCOMPARE(got.value(1)["channel"].toString(), "left"); // at once: its question is gone
        QCOMPARE(got.value(2)["channel"].toString(), "closed");
        QCOMPARE(got.value(2)["code"].toString(), "1000"); // the remote's goodbye
        // The question times out: its event, then a Close with a reason.
        QCOMPARE(client("        print(await ws.recv())\n"
                        "        try:\n"
                        "            await ws.recv()\n"
                        "        except websockets.ConnectionClosed as e:\n"
                        "            print(e.code, e.reason)\n"),
                 "{\"event\":\"ms.channel.timeOut\",\"data\":{}}\n1008 the question timed out\n");
        got = tv.Lines(6, 1000);
        QCOMPARE(got.value(3)["channel"].toString(), "asking");
        QCOMPARE(got.value(4)["channel"].toString(), "timed out");
        QCOMPARE(got.size(), 5); // its own Close said it all: no error after it
    }

    // --protocol overrides the file for one run; a port missing from the
    // file follows the protocol (whatever listens on 8002 here, if anything,
    // is no TV of this test's).
    void protocolOption() {
        QTemporaryDir dir;
        WsTv tv(dir, false, "allow");
        const QString ini = dir.filePath("Rimbota.ini");
        rimbota::test::WriteFile(ini, "[Samsung_TV]\r\nRemoteHost=127.0.0.1\r\n");
        Run r = Send({"--settings", ini, "--protocol", "ws", "--port", tv.Port(), "KEY_MUTE"});
        QCOMPARE(r.out, "Ok KEY_MUTE\n");
        r = Send({"--settings", ini, "--protocol", "wss", "--timeout", "1", "KEY_MUTE"});
        QVERIFY2(r.out.endsWith("Error KEY_MUTE\n"), qPrintable(r.out));
        QVERIFY2(r.err.contains("127.0.0.1:8002: "), qPrintable(r.err));
        r = Send({"--settings", ini, "--protocol", "tcp", "KEY_MUTE"});
        QCOMPARE(r.exitCode, kUsage);
        QVERIFY(r.err.contains("'tcp' is not a TV protocol (legacy, ws or wss)"));
    }
};

QTEST_GUILESS_MAIN(TestWs)
#include "test_ws.moc"
