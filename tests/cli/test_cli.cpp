/*
 * Runs the command-line sender and the TV simulator as real child processes and checks what a user
 * or script would see: standard output, standard error and exit code. Send starts the sender with
 * given arguments and collects the three results in a Run. What reached the TV is read from the
 * other end, as the JSON lines TvSim collects from the simulator's output, or as the connections a
 * LoopbackServer counted. Tests of the simulator itself skip the sender and speak to it over plain
 * sockets through ConnectTo and Exchange. Each test starts its own peers and works in its own
 * temporary folders, so the tests can run in any order.
 */
#include "cli/exit_status.h"
#include "identity/identity.h"
#include "remote/messages.h"
#include "remote/tv_answer.h"
#include "testing/files.h"
#include "testing/loopback_server.h"
#include "testing/tv_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace rimbota::cli::exit_status;

// rimbota-tvsim on a free loopback port, for one test; Lines gives the
// next lines it printed.
class TvSim : public rimbota::test::SimTv {
public:
    explicit TvSim(const QStringList& extra = {}) : SimTv(RIMBOTA_TVSIM, extra) {}
    // Each call goes on where the last one stopped. A test that reads one line, causes three more
    // and then calls Lines(3) gets only the three new ones, numbered from 0 again.
    QList<QJsonObject> Lines(int n, int waitMs = 5000) { return NextLines(n, waitMs); }
};

// A socket connected to 127.0.0.1:port; -1 when the connect failed.
int ConnectTo(quint16 port) {
    // A failed socket() gives -1, on which connect fails as well, so the one check below covers
    // both calls.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // Port and address go into the structure in network byte order. Without htons, port 55000
    // (0xD6D8) would be read as 0xD8D6, another port, on a little-endian machine.
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends bytes to 127.0.0.1:port, ends the sending side, and returns what came back.
QByteArray Exchange(quint16 port, const QByteArray& bytes) {
    // A failed connect returns an empty answer, the same as a peer that says nothing. Tests that
    // must tell the two apart also look at the lines the simulator printed.
    const int fd = ConnectTo(port);
    QByteArray answer;
    if (fd >= 0) {
        ::send(fd, bytes.constData(), std::size_t(bytes.size()), 0);
        ::shutdown(fd, SHUT_WR);
        // The size only sets how much is read at a time. A longer answer is put together over
        // several turns of the loop.
        char buf[64];
        ssize_t n;
        // Ending the sending side tells the peer that the message is complete while the answer can
        // still come in. The loop runs until the peer closes or the connection fails, so when
        // Exchange returns the peer is done with this connection. Callers that send several
        // messages in a row rely on that for their order.
        while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0)
            answer.append(buf, int(n));
        ::close(fd);
    }
    return answer;
}

// One key message as the remote sends it, line end included.
QByteArray KeyMessage(const std::string& key) {
    // The builder's result carries no line end, so it is added here. The default identity does,
    // because the tests using this look only at the key and the answer.
    return QByteArray::fromStdString(rimbota::BuildKeyMessage(key, rimbota::TIdentity{}) + "\r\n");
}

// The result of one finished run of the sender. An exit code of -1 stands for a run that did not
// end normally and equals no status the tests expect.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the sender to its end, waiting at most 20 s, and returns its output decoded as UTF-8. A
// crash gives -1 whatever exit code the system reports, so it cannot pass for an ordinary failure
// status. The call blocks, so a test that must act while the sender runs drives its own QProcess
// instead.
Run Send(const QStringList& args) {
    QProcess p;
    p.start(RIMBOTA_SEND, args);
    p.waitForFinished(20000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Writes a settings file holding only the default TV, replacing one already there, and returns its
// path. The port is taken as text, so that a simulator's port goes in as it was printed. The file
// is gone when dir is destroyed, so dir must outlive every run that reads it.
QString WriteSettings(const QTemporaryDir& dir, const QString& host, const QString& port) {
    const QString path = dir.filePath("Rimbota.ini");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(QString("[Samsung_TV]\r\nRemoteHost=%1\r\nRemotePort=%2\r\n").arg(host, port).toUtf8());
    return path;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for the slot of the same name without that ending. The class has no data members, so nothing
// carries over from one test or row to the next.
class TestCli : public QObject {
    Q_OBJECT
private slots:
    void keysReachTheSimulator() {
        TvSim tv;
        QVERIFY(!tv.Port().isEmpty());
        QTemporaryDir dir;
        const QString ini = WriteSettings(dir, "127.0.0.1", tv.Port());
        // The identity is given in full so that nothing depends on the machine running the test.
        // The empty --pc-id must arrive as an empty id and not be replaced by a detected one.
        const Run r = Send({"--settings", ini, "--pc-address", "10.0.0.8", "--pc-id", "", "--name",
                            "Den remote", "KEY_MUTE", "KEY_POWEROFF"});
        QCOMPARE(r.out, "Ok KEY_MUTE\nOk KEY_POWEROFF\n");
        QCOMPARE(r.exitCode, kOk);
        const QList<QJsonObject> got = tv.Lines(2);
        QCOMPARE(got.size(), 2);
        QCOMPARE(got[0]["key"].toString(), "KEY_MUTE");
        QCOMPARE(got[1]["key"].toString(), "KEY_POWEROFF");
        QCOMPARE(got[0]["address"].toString(), "10.0.0.8");
        QCOMPARE(got[0]["id"].toString(), "");
        QCOMPARE(got[0]["name"].toString(), "Den remote");
        QVERIFY(got[0]["peer"].toString().startsWith("127.0.0.1:"));
    }

    void textAndHostOverride() {
        TvSim tv;
        QTemporaryDir dir;
        // The file names a host that is never reached: --host and --port win.
        const QString ini = WriteSettings(dir, "no-such-tv", "1");
        const Run r = Send(
            {"--settings", ini, "--host", "127.0.0.1", "--port", tv.Port(), "--text", "Grüße"});
        QCOMPARE(r.out, "Ok TEXT\n");
        QCOMPARE(r.exitCode, kOk);
        const QList<QJsonObject> got = tv.Lines(1);
        QCOMPARE(got.size(), 1);
        // The text has five characters but seven bytes in UTF-8, two each for ü and ß. It comes
        // back unchanged only if the command line, the message and the simulator's JSON all keep
        // the encoding.
        QCOMPARE(got[0]["text"].toString(), "Grüße");
        QVERIFY(!got[0].contains("key"));
    }

    void outcomes_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err"); // a part of standard error
        // Picked once for all rows, as a port nothing listens on. A connect to it is refused at
        // once instead of running into a time-out.
        const QString closed = QString::number(rimbota::test::UnusedLoopbackPort());
        // The first failure does not end the run: the second key is tried too, so each key gets
        // its own pair of lines. Failed delivery gives status 1, whereas a wrong command line
        // gives 2.
        QTest::newRow("refused") << QStringList{"--host", "127.0.0.1", "--port",
                                                closed,   "KEY_MUTE",  "KEY_UP"}
                                 << 1
                                 << "Error Connect\nError KEY_MUTE\nError Connect\nError KEY_UP\n"
                                 << "";
        // An empty host counts as a failed connection and not as a usage error, hence status 1 and
        // the same two lines as a refused connect.
        QTest::newRow("empty host") << QStringList{"--host", "", "--port", "55000", "KEY_MUTE"} << 1
                                    << "Error Connect\nError KEY_MUTE\n"
                                    << "";
        QTest::newRow("bad port") << QStringList{"--host", "127.0.0.1", "--port", "x55000",
                                                 "KEY_MUTE"}
                                  << 2 << ""
                                  << "'x55000' is not a valid integer value";
        // The 50,000 bytes are over the limit of 49,146. The port is closed, yet no "Error
        // Connect" line is expected: the size is checked before any connection is tried.
        QTest::newRow("text too long")
            << QStringList{"--host", "127.0.0.1", "--port", closed, "--text", QString(50000, 'x')}
            << 1 << "Error TEXT\n"
            << "rimbota-send: text of 50,000 bytes is over the limit of one message (49,146 "
               "bytes)\n";
        QTest::newRow("no key") << QStringList{"--host", "127.0.0.1"} << 2 << ""
                                << "no key name";
        QTest::newRow("keys and text") << QStringList{"--text", "a", "KEY_UP"} << 2 << ""
                                       << "give key names, --text or --file, not more than one";
        QTest::newRow("unknown option") << QStringList{"--frobnicate"} << 2 << ""
                                        << "rimbota-send: unrecognized option '--frobnicate'\n"
                                           "Try 'rimbota-send --help'.\n";
        QTest::newRow("missing value") << QStringList{"KEY_UP", "--port"} << 2 << ""
                                       << "rimbota-send: option '--port' requires an argument\n";
    }
    void outcomes() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QTemporaryDir dir;
        // The settings path names a file that does not exist, so the settings of whoever runs the
        // tests cannot supply a host or port. The row's own arguments come after it.
        const Run r = Send(QStringList{"--settings", dir.filePath("none.ini")} + args);
        QCOMPARE(r.out, out);
        // Only a part of standard error is compared, and an empty part matches anything. Rows with
        // an empty err therefore say nothing about standard error.
        QVERIFY2(r.err.contains(err), qPrintable(r.err));
        QCOMPARE(r.exitCode, exitCode);
    }

    void listKeys() {
        const Run r = Send({"--list-keys"});
        QCOMPARE(r.exitCode, kOk);
        const QStringList keys = r.out.split('\n', Qt::SkipEmptyParts);
        // A sample and not the whole list, so new key names can be added without touching this
        // test. Only the place of KEY_FREE, checked below, is fixed.
        for (const char* k :
             {"KEY_FREE", "KEY_POWEROFF", "KEY_DOWN", "KEY_PRECH", "KEY_VOLUP", "KEY_VOLDOWN",
              "KEY_CHUP", "KEY_0", "KEY_9", "KEY_HDMI", "KEY_CH_LIST"})
            QVERIFY2(keys.contains(k), k);
        QCOMPARE(keys.first(), "KEY_FREE");
        // A set drops repeats, so the sizes differ as soon as one name is listed twice: three
        // names with one repeated make a list of 3 but a set of 2.
        QCOMPARE(keys.size(), QSet<QString>(keys.begin(), keys.end()).size());
    }

    // --identity against what Qt says of this machine.
    void identityOfThisMachine() {
        const Run r = Send({"--identity"});
        QCOMPARE(r.exitCode, kOk);
        const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[0].startsWith("name: ") && lines[1].startsWith("address: ") &&
                lines[2].startsWith("id: "));
        // This name is printed when the host name cannot be resolved. The real name and address
        // cannot be compared then, so the rest is skipped and not failed.
        if (lines[0] == "name: Yelvox Samsung Remote")
            QSKIP("the host name does not resolve here");
        // At most 100 characters of the host name are used, followed by two spaces and the fixed
        // ending. A host name of 120 characters would lose its last 20.
        QCOMPARE(lines[0], "name: " + QHostInfo::localHostName().left(100) + "  Tv Remote");
        QStringList addresses;
        QStringList macs;
        for (const QNetworkInterface& itf : QNetworkInterface::allInterfaces()) {
            if (!(itf.flags() & QNetworkInterface::IsUp))
                continue;
            // Brought into the form the sender prints: Qt's 0a:1b:2c:3d:4e:5f becomes
            // 0A-1B-2C-3D-4E-5F. Interfaces that are down were skipped above, so an address found
            // only on one of those fails the test.
            macs << itf.hardwareAddress().replace(':', '-').toUpper();
            for (const QNetworkAddressEntry& e : itf.addressEntries())
                addresses << e.ip().toString();
        }
        // Cuts off the label "address: ", which is nine characters long with its space. The id
        // below loses the four of "id: " in the same way.
        const QString address = lines[1].mid(9);
        QVERIFY2(addresses.contains(address), qPrintable(address));
        const QString id = lines[2].mid(4);
        QVERIFY2(id == "00-00-00-00-00-00" || macs.contains(id), qPrintable(id));
        // An id of zeros is accepted only where no running interface has a real hardware address.
        // The pattern finds any hex digit other than 0, so a loopback interface, with zeros or
        // with no address at all, does not count as real.
        QVERIFY(id != "00-00-00-00-00-00" || !macs.filter(QRegularExpression("[1-9A-F]")).size());
    }

    // Where the settings live: beside the program when its folder can be
    // written or already holds the file, else in the configuration folder.
    void settingsLocation_data() {
        QTest::addColumn<bool>("installed"); // a copy under /opt
        QTest::addColumn<bool>("asRoot");
        QTest::addColumn<bool>("writableFolder");
        QTest::addColumn<bool>("fileBeside");
        QTest::addColumn<bool>("xdgSet");
        QTest::addColumn<QString>("expected"); // relative to the test folder
        // The place used when no XDG folder is set: .config below HOME, which the test points at
        // its own home folder.
        const QString home = "home/.config/Rimbota/Rimbota.ini";
        QTest::newRow("writable folder")
            << false << false << true << false << false << "bin/Rimbota.ini";
        QTest::newRow("read-only folder") << false << false << false << false << false << home;
        QTest::newRow("read-only folder, XDG set")
            << false << false << false << false << true << "xdg/Rimbota/Rimbota.ini";
        // A file beside the program wins even where its folder is read-only and an XDG folder is
        // set. The file must only be there, since reading it needs no writable folder.
        QTest::newRow("read-only folder holding the file")
            << false << false << false << true << true << "bin/Rimbota.ini";
        QTest::newRow("installed, as nobody") << true << false << true << false << false << home;
        // A program below /opt uses the configuration folder even with everything in favour of the
        // place beside it: root can write there and the file already exists.
        QTest::newRow("installed, as root, writable folder holding the file")
            << true << true << true << true << false << home;
    }
    void settingsLocation() {
        QFETCH(bool, installed);
        QFETCH(bool, asRoot);
        QFETCH(bool, writableFolder);
        QFETCH(bool, fileBeside);
        QFETCH(bool, xdgSet);
        QFETCH(QString, expected);
        if ((installed || asRoot) && ::geteuid() != 0)
            QSKIP("a copy under /opt, or a run as root, needs root");
        // As root every folder is writable: run the tool as nobody.
        QStringList runAs;
        // In the rows not meant for root, a test started as root puts setpriv before the command,
        // to run it with user and group 65534 and no extra groups. Otherwise a read-only folder
        // would still be writable and the rows would test nothing.
        if (::geteuid() == 0 && !asRoot) {
            if (QStandardPaths::findExecutable("setpriv").isEmpty())
                QSKIP("running as root without setpriv");
            runAs = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        }
        // The place of the copy is what makes it count as installed. The other rows use the
        // ordinary temporary folder, where only the permissions and the file beside the program
        // matter.
        QTemporaryDir dir(installed ? "/opt/rimbota-test-XXXXXX"
                                    : QDir::tempPath() + "/rimbota-XXXXXX");
        QVERIFY(dir.isValid());
        // QTemporaryDir makes a folder only its owner can enter. The sender may run as another
        // user here, and without the added rights it could not even reach its own program file.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                              QFileDevice::ExeOther);
        const QString bin = dir.filePath("bin");
        QDir().mkpath(bin);
        QDir().mkpath(dir.filePath("home"));
        QDir().mkpath(dir.filePath("xdg"));
        // The test made these folders as root. The user the sender runs as needs to own them, as a
        // real user owns a home folder.
        if (!runAs.isEmpty()) {
            QProcess::execute("chown", {"65534:65534", dir.filePath("home"), dir.filePath("xdg")});
        }
        QVERIFY(QFile::copy(RIMBOTA_SEND, bin + "/rimbota-send"));
        if (fileBeside)
            QFile(bin + "/Rimbota.ini").open(QIODevice::WriteOnly);
        const auto exec = QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther |
                          QFileDevice::ExeOther | QFileDevice::ReadGroup | QFileDevice::ExeGroup;
        QFile::setPermissions(bin + "/rimbota-send", exec | QFileDevice::WriteOwner);
        // Done only after the program copy and the settings file are in the folder. In the
        // read-only rows an ordinary user could no longer add anything to it from here on.
        QFile::setPermissions(bin, writableFolder
                                       ? exec | QFileDevice::WriteOwner | QFileDevice::WriteGroup |
                                             QFileDevice::WriteOther
                                       : exec);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // HOME and the XDG variable are both settled here. When the row wants no XDG folder the
        // variable is removed, since an inherited one would lead the sender away from the test's
        // home folder.
        env.insert("HOME", dir.filePath("home"));
        if (xdgSet)
            env.insert("XDG_CONFIG_HOME", dir.filePath("xdg"));
        else
            env.remove("XDG_CONFIG_HOME");
        p.setProcessEnvironment(env);
        // The first element is the program to start, either setpriv or the copied sender itself.
        // The rest are its arguments, so both cases go through the same two calls.
        const QStringList command = runAs + QStringList{bin + "/rimbota-send", "--settings-path"};
        p.start(command.first(), command.mid(1));
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), dir.filePath(expected));
        QCOMPARE(p.exitCode(), kOk);
        // Saying where it is makes nothing; the first write makes the folder.
        if (expected.startsWith("home") || expected.startsWith("xdg"))
            QVERIFY(!QFileInfo::exists(QFileInfo(dir.filePath(expected)).path()));
        // The test takes over the making of the folder so that it can put its own file there. For
        // the places beside the program the folder exists already and this does nothing.
        QDir().mkpath(QFileInfo(dir.filePath(expected)).path());
        // Run again with -R because the folders just made below home or xdg belong to root once
        // more.
        if (!runAs.isEmpty())
            QProcess::execute("chown",
                              {"-R", "65534:65534", dir.filePath("home"), dir.filePath("xdg")});

        // Sending reads that very file. The host stays on loopback whatever is
        // read; the file's port text shows which file was read.
        QFile ini(dir.filePath(expected));
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The text is not a number on purpose: the error message quotes it, and that quote proves
        // this file was the one read. A valid port would leave no such trace.
        ini.write("[Samsung_TV]\r\nRemotePort=from-this-file\r\n");
        ini.close();
        // The file was written by the test's user, who may not be the one the sender runs as, so
        // others need the right to read it.
        QFile::setPermissions(dir.filePath(expected),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                  QFileDevice::ReadOther | QFileDevice::ReadGroup);
        // The host is given but the port is not. The sender therefore has to take the port from
        // the settings file, and no connection can leave the machine.
        const QStringList send =
            runAs + QStringList{bin + "/rimbota-send", "--host", "127.0.0.1", "KEY_MUTE"};
        p.start(send.first(), send.mid(1));
        QVERIFY(p.waitForFinished(10000));
        QVERIFY(QString::fromUtf8(p.readAllStandardError())
                    .contains("'from-this-file' is not a valid integer value"));
        QCOMPARE(p.exitCode(), kUsage);
        // Makes the folder writable again. Without this an ordinary user could not delete the
        // files in it, and the temporary folder would be left behind.
        QFile::setPermissions(bin, exec | QFileDevice::WriteOwner);
    }

    // A settings file that cannot be read: no hang, and the reason on
    // standard error. The host stays on loopback; the port is one nothing
    // listens on.
    void unreadableSettingsAreExplained_data() {
        // The kinds fail in different ways. Opening a pipe nobody writes to normally blocks, which
        // would show as a hang, while a folder can be opened but not read as a file.
        QTest::addColumn<QString>("kind");
        QTest::newRow("pipe") << "fifo";
        QTest::newRow("folder") << "folder";
    }
    void unreadableSettingsAreExplained() {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString ini = dir.filePath("Rimbota.ini");
        if (kind == "fifo")
            QCOMPARE(::mkfifo(ini.toLocal8Bit().constData(), 0600), 0);
        else
            QVERIFY(QDir(dir.path()).mkdir("Rimbota.ini"));
        // The key is given twice so that a message printed per command would show up twice. The
        // count further down expects it once for the whole run.
        const Run r = Send({"--settings", ini, "--host", "127.0.0.1", "KEY_MUTE", "KEY_MUTE"});
        // The run falls back to the fixed port 55000, which some program on the test machine might
        // be using. Delivered and not delivered are therefore both accepted, but not a usage
        // error.
        QVERIFY2(r.exitCode == 0 || r.exitCode == 1, qPrintable(r.err));
        // Said once, before the first command's outcome.
        QVERIFY2(r.err.startsWith("rimbota-send: cannot read " + ini + ": "), qPrintable(r.err));
        QVERIFY2(r.err.contains("; using port 55000\n"), qPrintable(r.err));
        QCOMPARE(r.err.count("cannot read"), 1);
        // With both values given, the file's are not needed and nothing is said.
        const Run quiet = Send({"--settings", ini, "--host", "127.0.0.1", "--port",
                                QString::number(rimbota::test::UnusedLoopbackPort()), "KEY_MUTE"});
        // The unreadable file is still named on the command line. The complaint is missing because
        // host and port are both given, not because the file was left out.
        QVERIFY2(!quiet.err.contains("cannot read"), qPrintable(quiet.err));
        QCOMPARE(quiet.out, "Error Connect\nError KEY_MUTE\n");
    }

    void simulatorReportsMalformedInputAndAnswers() {
        TvSim tv({"--answer", "cafe"});
        // The length is passed along so that the bytes are taken as binary data: two control bytes
        // and the four letters of "junk" make six.
        const QByteArray answer = Exchange(tv.Port().toUShort(), QByteArray("\x01\x02junk", 6));
        const QList<QJsonObject> got = tv.Lines(1);
        QCOMPARE(got.size(), 1);
        QVERIFY(!got[0]["error"].toString().isEmpty());
        // Malformed input is reported in hex, byte for byte: 01 02 for the control bytes, then 6a
        // 75 6e 6b for "junk". The error text above may be reworded, as it must only not be empty.
        QCOMPARE(got[0]["bytes"].toString(), "01026a756e6b");
        // The value of --answer is hex and goes back as raw bytes, so "cafe" arrives as the two
        // bytes 0xCA 0xFE. It is sent even though the message was malformed.
        QCOMPARE(answer, QByteArray("\xca\xfe"));
    }

    // A peer that sends one byte and then nothing holds up nobody: the
    // others are all reported before it is cut off at its deadline.
    void simulatorServesOthersWhileOnePeerStalls() {
        TvSim tv;
        const quint16 port = tv.Port().toUShort();
        const int slow = ConnectTo(port);
        QVERIFY(slow >= 0);
        // One byte is less than a whole message, and the sending side stays open. The simulator
        // can neither parse it nor take it as ended, so only its deadline finishes this
        // connection.
        QCOMPARE(::send(slow, "\x00", 1, 0), ssize_t(1));
        // Exchange returns when the simulator has closed, so the 20 messages go one after another
        // and their lines come in the same order. KEY_0 to KEY_19 make any gap or swap visible.
        for (int i = 0; i < 20; ++i)
            Exchange(port, KeyMessage("KEY_" + std::to_string(i)));
        // The stalled one's line comes when its 5 s are up: as long after
        // the others as they took less.
        const QList<QJsonObject> got = tv.Lines(21, 10000);
        ::close(slow);
        QCOMPARE(got.size(), 21);
        for (int i = 0; i < 20; ++i)
            QCOMPARE(got[i]["key"].toString(), QString("KEY_%1").arg(i));
        QCOMPARE(got[20]["error"].toString(), "connection did not end");
        // The byte that did arrive is kept in the report, so a cut-off connection still shows what
        // it had sent.
        QCOMPARE(got[20]["bytes"].toString(), "00");
    }

    // A thousand clients connect at once; every message is reported.
    void simulatorTakesABurst() {
        constexpr int kClients = 1000;
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        // Each client needs a descriptor, and 64 more are kept for everything else, so 1,064 are
        // needed. A usual soft limit of 1,024 would fall short and is raised here, as far as the
        // hard limit allows. This comes before the simulator is started because a child process
        // inherits the limit.
        if (limit.rlim_cur < kClients + 64) {
            limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, kClients + 64);
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
        if (limit.rlim_cur < kClients + 64)
            QSKIP("too few file descriptors for a thousand clients");
        TvSim tv({"--count", QString::number(kClients)});
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(tv.Port().toUShort());
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        std::vector<int> fds;
        for (int i = 0; i < kClients; ++i) { // every connect first, none waiting for another
            // Non-blocking, so connect returns at once with the connection still being set up.
            // Blocking sockets would each wait for their turn and there would be no burst.
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
            fds.push_back(fd);
        }
        const QByteArray message = KeyMessage("KEY_MUTE");
        int sent = 0;
        for (int fd : fds) {
            // The socket becomes writable when its connection is ready. A failed connect wakes
            // poll too, but then send fails and the client is not counted. MSG_NOSIGNAL turns a
            // write to a closed connection into an error, where SIGPIPE would end the whole test
            // program.
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 10000) == 1 &&
                ::send(fd, message.constData(), std::size_t(message.size()), MSG_NOSIGNAL) ==
                    message.size())
                ++sent;
            ::close(fd);
        }
        QCOMPARE(sent, kClients);
        QVERIFY(tv.Process().waitForFinished(30000)); // --count: it ends after the last
        // The simulator has ended, so its remaining output is complete and can be read in one go.
        // A matching line adds 1 and anything else adds 0, including the empty piece after the
        // last line end, which parses to an empty object.
        int keys = 0;
        for (const QByteArray& line : tv.Process().readAllStandardOutput().split('\n'))
            keys += QJsonDocument::fromJson(line).object()["key"].toString() == "KEY_MUTE";
        QCOMPARE(keys, kClients);
    }

    // Peers that send their message, end their side and wait for the TV to
    // close (as the remote does, reading its answer), many at once: each
    // gets its answer and its close, and every message is reported.
    void simulatorAnswersPeersThatWaitForItsClose_data() {
        QTest::addColumn<int>("peers");
        for (int peers : {1, 8, 64})
            QTest::addRow("%d at once", peers) << peers;
    }
    void simulatorAnswersPeersThatWaitForItsClose() {
        QFETCH(int, peers);
        TvSim tv;
        const quint16 port = tv.Port().toUShort();
        const QByteArray message = KeyMessage("KEY_MUTE");
        std::vector<int> fds;
        // All peers connect, send and end their side before the first answer is read. That keeps
        // up to 64 connections waiting at the same time, which reading inside this loop would
        // prevent.
        for (int i = 0; i < peers; ++i) {
            const int fd = ConnectTo(port);
            QVERIFY(fd >= 0);
            QCOMPARE(::send(fd, message.constData(), std::size_t(message.size()), 0),
                     ssize_t(message.size()));
            ::shutdown(fd, SHUT_WR);
            fds.push_back(fd);
        }
        // Built by the same function for the test as for the sender's side of the protocol, and
        // compared in hex, so that a difference in binary data is readable in the test's output.
        const QByteArray allowed =
            QByteArray::fromStdString(rimbota::BuildTvAnswer(rimbota::tv_payload::kAllowed));
        for (int fd : fds) {
            QByteArray answer;
            char buf[256];
            // Each turn waits up to 5 s for more data. Even if the simulator never closed a
            // connection, this loop would end.
            for (pollfd p{fd, POLLIN, 0}; ::poll(&p, 1, 5000) == 1;) {
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                answer.append(buf, int(n));
            }
            ::close(fd);
            QCOMPARE(answer.toHex(), allowed.toHex());
        }
        const QList<QJsonObject> got = tv.Lines(peers);
        QCOMPARE(got.size(), peers);
        for (const QJsonObject& line : got)
            QCOMPARE(line["key"].toString(), "KEY_MUTE");
    }

    // A TV asking about a remote keeps its four newest connections open; an
    // older one is closed without an answer. Allow answers the four.
    void simulatorKeepsFourAskingConnectionsPerRemote() {
        TvSim tv({"--approve", "ask"});
        const quint16 port = tv.Port().toUShort();
        const QByteArray message = KeyMessage("KEY_MUTE");
        const QByteArray waiting =
            QByteArray::fromStdString(rimbota::BuildTvAnswer(rimbota::tv_payload::kWaiting));
        const QByteArray allowed =
            QByteArray::fromStdString(rimbota::BuildTvAnswer(rimbota::tv_payload::kAllowed));
        // What arrives on fd within ms, and whether the TV closed it.
        auto read = [&waiting](int fd, int ms, bool& closed) {
            QByteArray got;
            char buf[256];
            closed = false;
            // Reads until the peer closes, ms pass without data, or the question has arrived. Only
            // the first of these sets closed, so an empty result with closed false means the peer
            // was merely silent.
            for (pollfd p{fd, POLLIN, 0}; ::poll(&p, 1, ms) == 1;) {
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0) {
                    closed = true;
                    break;
                }
                got.append(buf, int(n));
                // A connection that was asked the question stays open with nothing more to read.
                // Without this early end each of the six first reads would sit out its full 5 s.
                if (got.endsWith(waiting))
                    break; // the question stays open
            }
            return got;
        };
        std::vector<int> fds;
        bool closed = false;
        // Each connection waits for its question before the next one is made, which settles their
        // ages: fds[0] is the oldest and fds[5] the newest. The checks below depend on this order.
        for (int i = 0; i < 6; ++i) {
            const int fd = ConnectTo(port);
            QVERIFY(fd >= 0);
            ::send(fd, message.constData(), std::size_t(message.size()), 0);
            ::shutdown(fd, SHUT_WR);
            QCOMPARE(read(fd, 5000, closed).toHex(), waiting.toHex());
            QVERIFY(!closed);
            fds.push_back(fd);
        }
        // With six connections and four kept, numbers 0 and 1 have to go. Both must be closed with
        // nothing further sent, not even a refusal.
        for (int i = 0; i < 2; ++i) { // the two oldest
            QCOMPARE(read(fds[std::size_t(i)], 5000, closed), QByteArray());
            QVERIFY2(closed, qPrintable(QString::number(i)));
        }
        QCOMPARE(::kill(pid_t(tv.Process().processId()), SIGUSR1), 0); // Allow, on the TV
        // The remaining four, numbers 2 to 5, get the answer on the connection that has been
        // waiting, followed by the close.
        for (std::size_t i = 2; i < fds.size(); ++i) {
            QCOMPARE(read(fds[i], 5000, closed).toHex(), allowed.toHex());
            QVERIFY(closed);
        }
        for (int fd : fds)
            ::close(fd);
    }

    // Texts whose bytes differ never print the same: bytes that are not
    // UTF-8 show as U+FFFD, with the exact bytes beside them.
    void simulatorOutputKeepsBytesApart_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("hex"); // empty: no _hex field
        // The single byte e9 is é in Latin-1 but not valid UTF-8. It is shown as U+FFFD, and the
        // hex field tells which byte it was.
        QTest::newRow("latin-1 e acute") << QByteArray("\xe9") << QString(QChar(0xFFFD)) << "e9";
        QTest::newRow("utf-8 e acute") << QByteArray("\xc3\xa9") << QString(QChar(0xE9)) << "";
        // These three bytes are the valid UTF-8 form of U+FFFD. The shown text is the same as for
        // the lone e9 above, and only the missing hex field keeps the two apart.
        QTest::newRow("replacement character itself")
            << QByteArray("\xef\xbf\xbd") << QString(QChar(0xFFFD)) << "";
        // The literal is split in two because a hex escape takes every hex digit after it: written
        // in one piece, \xffb would be a single, too large character. The three bytes are 61 ff
        // 62, and the hex covers the valid letters too.
        QTest::newRow("mixed") << QByteArray("a\xff"
                                             "b")
                               << QString("a") + QChar(0xFFFD) + "b"
                               << "61ff62";
        // What a JSON string must escape comes back as it was.
        QTest::newRow("quote, backslash, controls, DEL")
            << QByteArray("say \"hi\"\\ \t\r\n\x01\x1f\x7f end")
            << QString::fromLatin1("say \"hi\"\\ \t\r\n\x01\x1f\x7f end") << "";
    }
    void simulatorOutputKeepsBytesApart() {
        QFETCH(QByteArray, text);
        QFETCH(QString, shown);
        QFETCH(QString, hex);
        TvSim tv;
        const QByteArray message = QByteArray::fromStdString(
            rimbota::BuildTextMessage(text.toStdString(), rimbota::TIdentity{}) + "\r\n");
        Exchange(tv.Port().toUShort(), message);
        const QList<QJsonObject> got = tv.Lines(1);
        QCOMPARE(got.size(), 1);
        QCOMPARE(got[0]["text"].toString(), shown);
        // Presence is checked separately because a missing field also reads as an empty string.
        // The comparison after it could not tell a missing field from an empty one.
        QCOMPARE(got[0].contains("text_hex"), !hex.isEmpty());
        QCOMPARE(got[0]["text_hex"].toString(), hex);
    }

    void simulatorOptions_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("err");
        QTest::newRow("unknown option") << QStringList{"--bogus"} << 2
                                        << "rimbota-tvsim: unrecognized option '--bogus'\n"
                                           "Try 'rimbota-tvsim --help'.\n";
        QTest::newRow("missing value") << QStringList{"--port"} << 2
                                       << "rimbota-tvsim: option '--port' requires an argument\n"
                                          "Try 'rimbota-tvsim --help'.\n";
        // The simulator accepts 0 to 65535, so 70000 is refused but 0 is not. The sender's range,
        // tested further down, starts at 1.
        QTest::newRow("port out of range")
            << QStringList{"--port=70000"} << 2
            << "rimbota-tvsim: '70000' is not a port number (0 to 65535)\n"
               "Try 'rimbota-tvsim --help'.\n";
        QTest::newRow("value on a flag") << QStringList{"--version=1"} << 2
                                         << "rimbota-tvsim: option '--version' doesn't allow an "
                                            "argument\nTry 'rimbota-tvsim --help'.\n";
        QTest::newRow("stray operand") << QStringList{"extra"} << 2
                                       << "rimbota-tvsim: unexpected argument 'extra'\n"
                                          "Try 'rimbota-tvsim --help'.\n";
        // Standard error must be empty here. The version text goes to standard output, which this
        // test does not look at, so a new version needs no change.
        QTest::newRow("version") << QStringList{"--version"} << 0 << "";
    }
    void simulatorOptions() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, err);
        QProcess p;
        p.start(RIMBOTA_TVSIM, args);
        QVERIFY(p.waitForFinished(5000));
        // The whole of standard error is compared, unlike in the sender's tests, so any additional
        // line fails the row.
        QCOMPARE(QString::fromUtf8(p.readAllStandardError()), err);
        QCOMPARE(p.exitCode(), exitCode);
    }

    // The option grammar users know from getopt_long, and what is a usage error.
    void sendOptionGrammar_data() {
        // PORT in a row stands for the simulator's port. The rows are built before any simulator
        // runs, so the test fills it in later.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err"); // a part of standard error
        QTest::newRow("--opt=value")
            << QStringList{"--port=PORT", "KEY_MUTE"} << 0 << "Ok KEY_MUTE\n"
            << "";
        // One argument holds two options: q takes no value, and p takes the next argument as its
        // value. With -q a delivered key prints no "Ok" line, so out is empty although the exit
        // code is 0.
        QTest::newRow("short options, bundled") << QStringList{"-qp", "PORT", "KEY_MUTE"} << 0 << ""
                                                << "";
        QTest::newRow("-- ends the options")
            << QStringList{"-p", "PORT", "--", "KEY_MUTE"} << 0 << "Ok KEY_MUTE\n"
            << "";
        // Held keys are for TVs of 2016 and later, keys alone, a minute at most.
        QTest::newRow("--hold on a TV up to 2015")
            << QStringList{"--port", "PORT", "--hold", "1", "KEY_VOLUP"} << 2 << ""
            << "a TV up to 2015 (the legacy protocol) has no held keys";
        QTest::newRow("--hold past a minute")
            << QStringList{"--port", "PORT", "--hold", "61", "KEY_VOLUP"} << 2 << ""
            << "'61' is not a time to hold a key";
        QTest::newRow("--hold with a text")
            << QStringList{"--port", "PORT", "--hold", "1", "--text", "x"} << 2 << ""
            << "--hold holds keys: give key names";
        QTest::newRow("port 70000") << QStringList{"--port", "70000", "KEY_MUTE"} << 2 << ""
                                    << "rimbota-send: '70000' is not a port number (1 to 65535)\n"
                                       "Try 'rimbota-send --help'.\n";
        QTest::newRow("port 0") << QStringList{"--port=0", "KEY_MUTE"} << 2 << ""
                                << "'0' is not a port number (1 to 65535)";
        QTest::newRow("bad delay") << QStringList{"--delay", "soon", "KEY_MUTE"} << 2 << ""
                                   << "'soon' is not a delay in milliseconds";
        QTest::newRow("bad repeat") << QStringList{"--repeat", "0", "KEY_MUTE"} << 2 << ""
                                    << "'0' is not a repeat count";
        QTest::newRow("value on a flag") << QStringList{"--quiet=yes", "KEY_MUTE"} << 2 << ""
                                         << "option '--quiet' doesn't allow an argument";
        QTest::newRow("unknown short option") << QStringList{"-Z"} << 2 << ""
                                              << "rimbota-send: invalid option -- 'Z'";
        QTest::newRow("typo is sent, with a warning")
            << QStringList{"--port", "PORT", "KEY_VOLUMEUP_TYPO"} << 0 << "Ok KEY_VOLUMEUP_TYPO\n"
            << "rimbota-send: warning: 'KEY_VOLUMEUP_TYPO' is not a known key name; sending it "
               "anyway (--strict refuses it)\n";
        // The valid KEY_MUTE comes first and still must not be sent. All names are checked before
        // the first connection, which the end of the test confirms.
        QTest::newRow("--strict refuses it")
            << QStringList{"--strict", "--port", "PORT", "KEY_MUTE", "KEY_VOLUMEUP_TYPO"} << 2 << ""
            << "'KEY_VOLUMEUP_TYPO' is not a known key name (see --list-keys)";
        // A name near a known one says which was likely meant.
        QTest::newRow("--strict, a typo of a known name")
            << QStringList{"--strict", "--port", "PORT", "KEY_MUTTE"} << 2 << ""
            << "rimbota-send: 'KEY_MUTTE' is not a known key name (did you mean KEY_MUTE?) (see "
               "--list-keys)\nTry 'rimbota-send --help'.\n";
        QTest::newRow("a typo in lower case is sent, with a hint")
            << QStringList{"--port", "PORT", "key_volup"} << 0 << "Ok key_volup\n"
            << "rimbota-send: warning: 'key_volup' is not a known key name (did you mean "
               "KEY_VOLUP?); sending it anyway (--strict refuses it)\n";
        QTest::newRow("--port that is no number or service")
            << QStringList{"--port", "abc", "KEY_MUTE"} << 2 << ""
            << "rimbota-send: 'abc' is not a valid integer value\nTry 'rimbota-send --help'.\n";
        // A wait of nothing would never read the answer.
        QTest::newRow("--answer=0")
            << QStringList{"--answer=0", "--port", "PORT", "KEY_MUTE"} << 2 << ""
            << "'0' is not a time in milliseconds (1 to 600000)";
        QTest::newRow("bad time-out") << QStringList{"--pair", "--timeout", "soon"} << 2 << ""
                                      << "'soon' is not a time-out (seconds";
        // Seconds now, as for --pair: the old milliseconds want their "ms".
        QTest::newRow("--discover, milliseconds without ms")
            << QStringList{"--discover", "--timeout", "2000"} << 2 << ""
            << "--discover searches for 1 ms to 60 s, not 2000 s";
        // --quiet removes the result lines from standard output but not the reason from standard
        // error, and the exit code still tells of the failure.
        QTest::newRow("--quiet") << QStringList{"--quiet", "--port", "1", "KEY_MUTE"} << 1 << ""
                                 << "rimbota-send: 127.0.0.1:1: connection refused\n";
    }
    void sendOptionGrammar() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        TvSim tv;
        // The replacement works inside longer arguments too, so "--port=PORT" becomes "--port="
        // and the number. It is case-sensitive and leaves "--port" alone, but a key name
        // containing PORT in capitals would be changed as well.
        args.replaceInStrings("PORT", tv.Port());
        QTemporaryDir dir;
        const Run r =
            Send(QStringList{"--settings", dir.filePath("none.ini"), "--host", "127.0.0.1"} + args);
        QCOMPARE(r.out, out);
        QVERIFY2(r.err.contains(err), qPrintable(r.err));
        QCOMPARE(r.exitCode, exitCode);
        if (exitCode == 2) {
            // A usage error sends nothing: the first thing the TV sees is this.
            Send({"--host", "127.0.0.1", "--port", tv.Port(), "KEY_ENTER"});
            // The simulator reports messages in the order they came. Had the refused command sent
            // KEY_MUTE after all, that would be the first line here and not KEY_ENTER.
            const QList<QJsonObject> got = tv.Lines(1);
            QVERIFY(!got.isEmpty());
            QCOMPARE(got[0]["key"].toString(), "KEY_ENTER");
        }
    }

    // Commands from a stream are sent as each line arrives: a producer that
    // writes one line and waits sees that line reach the TV first.
    void commandsFromStandardInput() {
        TvSim tv;
        QProcess p;
        // The lone "-" makes the sender read its commands from standard input. QProcess keeps that
        // channel open until closeWriteChannel, so the sender cannot be waiting for the end of the
        // input when the first key arrives.
        p.start(RIMBOTA_SEND, {"--host", "127.0.0.1", "--port", tv.Port(), "-"});
        QVERIFY(p.waitForStarted());
        p.write("KEY_MUTE\n");
        QVERIFY(p.waitForBytesWritten(5000));
        QList<QJsonObject> got = tv.Lines(1);
        QCOMPARE(got.size(), 1); // sent while standard input is still open
        QCOMPARE(got[0]["key"].toString(), "KEY_MUTE");
        // The comment line and the empty line send nothing. After "text:" the rest is taken as it
        // is, with the leading spaces and the #, and only the line end is dropped. On a key line,
        // # starts a comment and spaces separate keys, so three messages result.
        p.write(
            "  # a comment line\ntext:  two words # not a comment\r\nKEY_UP KEY_DOWN # end\n\n");
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(10000));
        got = tv.Lines(3);
        QCOMPARE(got.size(), 3);
        QCOMPARE(got[0]["text"].toString(), "  two words # not a comment");
        QCOMPARE(got[1]["key"].toString(), "KEY_UP");
        QCOMPARE(got[2]["key"].toString(), "KEY_DOWN");
        QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()),
                 "Ok KEY_MUTE\nOk TEXT\nOk KEY_UP\nOk KEY_DOWN\n");
        QCOMPARE(p.exitCode(), kOk);
    }

    void commandsFromAFileWithDelayAndRepeat() {
        TvSim tv;
        QTemporaryDir dir;
        const QString file = dir.filePath("keys");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("KEY_1\nKEY_2\n");
        f.close();
        // Each command is repeated before the next one is read: two keys sent three times give
        // KEY_1 three times, then KEY_2 three times, and not the pair three times over.
        const Run r = Send({"--host", "127.0.0.1", "--port", tv.Port(), "--file", file, "--repeat",
                            "3", "--delay", "5", "--json"});
        QCOMPARE(r.exitCode, kOk);
        QStringList keys;
        for (const QJsonObject& o : tv.Lines(6))
            keys << o["key"].toString();
        QCOMPARE(keys, (QStringList{"KEY_1", "KEY_1", "KEY_1", "KEY_2", "KEY_2", "KEY_2"}));
        // One valid JSON object per command.
        const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 6);
        for (const QString& line : lines) {
            QJsonParseError e{};
            const QJsonObject o = QJsonDocument::fromJson(line.toUtf8(), &e).object();
            QCOMPARE(e.error, QJsonParseError::NoError);
            QVERIFY(o["ok"].toBool());
            QVERIFY(o["key"].toString().startsWith("KEY_"));
        }
        // A command file that does not exist counts as a wrong call, like a wrong option, and not
        // as a failed delivery.
        QCOMPARE(Send({"--file", dir.filePath("missing"), "--host", "127.0.0.1"}).exitCode, kUsage);
    }

    // A stream that cannot be read, or holds a line no command can be, ends
    // the run with exit 2 and a short reason; what came before was sent.
    void streamsThatCannotBeRead_data() {
        QTest::addColumn<QString>("source"); // "folder", "stdin folder", "zeros" or file content
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("--file on a folder") << "folder"
                                            << ""
                                            << "cannot read FOLDER: Is a directory";
        // FOLDER does not appear in this message, because the sender is handed an open standard
        // input and is given no path to name.
        QTest::newRow("- on a folder") << "stdin folder"
                                       << ""
                                       << "cannot read standard input: Is a directory";
        QTest::newRow("endless line") << "zeros"
                                      << ""
                                      << "/dev/zero, line 1: the line is longer than 65536 bytes";
        // The second line has 100,000 characters, over the limit of 65,536. KEY_UP was already
        // sent when it is met, while KEY_DOWN after it gets no line in the expected output: the
        // run ends at the bad line.
        QTest::newRow("long line after a key")
            << "KEY_UP\n" + QString(100000, 'K') + "\nKEY_DOWN\n"
            << "Ok KEY_UP\n"
            << "FILE, line 2: the line is longer than 65536 bytes";
    }
    void streamsThatCannotBeRead() {
        QFETCH(QString, source);
        QFETCH(QString, out);
        QFETCH(QString, err);
        TvSim tv;
        QTemporaryDir dir;
        const QString file = dir.filePath("keys");
        QStringList args{"--host", "127.0.0.1", "--port", tv.Port()};
        if (source == "folder")
            args << "--file" << dir.path();
        else if (source == "zeros")
            args << "--file"
                 << "/dev/zero";
        else if (source != "stdin folder")
            args << "--file" << file;
        // Written for every row to keep the set-up simple, though only the rows whose source is
        // file content pass this file to the sender.
        QVERIFY(rimbota::test::WriteFile(file, source.toUtf8()));
        Run r;
        if (source == "stdin folder") {
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("D", dir.path());
            p.setProcessEnvironment(env);
            // The shell is there to open the folder as standard input. RIMBOTA_SEND arrives as $0
            // and the arguments as $@, and exec puts the sender in the shell's place, so the exit
            // code is its own. The path travels in the variable D, so no character in it needs
            // quoting for the script.
            p.start("sh", QStringList{"-c", "exec \"$0\" \"$@\" - <\"$D\"", RIMBOTA_SEND} + args);
            QVERIFY(p.waitForFinished(20000));
            r = {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                 QString::fromUtf8(p.readAllStandardError())};
        } else {
            r = Send(args);
        }
        // The rows name the folder and the file by placeholders, because the temporary paths are
        // known only now.
        err.replace("FOLDER", dir.path()).replace("FILE", file);
        QCOMPARE(r.out, out);
        QVERIFY2(r.err.contains(err), qPrintable(r.err));
        QVERIFY2(r.err.size() < 300, qPrintable(r.err.left(300))); // the line is not repeated
        QCOMPARE(r.exitCode, kUsage);
    }

    // Control characters in what is printed as plain text come out escaped:
    // a key name read from a stream cannot pass for two lines or columns.
    void controlCharactersAreShownEscaped() {
        TvSim tv;
        QTemporaryDir dir;
        const QString file = dir.filePath("keys");
        // The length is given because the data contains a zero byte, at which a plain C string
        // would stop. It adds up to 12 bytes for the first line and 7 for the second, line ends
        // included.
        QVERIFY(rimbota::test::WriteFile(file, QByteArray("KEY_B\rKEY_C\nKEY_\x00X\n", 19)));
        const Run r = Send({"--host", "127.0.0.1", "--port", tv.Port(), "--file", file});
        // Two lines for two commands: the carriage return is printed as a backslash and r, the
        // zero byte as \x00. Printed raw, the first could make a terminal write KEY_C over the
        // start of its own line.
        QCOMPARE(r.out, "Ok KEY_B\\rKEY_C\nOk KEY_\\x00X\n");
        QVERIFY2(r.err.contains("warning: 'KEY_\\x00X' is not a known key name"),
                 qPrintable(r.err));
        // The TV gets the bytes as they were.
        const QList<QJsonObject> got = tv.Lines(2);
        QCOMPARE(got.value(0)["key"].toString(), "KEY_B\rKEY_C");
    }

    void jsonReportsTheReason() {
        const QString closed = QString::number(rimbota::test::UnusedLoopbackPort());
        const Run r = Send({"--host", "127.0.0.1", "--port", closed, "--json", "KEY_MUTE"});
        QCOMPARE(r.exitCode, kNotDelivered);
        const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
        QCOMPARE(o["key"].toString(), "KEY_MUTE");
        // The default of true stands in for a missing field. A result without "ok" therefore fails
        // the comparison and does not pass as false.
        QCOMPARE(o["ok"].toBool(true), false);
        QCOMPARE(o["error"].toString(), "127.0.0.1:" + closed + ": connection refused");
    }

    // Several TVs in one settings file, by name; the remote's own section
    // stays as it is.
    void namedTvs() {
        TvSim tv;
        QTemporaryDir dir;
        // The default TV gets port 1, which differs from the simulator's port. A key that reaches
        // the simulator below can only have used the entry saved as "den".
        const QString ini = WriteSettings(dir, "127.0.0.1", "1");
        QCOMPARE(Send({"--settings", ini, "--save-tv", "den", "--host", "127.0.0.1", "--port",
                       tv.Port()})
                     .exitCode,
                 0);
        // Saved without a port on purpose: the listing below then has to show 55000, the port used
        // for a TV of the legacy kind.
        QCOMPARE(Send({"--settings", ini, "--save-tv", "kitchen", "--host", "127.0.0.2"}).exitCode,
                 0);
        const Run list = Send({"--settings", ini, "--list-tvs"});
        // The remote's own TV first, by its section; each with its kind.
        QCOMPARE(list.out, "[Samsung_TV]\t127.0.0.1\t1\tlegacy\nden\t127.0.0.1\t" + tv.Port() +
                               "\tlegacy\nkitchen\t127.0.0.2\t55000\tlegacy\n");
        const Run sent = Send({"--settings", ini, "--tv", "DEN", "KEY_MUTE"}); // any letter case
        QCOMPARE(sent.out, "Ok KEY_MUTE\n");
        QCOMPARE(tv.Lines(1).value(0)["key"].toString(), "KEY_MUTE");
        const Run none = Send({"--settings", ini, "--tv", "attic", "KEY_MUTE"});
        QCOMPARE(none.exitCode, kUsage);
        QVERIFY(none.err.contains("no TV named 'attic'"));
        // A closing bracket would end the section header too early when the file is read again, so
        // such a name is refused before anything is written.
        QCOMPARE(Send({"--settings", ini, "--save-tv", "a]b", "--host", "x"}).exitCode, kUsage);
        // A control character would break the listing's columns.
        const Run tab = Send({"--settings", ini, "--save-tv", "a\tb", "--host", "x"});
        QCOMPARE(tab.exitCode, kUsage);
        QVERIFY2(tab.err.contains("'a\\tb' cannot name a TV"), qPrintable(tab.err));
        // Names match in any letter case: saving one says whom it replaced.
        const Run again = Send({"--settings", ini, "--save-tv", "Kitchen", "--host", "127.0.0.4"});
        QCOMPARE(again.exitCode, kOk);
        QCOMPARE(again.err, "rimbota-send: replaced the TV named 'kitchen'\nrimbota-send: saved "
                            "127.0.0.4 as 'Kitchen' in " +
                                ini + "\n");
        QCOMPARE(Send({"--settings", ini, "--save-tv", "attic", "--host", "1"}).err,
                 "rimbota-send: saved 1 as 'attic' in " + ini + "\n");
        // One edited by hand is listed with its control characters escaped.
        QFile edit(ini);
        QVERIFY(edit.open(QIODevice::Append));
        // Written straight into the file because --save-tv refuses such names. Reading has to cope
        // with them all the same.
        edit.write("[Samsung_TV odd\x01one]\r\nRemoteHost=a\tb\r\n");
        edit.close();
        edit.open(QIODevice::Append);
        // Has no port either, but its protocol is wss, so the listing shows 8002 where the legacy
        // entries show 55000.
        edit.write("[Samsung_TV Porch]\r\nRemoteHost=127.0.0.5\r\nProtocol=wss\r\n");
        edit.close();
        // Replacing changed the address of the second TV but not its place, nor its name: it is
        // still listed as "kitchen" although it was saved again as "Kitchen".
        QCOMPARE(Send({"--settings", ini, "--list-tvs"}).out,
                 "[Samsung_TV]\t127.0.0.1\t1\tlegacy\nden\t127.0.0.1\t" + tv.Port() +
                     "\tlegacy\nkitchen\t127.0.0.4\t55000\tlegacy\nattic\t1\t55000\tlegacy\n"
                     "odd\\x01one\ta\\tb\t55000\tlegacy\nPorch\t127.0.0.5\t8002\twss\n");
        // With --json there is one object per TV and line. The first line is cut out before
        // parsing, since several objects one after another are not a valid JSON document.
        const QJsonObject first =
            QJsonDocument::fromJson(
                Send({"--settings", ini, "--list-tvs", "--json"}).out.section('\n', 0, 0).toUtf8())
                .object();
        QCOMPARE(first["default"].toBool(), true);
        QCOMPARE(first["protocol"].toString(), "legacy");
        // Forgetting what is neither a TV nor an address anything is kept for.
        const Run unknown = Send({"--settings", ini, "--forget", "Attick"});
        QCOMPARE(unknown.exitCode, kNotDelivered);
        QVERIFY2(unknown.err.contains("no TV named 'Attick'"), qPrintable(unknown.err));
        QCOMPARE(Send({"--settings", ini, "--forget", "attic"}).exitCode,
                 kOk); // a TV: nothing kept
        // After all the saving and forgetting, the first section must still be the same bytes,
        // line ends included, at the start of the file.
        QVERIFY(QString::fromUtf8(rimbota::test::ReadFile(ini))
                    .startsWith("[Samsung_TV]\r\nRemoteHost=127.0.0.1\r\nRemotePort=1\r\n"));
    }

    // What the TV says, through rimbota-send --answer, against a simulator
    // that decides like a TV.
    // Without --tv or --host, the TV chosen in the remote's TV menu
    // ([Rimbota] Tv=), as the remote sends to it; --host and --tv still win,
    // and a choice whose TV is gone falls back to [Samsung_TV].
    void theTvChosenInTheRemote_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("reached"); // "default" or "den"
        QTest::newRow("the chosen TV") << "Den" << QStringList{} << "den";
        QTest::newRow("in another letter case") << "den" << QStringList{} << "den";
        // "Spare" is set up with the same port as the default TV, so reaching the default server
        // here shows that --tv beat the chosen "Den".
        QTest::newRow("--tv wins") << "Den" << QStringList{"--tv", "Spare"} << "default";
        QTest::newRow("--host wins") << "Den" << QStringList{"--host", "127.0.0.1"} << "default";
        QTest::newRow("none chosen") << "" << QStringList{} << "default";
        QTest::newRow("the chosen TV is gone") << "Attic" << QStringList{} << "default";
    }
    void theTvChosenInTheRemote() {
        QFETCH(QString, chosen);
        QFETCH(QStringList, args);
        QFETCH(QString, reached);
        rimbota::test::LoopbackServer main;
        rimbota::test::LoopbackServer den;
        QTemporaryDir dir;
        const QString ini = dir.filePath("Rimbota.ini");
        const QString mainPort = QString::fromStdString(main.PortText());
        // %1 appears twice, which gives the default TV and "Spare" the same port. The two servers
        // differ only by port, so the connection itself tells which entry was used.
        rimbota::test::WriteFile(
            ini, QString("[Samsung_TV]\r\nRemoteHost=127.0.0.1\r\nRemotePort=%1\r\n"
                         "[Samsung_TV Den]\r\nRemoteHost=127.0.0.1\r\nRemotePort=%2\r\n"
                         "[Samsung_TV Spare]\r\nRemoteHost=127.0.0.1\r\nRemotePort=%1\r\n"
                         "[Rimbota]\r\nTv=%3\r\n")
                     .arg(mainPort, QString::fromStdString(den.PortText()), chosen)
                     .toUtf8());
        QStringList all{"--settings", ini,   "--pc-address", "127.0.0.2",
                        "--pc-id",    "den", "--name",       "Den"};
        all << args;
        // The port is unknown when the rows are made, so it is added here. A row that names its
        // own host must not depend on a port from the settings file.
        if (args.contains("--host"))
            all << "--port" << mainPort;
        const Run r = Send(all + QStringList{"KEY_MUTE"});
        QCOMPARE(r.out, "Ok KEY_MUTE\n");
        rimbota::test::LoopbackServer& expected = reached == "den" ? den : main;
        rimbota::test::LoopbackServer& other = reached == "den" ? main : den;
        QCOMPARE(expected.WaitForConnections(1).size(), std::size_t(1));
        // The key is already reported as sent at this point. A short wait is enough to show that
        // the other server got no connection besides.
        QCOMPARE(other.WaitForConnections(1, 200).size(), std::size_t(0));
    }

    void answers_data() {
        QTest::addColumn<QString>("approve");
        QTest::addColumn<QString>("out");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("simAnswer");
        QTest::addColumn<bool>("ignored");
        QTest::newRow("auto") << "auto"
                              << "Ok KEY_MUTE (allowed)\n"
                              << 0 << "allowed" << false;
        // The result still says "Ok" because the message was delivered. That the TV refused it
        // shows in the brackets and in exit code 3.
        QTest::newRow("deny") << "deny"
                              << "Ok KEY_MUTE (denied)\n"
                              << 3 << "denied" << true;
        // While the TV is still asking, the run counts as a success, yet the simulator marks the
        // key as ignored: it was received but not carried out.
        QTest::newRow("ask") << "ask"
                             << "Ok KEY_MUTE (waiting)\n"
                             << 0 << "waiting" << true;
    }
    void answers() {
        QFETCH(QString, approve);
        QFETCH(QString, out);
        QFETCH(int, exitCode);
        QFETCH(QString, simAnswer);
        QFETCH(bool, ignored);
        TvSim tv({"--approve", approve});
        // Waits up to 300 ms for what the TV says. The value is attached with "=", since a
        // separate argument after --answer is taken as a key name.
        const Run r = Send({"--host", "127.0.0.1", "--port", tv.Port(), "--pc-id", "den",
                            "--answer=300", "KEY_MUTE"});
        QCOMPARE(r.out, out);
        QCOMPARE(r.exitCode, exitCode);
        const QList<QJsonObject> got = tv.Lines(1);
        QCOMPARE(got.size(), 1);
        QCOMPARE(got[0]["key"].toString(), "KEY_MUTE");
        QCOMPARE(got[0]["answer"].toString(), simAnswer);
        QCOMPARE(got[0].contains("ignored"), ignored);
        // The same in JSON.
        const Run j = Send({"--host", "127.0.0.1", "--port", tv.Port(), "--pc-id", "den",
                            "--answer=300", "--json", "KEY_MUTE"});
        const QJsonObject o = QJsonDocument::fromJson(j.out.toUtf8()).object();
        QCOMPARE(o["key"].toString(), "KEY_MUTE");
        // "ok" stands for delivery alone and is true even in the row where the TV denies. A script
        // has to look at "answer" to see whether the key was accepted.
        QCOMPARE(o["ok"].toBool(), true);
        QCOMPARE(o["answer"].toString(), simAnswer);
    }

    void pairing_data() {
        QTest::addColumn<QStringList>("sim");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("pressAllow"); // SIGUSR1 once the TV asks
        QTest::addColumn<QString>("out");
        QTest::addColumn<int>("exitCode");
        const QString waiting = "waiting: allow \"Den remote\" on the TV\n";
        QTest::newRow("allowed after a while")
            << QStringList{"--approve", "ask", "--approve-after", "1"} << QStringList{} << false
            << waiting + "allowed\n"
            << 0;
        QTest::newRow("the user presses Allow")
            << QStringList{"--approve", "ask"} << QStringList{} << true << waiting + "allowed\n"
            << 0;
        QTest::newRow("denied") << QStringList{"--approve", "deny"} << QStringList{} << false
                                << "denied\n"
                                << 3;
        QTest::newRow("nobody decides")
            << QStringList{"--approve", "ask"} << QStringList{"--timeout", "1"} << false
            << waiting + "no decision\n"
            << 4;
        // Without --approve the simulator allows at once, so no "waiting" line is printed.
        QTest::newRow("already allowed") << QStringList{} << QStringList{} << false << "allowed\n"
                                         << 0;
        QTest::newRow("JSON lines") << QStringList{"--approve", "ask", "--approve-after", "1"}
                                    << QStringList{"--json"} << false
                                    << "{\"pair\":\"waiting\",\"name\":\"Den "
                                       "remote\"}\n{\"pair\":\"allowed\",\"ok\":true}\n"
                                    << 0;
        // The time-out takes a unit, and the error repeats the limit in that unit. The row above
        // it passes a plain 1, which means seconds.
        QTest::newRow("nobody decides, in JSON")
            << QStringList{"--approve", "ask"} << QStringList{"--timeout", "500ms", "--json"}
            << false
            << "{\"pair\":\"waiting\",\"name\":\"Den remote\"}\n{\"pair\":\"no "
               "decision\",\"ok\":false,\"error\":\"the TV decided nothing within 500 ms\"}\n"
            << 4;
    }
    void pairing() {
        QFETCH(QStringList, sim);
        QFETCH(QStringList, args);
        QFETCH(bool, pressAllow);
        QFETCH(QString, out);
        QFETCH(int, exitCode);
        TvSim tv(sim);
        QProcess p;
        p.start(RIMBOTA_SEND, QStringList{"--host", "127.0.0.1", "--port", tv.Port(), "--name",
                                          "Den remote", "--pc-id", "den", "--pair"} +
                                  args);
        if (pressAllow) {
            // The first output is the "waiting" line, printed once the TV has asked. A signal sent
            // before that would come when there is no question to allow.
            QVERIFY(p.waitForReadyRead(5000));
            ::kill(pid_t(tv.Process().processId()), SIGUSR1);
        }
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()), out);
        QCOMPARE(p.exitCode(), exitCode);
        // The simulator prints a second line only when a question was later answered with Allow.
        // "Nobody decides" also asks but ends with 4, so it expects just the request, as do the
        // rows allowed or denied at once.
        const bool asked = sim.contains("ask") && exitCode == 0;
        const QList<QJsonObject> got = tv.Lines(asked ? 2 : 1);
        QCOMPARE(got.size(), asked ? 2 : 1);
        QCOMPARE(got[0]["pairing"].toString(), "requested");
        QCOMPARE(got[0]["id"].toString(), "den");
        if (asked)
            QCOMPARE(got[1]["allowed"].toString(), "den");
        // Only the rows that asked and were allowed get here. The second run is a new process and
        // connection with the same id, so its key is allowed only because the simulator remembers
        // the pairing.
        if (exitCode == 0 && !sim.isEmpty()) {
            // From now on the TV takes this remote's keys.
            const Run r = Send({"--host", "127.0.0.1", "--port", tv.Port(), "--pc-id", "den",
                                "--answer", "KEY_MUTE"});
            QCOMPARE(r.out, "Ok KEY_MUTE (allowed)\n");
        }
    }

    // A TV that says its piece at once, then hangs up: what the pairing
    // makes of it, and why.
    void pairingWithAScriptedTv_data() {
        using B = rimbota::test::LoopbackServer::Behaviour;
        // The behaviour travels as an int, a type Qt Test can hold in a column without
        // registration, and is cast back in the test.
        QTest::addColumn<int>("behaviour");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        const QString noDecision = "no decision\n";
        // Whether a close comes as an end or as a reset depends on whether the
        // message was still unread when the TV closed.
        QTest::newRow("closes") << int(B::CloseAtOnce) << QByteArray() << kNoDecision << noDecision
                                << "the ";
        QTest::newRow("resets") << int(B::Reset) << QByteArray() << kNoDecision << noDecision
                                << "the ";
        // An answer that is no known message is not taken as a decision. It is quoted in hex in
        // the reason: 6a 75 6e 6b is "junk".
        QTest::newRow("says something else, then closes")
            << int(B::Answer) << QByteArray("junk") << kNoDecision << noDecision
            << "the TV closed the connection without deciding (it said: 6a756e6b)";
        // The user allowed before this program read the question (a slow
        // start): the question is told all the same, before the answer.
        const auto frame = [](std::string_view payload) {
            return QByteArray::fromStdString(rimbota::BuildTvAnswer(payload));
        };
        // The two messages are sent back to back, so one read may return both. The reader has to
        // split them and report each, in order.
        QTest::newRow("asks and allows in one read")
            << int(B::Answer)
            << frame(rimbota::tv_payload::kWaiting) + frame(rimbota::tv_payload::kAllowed) << kOk
            << "waiting: allow \"Den remote\" on the TV\nallowed\n"
            << "";
    }
    void pairingWithAScriptedTv() {
        QFETCH(int, behaviour);
        QFETCH(QByteArray, answer);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        rimbota::test::LoopbackServer tv(
            static_cast<rimbota::test::LoopbackServer::Behaviour>(behaviour), answer.toStdString());
        const Run r =
            Send({"--host", "127.0.0.1", "--port", tv.PortText().c_str(), "--name", "Den remote",
                  "--pc-id", "den", "--pc-address", "127.0.0.2", "--pair", "--timeout", "1"});
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.out.endsWith(out), qPrintable(r.out));
        // In this test an empty err is a demand: standard error must be empty. In outcomes and
        // sendOptionGrammar an empty text matches anything.
        if (err.isEmpty())
            QCOMPARE(r.err, QString());
        else
            QVERIFY2(r.err.contains("rimbota-send: " + err), qPrintable(r.err));
    }

    // With no runtime folder (su, cron, ssh), another user who made this
    // user's folder in the temporary folder first does not stop the writes:
    // the writers' lock goes to the user's cache folder.
    void writesGoOnWhereAnotherUserHoldsTheTemporaryFolder() {
        if (::geteuid() != 0)
            QSKIP("another user's folder can be made only as root");
        QTemporaryDir dir;
        QTemporaryDir tmp;
        QTemporaryDir cache;
        // The folder name is made only from the user's number, so anyone can make it in a shared
        // temporary folder before its user does.
        const QString planted = tmp.filePath(QString("rimbota-%1").arg(::geteuid()));
        QVERIFY(QDir().mkdir(planted));
        QCOMPARE(::chown(QFile::encodeName(planted).constData(), 65534, 65534), 0);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Taking away the runtime folder and moving the temporary and cache folders makes the
        // sender go through all its choices inside folders this test owns.
        env.remove("XDG_RUNTIME_DIR");
        env.insert("TMPDIR", tmp.path());
        env.insert("XDG_CACHE_HOME", cache.path());
        p.setProcessEnvironment(env);
        const QString ini = dir.filePath("Rimbota.ini");
        p.start(RIMBOTA_SEND, {"--settings", ini, "--save-tv", "Den", "--host", "127.0.0.1"});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), kOk);
        QVERIFY(rimbota::test::ReadFile(ini).contains("[Samsung_TV Den]"));
        // The folder in the cache shows which way was taken. The saved entry alone would also be
        // there if the sender had simply used the other user's folder.
        QVERIFY(QFileInfo(cache.filePath("rimbota")).isDir());
        QCOMPARE(QFileInfo(planted).ownerId(), 65534u); // left as it was
    }

    void simulatorEndsOnSigterm() {
        TvSim tv;
        QVERIFY(!tv.Port().isEmpty());
        tv.Process().terminate();
        QVERIFY(tv.Process().waitForFinished(5000));
        // A process killed by SIGTERM's default action would be reported as a crash. A normal exit
        // with status 0 shows that the simulator handles the signal and ends by itself.
        QCOMPARE(tv.Process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(tv.Process().exitCode(), kOk);
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc file included after it
// holds the meta-object through which Qt Test finds the slots, needed here because the class is
// declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestCli)
#include "test_cli.moc"
