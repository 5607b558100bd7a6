#include "settings/file_system.h"
#include "settings/settings.h"
#include "testing/files.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace rimbota;

namespace {

using test::ReadFile;
using test::WriteFile;

int Rounds(const char* variable, int fallback) {
    const int n = qEnvironmentVariableIntValue(variable);
    return n > 0 ? n : fallback;
}

// Runs body in a child process and gives its exit status (-1 when it died).
template <typename Body> int InChild(Body body) {
    const pid_t child = ::fork();
    if (child == 0) {
        int status = 1;
        try {
            status = body();
        } catch (...) {
            status = 3;
        }
        ::_exit(status);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Becomes nobody in this (child) process.
bool BecomeNobody() {
    return ::setgroups(0, nullptr) == 0 && ::setresgid(65534, 65534, 65534) == 0 &&
           ::setresuid(65534, 65534, 65534) == 0;
}

// What the test's folder holds besides the settings file.
QStringList Strays(const QTemporaryDir& dir) {
    QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    files.removeAll("Rimbota.ini");
    return files;
}

} // namespace

// The settings file under pressure: other writers, crashes, files that are
// not settings files, full disks and read-only files.
class TestSettingsFaults : public QObject {
    Q_OBJECT
private slots:
    // Two processes write different keys of one file at the same time:
    // every key of both is there at the end.
    void concurrentWritersLoseNothing() {
        QTemporaryDir dir;
        const std::string path = dir.filePath("Rimbota.ini").toStdString();
        const int keys = Rounds("RIMBOTA_SOAK_KEYS", 150);
        auto writer = [&](const char* prefix) {
            return [&, prefix] {
                const Settings s(path);
                for (int k = 0; k < keys; ++k)
                    s.WriteSetting("Samsung_TV", prefix + std::to_string(k), std::to_string(k));
                return 0;
            };
        };
        // Both at once: one in a child, one in this process.
        const pid_t a = ::fork();
        if (a == 0)
            ::_exit(writer("a")());
        writer("b")();
        int statusA = 0;
        ::waitpid(a, &statusA, 0);
        QVERIFY(WIFEXITED(statusA) && WEXITSTATUS(statusA) == 0);
        const Settings s(path);
        int lost = 0;
        for (int k = 0; k < keys; ++k)
            for (const char* prefix : {"a", "b"})
                lost += s.ReadSetting("Samsung_TV", prefix + std::to_string(k), "?") !=
                        std::to_string(k);
        QCOMPARE(lost, 0);
        QCOMPARE(Strays(dir), QStringList());
    }

    // A writer that holds the lock for longer than the wait makes the other
    // fail with the write error instead of waiting for ever.
    void writerWaitsABoundedTime() {
        QTemporaryDir dir;
        const std::string path = dir.filePath("Rimbota.ini").toStdString();
        const std::unique_ptr<FileSystem> files = CreateSystemFileSystem();
        std::string why;
        const std::unique_ptr<WriteLock> held =
            files->LockForWriting(path, std::chrono::milliseconds(0), why);
        QVERIFY(held);
        QVERIFY(!files->LockForWriting(path, std::chrono::milliseconds(50), why));
        // The writer that gave up is told who holds the lock, and for which file.
        const std::string holder = "another process (PID " + std::to_string(::getpid()) +
                                   ") holds the lock for writing " + path;
        const int status = InChild([&] {
            try {
                Settings(path).WriteSetting("s", "k", "v");
            } catch (const SettingsWriteError& e) {
                return std::string(e.what()) == "Unable to write to " + path && e.Reason() == holder
                           ? 0
                           : 2;
            }
            return 1;
        });
        QCOMPARE(status, 0);
        QVERIFY(!QFile::exists(QString::fromStdString(path)));
    }

    // Whoever can read the settings' folder (anyone, for /tmp or a portable
    // copy's folder) used to be able to hold up every write by locking it.
    // The writers' lock lies where only this user can take it, and nothing
    // is left beside the file.
    void aLockOnTheFolderHoldsUpNoWrite() {
        QTemporaryDir dir;
        const std::string path = dir.filePath("Rimbota.ini").toStdString();
        const int folder =
            ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY);
        QVERIFY(folder >= 0);
        QCOMPARE(::flock(folder, LOCK_EX | LOCK_NB), 0);
        const int status = InChild([&] {
            try {
                Settings(path).WriteSetting("s", "k", "v");
            } catch (const SettingsWriteError&) {
                return 1;
            }
            return 0;
        });
        ::close(folder);
        QCOMPARE(status, 0);
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"Rimbota.ini"});
    }

    // A child rewrites the file in a loop and is killed at random moments:
    // the file is always exactly the old content or a new one, and what a
    // killed writer leaves never piles up.
    void killedWriterLeavesOldOrNewFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath("Rimbota.ini");
        const Settings settings(path.toStdString());
        auto valueFor = [](int n) {
            return QByteArray::number(n) + ':' + QByteArray(n % 700, 'x');
        };
        auto contentFor = [&](int n) {
            return "[Samsung_TV]\r\nRemoteHost=" + valueFor(n) + "\r\n";
        };
        settings.WriteSetting("Samsung_TV", "RemoteHost", valueFor(0).toStdString());
        QRandomGenerator rng(7);
        int generation = 0;
        qsizetype mostStrays = 0;
        const int rounds = Rounds("RIMBOTA_SOAK_ROUNDS", 300);
        for (int round = 0; round < rounds; ++round) {
            const pid_t child = ::fork();
            QVERIFY(child >= 0);
            if (child == 0) {
                for (int n = generation + 1;; ++n)
                    settings.WriteSetting("Samsung_TV", "RemoteHost", valueFor(n).toStdString());
            }
            ::usleep(static_cast<useconds_t>(rng.bounded(200, 3000)));
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            const QByteArray value =
                QByteArray::fromStdString(settings.ReadSetting("Samsung_TV", "RemoteHost", "?"));
            bool ok = false;
            const int n = value.split(':').first().toInt(&ok);
            QVERIFY2(ok && ReadFile(path) == contentFor(n), ReadFile(path).left(80).constData());
            QVERIFY(n >= generation);
            generation = n;
            mostStrays = std::max(mostStrays, Strays(dir).size());
        }
        QVERIFY2(mostStrays <= 1, qPrintable(QString::number(mostStrays)));
        settings.WriteSetting("Samsung_TV", "RemoteHost", "done");
        QCOMPARE(Strays(dir), QStringList());
    }

    // What is not a regular file reads as unreadable at once (defaults), is
    // never replaced, and nothing hangs or grows.
    void notARegularFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("pipe") << "fifo";
        QTest::newRow("link to an endless device") << "zero";
        QTest::newRow("folder") << "folder";
        QTest::newRow("16 MiB file") << "huge";
    }
    void notARegularFile() {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString path = dir.filePath("Rimbota.ini");
        if (kind == "fifo")
            QCOMPARE(::mkfifo(path.toLocal8Bit().constData(), 0600), 0);
        else if (kind == "zero")
            QVERIFY(QFile::link("/dev/zero", path));
        else if (kind == "folder")
            QVERIFY(QDir(dir.path()).mkdir("Rimbota.ini"));
        else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[Samsung_TV]\r\nRemoteHost=10.0.0.9\r\n");
            QVERIFY(f.resize(qint64(kMaxSettingsFileSize)));
        }
        // A read or write that hung would never get past here: the suite's
        // time-out tells it.
        const Settings s(path.toStdString());
        QCOMPARE(s.ReadSetting("Samsung_TV", "RemoteHost", "192.168.1.33"),
                 std::string("192.168.1.33"));
        QVERIFY(s.ReadProblem().has_value());
        QVERIFY_THROWS_EXCEPTION(SettingsWriteError, s.WriteSetting("Samsung_TV", "Model", "x"));
        // Left as it was.
        struct stat st {};
        QCOMPARE(::lstat(path.toLocal8Bit().constData(), &st), 0);
        const bool same = kind == "fifo"     ? S_ISFIFO(st.st_mode)
                          : kind == "zero"   ? S_ISLNK(st.st_mode)
                          : kind == "folder" ? S_ISDIR(st.st_mode)
                                             : st.st_size == off_t(kMaxSettingsFileSize);
        QVERIFY(same);
    }

    // A read-only file stays as it is whoever writes it, root included; a
    // writable file replaced by root keeps its owner, group and mode.
    void permissionsAsTheFileSays_data() {
        QTest::addColumn<bool>("asRoot");
        QTest::newRow("root") << true;
        QTest::newRow("nobody") << false;
    }
    void permissionsAsTheFileSays() {
        QFETCH(bool, asRoot);
        if (::geteuid() != 0)
            QSKIP("needs root, to write as root and as nobody");
        QTemporaryDir dir;
        QCOMPARE(::chmod(dir.path().toLocal8Bit().constData(), 0777), 0);
        const QString path = dir.filePath("Rimbota.ini");
        const std::string p = path.toStdString();
        const QByteArray before = "[Samsung_TV]\r\nRemoteHost=10.0.0.1\r\n";
        QVERIFY(WriteFile(path, before));
        QCOMPARE(::chown(p.c_str(), 65534, 65534), 0);
        QCOMPARE(::chmod(p.c_str(), 0444), 0);
        auto write = [&] {
            return InChild([&] {
                if (!asRoot && !BecomeNobody())
                    return 4;
                try {
                    Settings(p).WriteSetting("Samsung_TV", "RemoteHost", "10.0.0.2");
                } catch (const SettingsWriteError&) {
                    return 2;
                }
                return 0;
            });
        };
        QCOMPARE(write(), 2);
        QCOMPARE(ReadFile(path), before);

        QCOMPARE(::chmod(p.c_str(), 0640), 0);
        QCOMPARE(write(), 0);
        QCOMPARE(ReadFile(path), QByteArray("[Samsung_TV]\r\nRemoteHost=10.0.0.2\r\n"));
        struct stat st {};
        QCOMPARE(::stat(p.c_str(), &st), 0);
        QCOMPARE(st.st_uid, uid_t(65534));
        QCOMPARE(st.st_gid, gid_t(65534));
        QCOMPARE(st.st_mode & 07777, mode_t(0640));
        QCOMPARE(Strays(dir), QStringList());
    }

    void hugeSettingsFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath("Rimbota.ini");
        QByteArray content;
        while (content.size() < 100 * 1024)
            content += "[Filler" + QByteArray::number(content.size()) +
                       "]\r\nkey=" + QByteArray(60, 'v') + "\r\n";
        content += "[Samsung_TV]\r\nRemoteHost=127.0.0.1\r\n";
        QVERIFY(WriteFile(path, content));
        const Settings s(path.toStdString());
        QCOMPARE(s.ReadSetting("Samsung_TV", "RemoteHost", "?"), std::string("127.0.0.1"));
        s.WriteSetting("Samsung_TV", "RemotePort", "55000");
        QCOMPARE(s.ReadSetting("Samsung_TV", "RemotePort", "?"), std::string("55000"));
        QVERIFY(ReadFile(path).startsWith(content));
    }

    // A full disk leaves the old file as it was and raises the write error.
    void fullDiskKeepsTheOldFile() {
        if (::geteuid() != 0)
            QSKIP("mounting a small tmpfs needs root");
        QTemporaryDir dir;
        if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", dir.path()}) != 0)
            QSKIP("this machine does not let the test mount a tmpfs");
        const QString path = dir.filePath("Rimbota.ini");
        const Settings s(path.toStdString());
        s.WriteSetting("Samsung_TV", "RemoteHost", "127.0.0.1");
        const QByteArray old = ReadFile(path);
        QFile filler(dir.filePath("filler"));
        filler.open(QIODevice::WriteOnly);
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        filler.close();
        bool raised = false;
        try {
            s.WriteSetting("Samsung_TV", "Model", std::string(8000, 'm'));
        } catch (const SettingsWriteError& e) {
            raised = QString(e.what()) == "Unable to write to " + path;
        }
        const QByteArray now = ReadFile(path);
        QStringList left = QDir(dir.path()).entryList(QDir::Files);
        QProcess::execute("umount", {dir.path()});
        QVERIFY(raised);
        QCOMPARE(now, old);
        left.sort();
        QCOMPARE(left, (QStringList{"Rimbota.ini", "filler"})); // no temporary file left
    }
};

QTEST_GUILESS_MAIN(TestSettingsFaults)
#include "test_settings_faults.moc"
