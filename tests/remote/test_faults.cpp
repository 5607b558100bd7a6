#include "remote/command_sender.h"
#include "remote/message_decoder.h"
#include "testing/loopback_server.h"
#include "testing/recording_socket_api.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace rimbota;
using rimbota::test::LoopbackServer;

namespace {

// Members are built in the order declared, and that order matters: settings needs the path from
// dir, and sender takes settings, identity and client. The constructor body writes host and port
// when sender already exists, so it has to pick them up after its own construction. OnError
// captures this, so a Sender must stay where it was built.
struct Sender {
    Sender(const std::string& host, const std::string& port) {
        settings.WriteSetting(kTvSection, "RemoteHost", host);
        settings.WriteSetting(kTvSection, "RemotePort", port);
        client.OnError = [this](TcpClient&, int code) { errors.push_back(code); };
    }
    QTemporaryDir dir;
    Settings settings{dir.filePath("Rimbota.ini").toStdString()};
    TIdentity identity;
    TcpClient client;
    CommandSender sender{settings, identity, client};
    std::vector<int> errors;
};

} // namespace

class TestFaults : public QObject {
    Q_OBJECT
private slots:
    // Runs before the other tests, so what the C library sets up on its first name lookup is not
    // mistaken for a leak by the tests that count descriptors or heap.
    void initTestCase() { CreateSystemSocketApi()->LookupHost("localhost"); }

    // Peers that misbehave: every command still ends, with the result of
    // the failure table, and leaves nothing open.
    void hostilePeers_data() {
        QTest::addColumn<int>("behaviour");
        QTest::newRow("resets") << int(LoopbackServer::Behaviour::Reset);
        QTest::newRow("closes at once") << int(LoopbackServer::Behaviour::CloseAtOnce);
        QTest::newRow("floods") << int(LoopbackServer::Behaviour::Flood);
        QTest::newRow("never reads") << int(LoopbackServer::Behaviour::NeverRead);
    }
    void hostilePeers() {
        QFETCH(int, behaviour);
        const auto b = LoopbackServer::Behaviour(behaviour);
        // Counted before the inner scope opens. The server and the sender are both destroyed at
        // its end, so their own sockets are gone when the count is compared.
        const int fds = test::OpenDescriptorCount();
        {
            LoopbackServer tv(b, std::string(64 * 1024, 'F'));
            Sender s("127.0.0.1", tv.PortText());
            // One sender is reused, so a broken connection must not spoil the next command. The
            // server's count is checked after each send, 1 after the first and 5 after the last,
            // so a miscount shows at the command that caused it.
            for (int i = 0; i < 5; ++i) {
                const bool delivered = s.sender.SendKey("KEY_MUTE");
                // A reset can beat the connect; anything else was connected.
                QVERIFY(delivered || b == LoopbackServer::Behaviour::Reset);
                QCOMPARE(tv.WaitForCount(std::size_t(i + 1)), std::size_t(i + 1));
            }
        }
        // Polls until the count matches or the time runs out, since a descriptor may be closed
        // slightly later than the scope ends.
        QTRY_COMPARE(test::OpenDescriptorCount(), fds);
    }

    // A listener whose backlog is full drops the SYN: the connect is never
    // answered, and the client's own time-out ends it.
    void unansweredConnectEndsWithTheTimeOut() {
        int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port stays 0, so the kernel picks a free one. getsockname then writes it back into
        // addr, which the fillers and the sender below both use.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        QVERIFY(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0);
        // Linux still queues a connection with a backlog of 0, so the fillers are needed before a
        // SYN is dropped.
        QVERIFY(::listen(listener, 0) == 0);
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
        std::vector<int> fillers;
        for (int i = 0; i < 4; ++i) { // fill the accept queue; the rest are dropped
            // Non-blocking, because a filler whose SYN is dropped would otherwise hang the test in
            // connect. Its result is ignored for the same reason.
            int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
            fillers.push_back(fd);
        }
        // Gives the fillers' handshakes time to occupy the queue before the sender tries.
        QTest::qWait(200);
        Sender s("127.0.0.1", std::to_string(ntohs(addr.sin_port)));
        const bool delivered = s.sender.SendKey("KEY_MUTE");
        // Closed before the checks, because QSKIP and a failing QCOMPARE both return from the
        // function.
        for (int fd : fillers)
            ::close(fd);
        ::close(listener);
        if (delivered)
            QSKIP("this kernel answered the connect despite the full backlog");
        // One command that times out reports exactly one error.
        QCOMPARE(s.errors, std::vector<int>{ETIMEDOUT});
    }

    // Many commands in a row leave no descriptor and no memory behind.
    void tenThousandCommands() {
        LoopbackServer tv(LoopbackServer::Behaviour::Count);
        Sender s("127.0.0.1", tv.PortText());
        // These sends come before the baselines, so buffers allocated once and then kept are part
        // of the starting figures.
        for (int i = 0; i < 100; ++i) // warm up the allocator and the C library
            QVERIFY(s.sender.SendKey("KEY_MUTE"));
        tv.WaitForCount(100);
        const int fds = test::OpenDescriptorCount();
        const std::size_t heap = mallinfo2().uordblks;
        // The variable sets the length of the run. Unset, zero, negative or unreadable as a
        // number, it gives 10000.
        const int count = qEnvironmentVariableIntValue("RIMBOTA_SOAK_COMMANDS") > 0
                              ? qEnvironmentVariableIntValue("RIMBOTA_SOAK_COMMANDS")
                              : 10000;
        int delivered = 0;
        for (int i = 0; i < count; ++i)
            delivered += s.sender.SendKey(i % 2 ? "KEY_VOLUP" : "KEY_VOLDOWN");
        QCOMPARE(delivered, count);
        // The server's count includes the warm-up: 10,100 for the default run.
        QCOMPARE(tv.WaitForCount(std::size_t(count + 100), 30000), std::size_t(count + 100));
        QCOMPARE(test::OpenDescriptorCount(), fds);
        const std::size_t after = mallinfo2().uordblks;
        // The slack of 65,536 bytes absorbs noise but not a steady leak: 7 bytes lost per command
        // would come to 70,000 over 10,000 commands.
        QVERIFY2(after <= heap + 64 * 1024,
                 qPrintable(QString("heap grew from %1 to %2").arg(heap).arg(after)));
        QVERIFY(s.errors.empty());
    }

    // Hostile host and port texts: each a defined result or a clear error.
    void hostileTexts_data() {
        // Byte arrays, so that NUL and non-ASCII bytes reach the client unchanged.
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<QByteArray>("port");
        QTest::addColumn<QString>("outcome"); // "dial A:P", "fail" or "raise"
        QTest::newRow("empty host") << QByteArray("") << QByteArray("55000") << "fail";
        QTest::newRow("blanks") << QByteArray("   ") << QByteArray("55000") << "fail";
        QTest::newRow("3tv") << QByteArray("3tv") << QByteArray("55000") << "fail";
        QTest::newRow("999.1.1.1") << QByteArray("999.1.1.1") << QByteArray("55000") << "fail";
        QTest::newRow("1.2.3") << QByteArray("1.2.3") << QByteArray("55000") << "fail";
        QTest::newRow("10 KB host") << QByteArray(10240, 'a') << QByteArray("55000") << "fail";
        QTest::newRow("non-ASCII host")
            << QByteArray("t\xc3\xabl\xc3\xa9") << QByteArray("55000") << "fail";
        // The explicit length keeps the bytes behind the NUL. Without it the array would end there
        // and hold the valid address 10.0.0.1.
        QTest::newRow("NUL in host")
            << QByteArray("10.0.0.1\0x", 10) << QByteArray("55000") << "fail";
        QTest::newRow("empty port") << QByteArray("10.0.0.1") << QByteArray("") << "fail";
        QTest::newRow("x55000") << QByteArray("10.0.0.1") << QByteArray("x55000") << "raise";
        // This and the next two are valid integers outside the range 1 to 65535, so they end in
        // the error event and not in the conversion exception.
        QTest::newRow("-1") << QByteArray("10.0.0.1") << QByteArray("-1") << "fail";
        QTest::newRow("0") << QByteArray("10.0.0.1") << QByteArray("0") << "fail";
        QTest::newRow("70000") << QByteArray("10.0.0.1") << QByteArray("70000") << "fail";
        // Hexadecimal is accepted: 1 * 16 + 15 = 31.
        QTest::newRow("0x1F") << QByteArray("10.0.0.1") << QByteArray("0x1F") << "dial 10.0.0.1:31";
        QTest::newRow("http") << QByteArray("10.0.0.1") << QByteArray("http") << "dial 10.0.0.1:80";
        QTest::newRow("10 KB port") << QByteArray("10.0.0.1") << QByteArray(10240, '9') << "raise";
        // The literal is split because an octal escape takes up to three digits: written in one
        // piece, the NUL would swallow two of the zeros. The six bytes are 5, 5, NUL, 0, 0, 0.
        QTest::newRow("NUL in port") << QByteArray("10.0.0.1")
                                     << QByteArray("55\0"
                                                   "000",
                                                   6)
                                     << "raise";
    }
    void hostileTexts() {
        QFETCH(QByteArray, host);
        QFETCH(QByteArray, port);
        QFETCH(QString, outcome);
        test::RecordingSocketApi api; // dials nothing
        api.systemServices = true;
        TcpClient client(api);
        int events = 0;
        client.OnError = [&](TcpClient&, int) { ++events; };
        client.SetRemoteHost(host.toStdString());
        client.SetRemotePort(port.toStdString());
        QString got;
        // No row expects "connected", so a connect that succeeds fails the test. An empty dialled
        // list means the text was turned down before an address was tried.
        try {
            got = client.Connect() ? "connected"
                  : api.dialled.empty()
                      ? "fail"
                      : "dial " + QString::fromStdString(api.dialled[0].ToString());
        } catch (const ConversionError& e) {
            got = "raise";
            QVERIFY(QString(e.what()).endsWith("is not a valid integer value"));
        }
        client.Disconnect();
        QCOMPARE(got, outcome);
        // A failure is told in one way: bad number texts raise and fire no event, the other rows
        // fire one event and do not raise. That includes the "dial" rows, as the recorded connect
        // does not succeed.
        QCOMPARE(events, outcome == "raise" ? 0 : 1);
        QCOMPARE(api.calls.back(), std::string("close")); // the socket is released in every case
    }
};

// The .moc include below is needed because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestFaults)
#include "test_faults.moc"
