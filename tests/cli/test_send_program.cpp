// rimbota-send run in this process on a recording socket seam: what it dials
// (or does not) is seen without any connection being made.

#include "cli/command_line.h"
#include "cli/exit_status.h"
#include "cli/send_options.h"
#include "cli/send_program.h"
#include "settings/file_system.h"
#include "testing/files.h"
#include "testing/recording_file_system.h"
#include "testing/recording_socket_api.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace rimbota::cli::exit_status;
using rimbota::test::RecordingSocketApi;

// One finished call of the program. exitCode stays -1 until RunSendProgram has returned a value.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Standard output or error, written to a file while a run lasts.
class Capture {
public:
    // The flush comes first, so that text still buffered by stdio goes where it belonged and not
    // into the file. The old target of fd is kept in m_saved, as dup2 closes what fd pointed to.
    explicit Capture(int fd) : m_fd(fd) {
        m_file.open();
        std::fflush(nullptr);
        m_saved = ::dup(fd);
        ::dup2(m_file.handle(), fd);
    }
    // Puts the descriptor back and returns what was written to it meanwhile. Call it exactly once
    // for each Capture: the class has no destructor that restores fd, and m_saved is closed here.
    // The flush must come before the dup2, or output still buffered would land on the real stream
    // and be missing from the result.
    QString Take() {
        std::fflush(nullptr);
        ::dup2(m_saved, m_fd);
        ::close(m_saved);
        // The redirected descriptor shares its file offset with m_file, so the offset stands at
        // the end of what was written and has to go back to the start.
        m_file.seek(0);
        return QString::fromUtf8(m_file.readAll());
    }

private:
    int m_fd;
    int m_saved = -1;
    QTemporaryFile m_file;
};

// Calls the program's entry function as main would, with the name in front. Both streams are given
// back before it returns, so the messages of failed checks in the tests reach the real output.
Run RunSend(QStringList args, const rimbota::cli::SendServices& services) {
    args.prepend("rimbota-send");
    std::vector<std::string> texts;
    for (const QString& a : args)
        texts.push_back(a.toStdString());
    // Pointers are taken in a second loop, once texts is complete: a push_back that made texts
    // grow would move its strings and leave earlier pointers dangling.
    std::vector<char*> argv;
    for (std::string& t : texts)
        argv.push_back(t.data());
    // The closing null follows the convention for argv. It is not counted: argc comes from texts,
    // so "rimbota-send KEY_MUTE" gives 2 while argv holds 3 pointers.
    argv.push_back(nullptr);
    Capture out(STDOUT_FILENO);
    Capture err(STDERR_FILENO);
    Run r;
    r.exitCode = rimbota::cli::RunSendProgram(int(texts.size()), argv.data(), services);
    r.out = out.Take();
    r.err = err.Take();
    return r;
}

// The identity is given, so that the system is not asked.
const QStringList kIdentity{"--pc-address", "10.0.0.8", "--pc-id", "id", "--name", "Den"};

} // namespace

// Each test comes as a pair: Qt Test calls the function ending in _data for the rows, then runs
// the other once for each row. The first pair runs the whole program through RunSend; the other
// two call the duration helpers directly.
class TestSendProgram : public QObject {
    Q_OBJECT
private slots:
    // A TV is sent to only when someone chose it: --host, --tv NAME, or a
    // RemoteHost in the file. Anything else stops before any socket is made.
    void noTvChosenNothingDialled_data() {
        QTest::addColumn<QString>("settings"); // "none", "unreadable", "fifo", "folder" or text
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("dialled"); // "" when no connect was asked for
        QTest::addColumn<QString>("err");     // a part of standard error
        const QString noKey = "[Samsung_TV]\r\nRemotePort=55000\r\n";
        // Three TVs: the default one without an address, Den with an address but no port, and Bare
        // with a port but no address.
        const QString named = "[Samsung_TV]\r\nRemotePort=1\r\n[Samsung_TV Den]\r\n"
                              "RemoteHost=127.0.0.2\r\n[Samsung_TV Bare]\r\nRemotePort=9\r\n";
        const QString why = "no TV to send to: ";
        QTest::newRow("no file") << "none" << QStringList{"KEY_MUTE"} << kUsage << ""
                                 << why + "there is no settings file ";
        QTest::newRow("unreadable file")
            << "unreadable" << QStringList{"KEY_MUTE"} << kUsage << "" << why + "cannot read ";
        // Opening a fifo for reading blocks while nobody writes to it, so this row would hang if
        // the file were opened plainly before its type was looked at.
        QTest::newRow("fifo") << "fifo" << QStringList{"KEY_MUTE"} << kUsage << ""
                              << "it is not a regular file";
        QTest::newRow("folder") << "folder" << QStringList{"KEY_MUTE"} << kUsage << ""
                                << "it is a folder";
        QTest::newRow("file without the key")
            << noKey << QStringList{"KEY_MUTE"} << kUsage << ""
            << why + "no address (RemoteHost) in [Samsung_TV] of ";
        QTest::newRow("pairing without a TV")
            << noKey << QStringList{"--pair"} << kUsage << "" << why;
        // Typed in lower case, the name still finds [Samsung_TV Bare]; the message repeats it as
        // typed.
        QTest::newRow("named TV without the key")
            << named << QStringList{"--tv", "bare", "KEY_MUTE"} << kUsage << ""
            << "no address (RemoteHost) in [Samsung_TV bare]";
        QTest::newRow("unknown named TV")
            << named << QStringList{"--tv", "attic", "KEY_MUTE"} << kUsage << ""
            << "no TV named 'attic'";
        // Chosen: each goes where it says, through the seam.
        QTest::newRow("empty key") << "[Samsung_TV]\r\nRemoteHost=\r\n"
                                   << QStringList{"KEY_MUTE"} << kNotDelivered << ""
                                   << "";
        QTest::newRow("--host given")
            << "none" << QStringList{"--host", "127.0.0.1", "KEY_MUTE"} << kOk << "127.0.0.1:55000"
            << "";
        QTest::newRow("--host over a file without the key")
            << noKey << QStringList{"--host", "127.0.0.3", "KEY_MUTE"} << kOk << "127.0.0.3:55000"
            << "";
        // Den has no port of its own. The 55000 expected here shows that it does not take over the
        // RemotePort=1 of [Samsung_TV].
        QTest::newRow("--tv given")
            << named << QStringList{"--tv", "den", "KEY_MUTE"} << kOk << "127.0.0.2:55000"
            << "";
        QTest::newRow("the default TV, chosen")
            << "none" << QStringList{"--host", "192.168.1.33", "KEY_MUTE"} << kOk
            << "192.168.1.33:55000"
            << "";
    }
    void noTvChosenNothingDialled() {
        QFETCH(QString, settings);
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, dialled);
        QFETCH(QString, err);
        // A new folder for each row, so that with "none" the settings path names a file that does
        // not exist.
        QTemporaryDir dir;
        const QString ini = dir.filePath("Rimbota.ini");
        rimbota::cli::SendServices services;
        auto recordingFiles = std::make_shared<rimbota::test::RecordingFileSystem>();
        if (settings == "unreadable") {
            // The refusal comes from the file system seam, since permission bits would not stop a
            // test run as root.
            recordingFiles->unreadable.insert(ini.toStdString());
            services.files = recordingFiles;
        } else if (settings == "fifo") {
            QCOMPARE(::mkfifo(ini.toLocal8Bit().constData(), 0600), 0);
        } else if (settings == "folder") {
            QVERIFY(QDir(dir.path()).mkdir("Rimbota.ini"));
        } else if (settings != "none") {
            QVERIFY(rimbota::test::WriteFile(ini, settings.toUtf8()));
        }
        RecordingSocketApi sockets;
        // With no error set, connects succeed, which the rows that expect kOk need.
        sockets.connectError = 0;
        services.sockets = &sockets;
        const Run r = RunSend(QStringList{"--settings", ini} + kIdentity + args, services);
        // Each string contains the empty one, so rows with an empty err accept whatever is on
        // standard error.
        QVERIFY2(r.err.contains(err), qPrintable(r.err));
        QCOMPARE(r.exitCode, exitCode);
        // All dialled endpoints are joined, so a second connect would fail the comparison just as
        // a wrong address would.
        QStringList got;
        for (const rimbota::Ipv4Endpoint& e : sockets.dialled)
            got << QString::fromStdString(e.ToString());
        QCOMPARE(got.join(' '), dialled);
        // The "empty key" row is not covered here: it dials nothing either, but ends in
        // kNotDelivered.
        if (exitCode == kUsage) {
            QVERIFY(sockets.calls.empty()); // not even a socket
            QCOMPARE(r.out, QString());
            if (err.startsWith("no TV to send to"))
                QVERIFY2(r.err.contains("--host ADDRESS") && r.err.contains("--save-tv NAME") &&
                             r.err.contains("rimbota "),
                         qPrintable(r.err));
        }
    }

    // --timeout, for --pair and --discover alike: seconds with decimals, or
    // milliseconds behind "ms".
    void durations_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("ms"); // -1: refused
        QTest::newRow("seconds") << "30" << 30000;
        QTest::newRow("decimals") << "1.5" << 1500;
        QTest::newRow("with s") << "2s" << 2000;
        QTest::newRow("milliseconds") << "1500ms" << 1500;
        QTest::newRow("a leading point") << ".25" << 250;
        QTest::newRow("zero") << "0" << 0;
        // 0.0015 s is 1.5 ms, which is cut to 1.
        QTest::newRow("past the millisecond, rounded down") << "0.0015" << 1;
        // 0.4 ms is refused and not cut to 0, although a plain "0" is accepted.
        QTest::newRow("below a millisecond") << "0.0004" << -1;
        QTest::newRow("decimal milliseconds") << "1.5ms" << -1;
        QTest::newRow("a point alone") << "." << -1;
        QTest::newRow("negative") << "-1" << -1;
        QTest::newRow("a word") << "soon" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("over the most") << "3601" << -1;
    }
    void durations() {
        QFETCH(QString, text);
        QFETCH(int, ms);
        using std::chrono::milliseconds;
        // The two limits are the least and the most accepted. With a least of 0 no accepted value
        // is negative, which leaves -1 free to mean refused below.
        const std::optional<milliseconds> d = rimbota::cli::ParseDuration(
            text.toStdString(), milliseconds(0), rimbota::cli::kMaxPairTimeout);
        QCOMPARE(d ? int(d->count()) : -1, ms);
    }

    // Seconds are used when one decimal is enough to be exact: 1500 becomes "1.5 s", but 2003
    // would need three decimals and stays in milliseconds.
    void durationTexts_data() {
        QTest::addColumn<int>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("milliseconds") << 375 << "375 ms";
        QTest::newRow("whole seconds") << 2000 << "2 s";
        QTest::newRow("tenths") << 1500 << "1.5 s";
        QTest::newRow("finer than tenths") << 2003 << "2003 ms";
        QTest::newRow("long") << 2000000 << "2000 s";
    }
    void durationTexts() {
        QFETCH(int, ms);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(rimbota::cli::DurationText(std::chrono::milliseconds(ms))),
                 text);
    }
};

QTEST_GUILESS_MAIN(TestSendProgram)
#include "test_send_program.moc"
