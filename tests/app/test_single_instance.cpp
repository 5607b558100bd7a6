#include "app/single_instance.h"
#include "testing/recording_instance_channel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

bool WriteFileText(const QString& path, const QByteArray& text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

} // namespace

using namespace rimbota;

namespace {

// A listening Unix socket at path, as another program's; -1 on failure.
int ListenAt(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const QByteArray p = path.toLocal8Bit();
    std::memcpy(a.sun_path, p.constData(), std::size_t(p.size()) + 1);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether anyone connected to a listener made by ListenAt.
bool Connected(int listener) {
    const int peer = ::accept(listener, nullptr, nullptr);
    if (peer >= 0)
        ::close(peer);
    return peer >= 0;
}

QString NewName() {
    return "rimbota-test-" + QUuid::createUuid().toString(QUuid::Id128);
}

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT
    QTemporaryDir m_runtime; // this test's $XDG_RUNTIME_DIR
    QTemporaryDir m_tmp;     // and $TMPDIR
    QTemporaryDir m_cache;   // and $XDG_CACHE_HOME

private slots:
    void initTestCase() {
        QVERIFY(m_runtime.isValid() && m_tmp.isValid());
        QFile::setPermissions(m_runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
        qputenv("TMPDIR", m_tmp.path().toLocal8Bit());
        qputenv("XDG_CACHE_HOME", m_cache.path().toLocal8Bit());
    }

    // The second start hands over: the first is asked to show itself.
    void secondStartHandsOver() {
        const QString name = "rimbota-test-" + QUuid::createUuid().toString(QUuid::Id128);
        SingleInstance first(name);
        QVERIFY(!first.HandOverOrListen());
        QSignalSpy shown(&first, &SingleInstance::showRequested);
        SingleInstance second(name);
        QVERIFY(second.HandOverOrListen());
        QVERIFY(shown.wait(5000));
        QCOMPARE(shown.count(), 1);
    }

    // What a crashed instance left behind is taken over.
    void staleNameIsTakenOver() {
        const QString name = NewName();
        const QString left = m_runtime.filePath(name);
        {
            QFile f(left);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        SingleInstance first(name);
        QVERIFY(!first.HandOverOrListen());
        QSignalSpy shown(&first, &SingleInstance::showRequested);
        SingleInstance second(name);
        QVERIFY(second.HandOverOrListen());
        QVERIFY(shown.wait(5000));
    }

    // A start that finds another hands over and never takes the name; one
    // that can take no name runs on its own.
    void handOverAndRunningAlone() {
        std::vector<std::string> calls;
        auto answered = std::make_unique<test::RecordingInstanceChannel>(calls);
        answered->othersAnswer = true;
        QVERIFY(SingleInstance("n", nullptr, std::move(answered)).HandOverOrListen());
        QCOMPARE(calls, (std::vector<std::string>{"ask n"}));

        calls.clear();
        QVERIFY(
            !SingleInstance("n", nullptr, std::make_unique<test::RecordingInstanceChannel>(calls))
                 .HandOverOrListen());
        QCOMPARE(calls, (std::vector<std::string>{"ask n", "listen n"}));

        // The system's, with a name too long for a socket's address.
        SingleInstance longName(QString(200, 'x'));
        QVERIFY(!longName.HandOverOrListen());
    }

    // Anything at the name's place that is not this user's is never used:
    // no connection is made to it, it is not removed, and the start runs on
    // its own, saying why. Where the runtime folder is unfit, a folder of the
    // user's own in the temporary folder takes its place; where another user
    // holds or spoiled that one (it has a name anyone can guess), one in the
    // user's cache folder does, which nobody else can make.
    void foreignThingsAreNotTrusted_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("guarded"); // the start still listens
        QTest::addColumn<QString>("problem");
        QTest::newRow("a link to a listening socket") << "link" << false << "is a symbolic link";
        QTest::newRow("another user's socket") << "foreign socket" << false << "belongs to user";
        QTest::newRow("runtime folder open to others") << "open runtime" << true << "";
        QTest::newRow("runtime folder unset") << "no runtime" << true << "";
        QTest::newRow("own folder open to others") << "open own folder" << true << "";
        QTest::newRow("own folder of another user") << "foreign own folder" << true << "";
        QTest::newRow("own folder is a link") << "own folder link" << true << "";
        QTest::newRow("own folder and the cache's of another user")
            << "foreign own and cache folders" << false << "belongs to user 65534";
    }
    void foreignThingsAreNotTrusted() {
        QFETCH(QString, kind);
        QFETCH(bool, guarded);
        QFETCH(QString, problem);
        const bool needsRoot = kind.startsWith("foreign");
        if (needsRoot && ::geteuid() != 0)
            QSKIP("another user's files can be made only as root");
        const QString name = NewName();
        QTemporaryDir elsewhere;
        const QString own = m_tmp.filePath(QString("rimbota-%1").arg(::geteuid()));
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        int listener = -1;
        if (kind == "link") {
            listener = ListenAt(elsewhere.filePath("s"));
            QVERIFY(QFile::link(elsewhere.filePath("s"), m_runtime.filePath(name)));
        } else if (kind == "foreign socket") {
            listener = ListenAt(m_runtime.filePath(name));
            QCOMPARE(::chown(QFile::encodeName(m_runtime.filePath(name)).constData(), 65534, 65534),
                     0);
        } else if (kind == "open runtime") {
            QFile::setPermissions(m_runtime.path(), QFileDevice::Permissions(0x7777));
        } else if (kind == "no runtime") {
            qunsetenv("XDG_RUNTIME_DIR");
        } else {
            qunsetenv("XDG_RUNTIME_DIR");
            QDir().rmdir(own);
            if (kind == "own folder link") {
                QVERIFY(QFile::link(elsewhere.path(), own));
            } else {
                QVERIFY(QDir().mkdir(own));
                if (kind == "open own folder")
                    QCOMPARE(::chmod(QFile::encodeName(own).constData(), 0777), 0);
                else
                    QCOMPARE(::chown(QFile::encodeName(own).constData(), 65534, 65534), 0);
                if (kind == "foreign own and cache folders") {
                    QVERIFY(QDir().mkdir(m_cache.filePath("rimbota")));
                    QCOMPARE(::chown(QFile::encodeName(m_cache.filePath("rimbota")).constData(),
                                     65534, 65534),
                             0);
                }
            }
        }
        {
            SingleInstance start(name);
            QVERIFY(!start.HandOverOrListen());
            QVERIFY2(problem.isEmpty() ? start.Problem().isEmpty()
                                       : start.Problem().contains(problem),
                     qPrintable(start.Problem()));
            // A second start finds the first only where the first could listen.
            SingleInstance second(name);
            QCOMPARE(second.HandOverOrListen(), guarded);
            if (listener >= 0)
                QVERIFY(!Connected(listener));
        }
        if (listener >= 0) {
            ::close(listener);
            // What was there is left as it was.
            QVERIFY(QFileInfo(m_runtime.filePath(name)).isSymLink() ||
                    QFileInfo(m_runtime.filePath(name)).ownerId() == 65534);
        }
        // Back to a clean runtime folder and own folder for the next row.
        qputenv("XDG_RUNTIME_DIR", runtime.isEmpty() ? m_runtime.path().toLocal8Bit() : runtime);
        QFile::setPermissions(m_runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ExeOwner);
        QFile::remove(own);
        QDir(own).removeRecursively();
        QDir(m_cache.filePath("rimbota")).removeRecursively();
    }

    // The real remote: its socket is in the runtime folder while it runs,
    // and gone once SIGTERM has ended it (exit status 0). With a foreign
    // link in its place it starts all the same, says so, and leaves the link.
    void remoteEndedBySigtermRemovesItsSocket_data() {
        QTest::addColumn<bool>("foreign");
        QTest::newRow("its own socket") << false;
        QTest::newRow("a foreign link in its place") << true;
    }
    void remoteEndedBySigtermRemovesItsSocket() {
        QFETCH(bool, foreign);
        QTemporaryDir dir;
        const QString remote = dir.filePath("rimbota");
        QVERIFY(QFile::copy(RIMBOTA_REMOTE, remote));
        // A port nothing listens on; no command is sent anyway.
        QVERIFY(WriteFileText(dir.filePath("Rimbota.ini"),
                              "[Samsung_TV]\r\nRemoteHost=127.0.0.1\r\nRemotePort=9\r\n"));
        const QString socket = m_runtime.filePath(QString("rimbota-%1-none").arg(::getuid()));
        QFile::remove(socket);
        QTemporaryDir elsewhere;
        if (foreign)
            QVERIFY(QFile::link(elsewhere.filePath("s"), socket));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", m_runtime.path());
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        p.setProcessEnvironment(env);
        p.start(remote, {});
        QVERIFY(p.waitForStarted());
        QByteArray err;
        if (foreign) {
            QTRY_VERIFY_WITH_TIMEOUT(
                (err += p.readAllStandardError()).contains("without the single-instance guard"),
                10000);
            QVERIFY(err.contains(socket.toLocal8Bit() + " is a symbolic link"));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(socket).exists(), 10000);
        }
        QTest::qWait(200); // the event loop is running by now
        QCOMPARE(p.state(), QProcess::Running);
        p.terminate();
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(QFileInfo(socket).isSymLink(), foreign);
        QCOMPARE(QFileInfo::exists(socket), false); // a dangling link, or nothing
    }

    void nameIsPerUserAndDisplay() {
        qputenv("DISPLAY", ":7");
        qunsetenv("WAYLAND_DISPLAY");
        const QString name = SingleInstance::NameForThisSession();
        QVERIFY(name.contains(QString::number(::getuid())));
        QVERIFY(name.endsWith(":7"));
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
