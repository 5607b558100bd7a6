/*
 * Checks how a command travels from the settings file and the identity record through
 * CommandSender and TcpClient to a socket, and what is reported when it does not arrive. Some
 * tests talk to a LoopbackServer over real sockets and compare the bytes received or the
 * descriptors left open. Others put a RecordingSocketApi under the client, which records the
 * socket calls and fails where told to, so errors can be produced without a network. The Fixture
 * joins the parts and keeps one log in which error events and command outcomes stand in the order
 * they happened.
 */
#include "remote/command_sender.h"
#include "remote/message_decoder.h"
#include "remote/messages.h"
#include "testing/loopback_server.h"
#include "testing/recording_socket_api.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace rimbota;
using rimbota::test::LoopbackServer;

namespace {

// A sender wired as the remote window wires it: a settings file in a
// temporary folder, the identity record, and a client whose error events are
// logged as "Connect" lines.
struct Fixture {
    // Without an argument the client uses its default socket calls, as the loopback tests need.
    // The other constructor takes a socket double, which has to outlive the fixture, so tests
    // declare it first.
    Fixture() { Watch(); }
    explicit Fixture(SocketApi& api) : client(api) { Watch(); }
    // The handler captures this fixture's address, so a Fixture must stay where it was built and
    // not be copied or moved.
    void Watch() {
        client.OnError = [this](TcpClient&, int) { log.push_back("Error Connect"); };
    }
    void Set(const char* key, const std::string& value) {
        settings.WriteSetting(kTvSection, key, value);
    }
    // One command as the window sends it, logged with its outcome.
    bool Key(const std::string& name) {
        // The outcome is logged after SendKey returns, so error events raised during the command
        // come before it. An exception from SendKey passes through and leaves no outcome line.
        const bool ok = sender.SendKey(name);
        log.push_back((ok ? "Ok " : "Error ") + name);
        return ok;
    }

    // The order of the members matters: settings takes its path from dir, and sender is built from
    // settings, identity and client, so each must come after what it uses.
    QTemporaryDir dir;
    Settings settings{dir.filePath("Rimbota.ini").toStdString()};
    TIdentity identity;
    TcpClient client;
    CommandSender sender{settings, identity, client};
    std::vector<std::string> log;
};

} // namespace

// Qt Test runs each private slot as a test, except that initTestCase runs once before them and a
// slot ending in _data supplies the rows for the test it is named after.
class TestCommandSender : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // The C library keeps a descriptor of its own after the first name
        // lookup; take it before descriptors are counted.
        CreateSystemSocketApi()->LookupHost("localhost");
    }

    void deliversKeyWithLineEnd() {
        LoopbackServer tv;
        Fixture f;
        f.identity = {"1.2.3.4", "ab", "PC"};
        f.Set("RemoteHost", "127.0.0.1");
        f.Set("RemotePort", tv.PortText());
        QVERIFY(f.Key("KEY_MUTE"));
        const auto received = tv.WaitForConnections(1);
        QCOMPARE(received.size(), std::size_t(1));
        QCOMPARE(received[0], BuildKeyMessage("KEY_MUTE", f.identity) + "\r\n");
        // The fixed size catches a change in the message format that the comparison above would
        // miss, since that one builds its expectation with the same function. Of the 129 bytes,
        // 127 are the message and 2 the line end.
        QCOMPARE(received[0].size(), std::size_t(129));
        QCOMPARE(f.log, std::vector<std::string>{"Ok KEY_MUTE"});
    }

    // What loopback can produce of the failure table.
    void failureTable_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port"); // "tv" is the listener's port, "unused" a closed one
        QTest::addColumn<bool>("delivered");
        QTest::addColumn<int>("errorEvents");
        const QString unused = QString::number(test::UnusedLoopbackPort());
        QTest::newRow("delivered") << "127.0.0.1"
                                   << "tv" << true << 0;
        QTest::newRow("host name looked up") << "localhost"
                                             << "tv" << true << 0;
        QTest::newRow("connection refused") << "127.0.0.1" << unused << false << 1;
        QTest::newRow("empty host") << ""
                                    << "tv" << false << 1;
        QTest::newRow("empty port") << "127.0.0.1"
                                    << "" << false << 1;
        // A host that begins with a digit is treated as a numeric address, so it fails without a
        // name look-up.
        QTest::newRow("digit first, never a name") << "3tv"
                                                   << "tv" << false << 1;
        QTest::newRow("invalid numeric host") << "127.0.0.256"
                                              << "tv" << false << 1;
        QTest::newRow("port 0") << "127.0.0.1"
                                << "0" << false << 1;
        // 70000 and -1 are readable integers outside the port range and lead to an error event.
        // Text that is no integer raises an exception instead, see
        // badPortRaisesAfterClosingSocket.
        QTest::newRow("port above range") << "127.0.0.1"
                                          << "70000" << false << 1;
        QTest::newRow("negative port") << "127.0.0.1"
                                       << "-1" << false << 1;
        QTest::newRow("0.0.0.0") << "0.0.0.0"
                                 << "tv" << false << 1;
    }
    void failureTable() {
        QFETCH(QString, host);
        QFETCH(QString, port);
        QFETCH(bool, delivered);
        QFETCH(int, errorEvents);
        LoopbackServer tv;
        Fixture f;
        f.Set("RemoteHost", host.toStdString());
        // The listener's port is known only once it runs, so the row holds the word "tv" and the
        // real number is put in here.
        f.Set("RemotePort", port == "tv" ? tv.PortText() : port.toStdString());
        // Counted once the listener and the fixture exist, so that a difference at the end can
        // only come from the command itself.
        const int fds = test::OpenDescriptorCount();
        QCOMPARE(f.Key("KEY_POWEROFF"), delivered);
        // The parentheses make this a count and a value: one "Error Connect" for each expected
        // event. A refused connection thus expects "Error Connect", then "Error KEY_POWEROFF".
        std::vector<std::string> expected(std::size_t(errorEvents), "Error Connect");
        expected.push_back(delivered ? "Ok KEY_POWEROFF" : "Error KEY_POWEROFF");
        QCOMPARE(f.log, expected);
        // Rows that must not deliver wait for nothing, so they cost no time; a delivered row gets
        // a generous limit for its one connection.
        QCOMPARE(tv.WaitForConnections(delivered ? 1 : 0, delivered ? 5000 : 0).size(),
                 std::size_t(delivered ? 1 : 0));
        QCOMPARE(test::OpenDescriptorCount(), fds); // the socket is closed in every case
    }

    void servicePortIsLookedUp() {
        test::RecordingSocketApi api;
        api.services["samsung-remote"] = 55000;
        api.hosts["tv.home"] = 0x0A000021; // 10.0.0.33
        // The double fails a connect unless told otherwise, so a test that wants delivery has to
        // clear the error.
        api.connectError = 0;
        Fixture f(api);
        f.identity = {"1.2.3.4", "ab", "PC"};
        f.Set("RemoteHost", "tv.home");
        f.Set("RemotePort", "samsung-remote");
        QVERIFY(f.Key("KEY_MUTE"));
        // One command is one connection: the sending side is shut down after the message and only
        // then is the socket closed. The look-ups leave no entry in the list; they show in the
        // address and port of the connect.
        QCOMPARE(api.calls, (std::vector<std::string>{"open", "connect 10.0.0.33:55000", "send 129",
                                                      "shutdown", "close"}));
    }

    // Why a command failed, in words, for each kind of failure. Names are
    // looked up through the seam: no name service is asked.
    void failureReasons_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("connectError");
        QTest::addColumn<QString>("reason");
        QTest::newRow("refused") << "127.0.0.1"
                                 << "1" << ECONNREFUSED << "127.0.0.1:1: connection refused";
        QTest::newRow("no answer")
            << "10.0.0.9"
            << "55000" << ETIMEDOUT << "10.0.0.9:55000: no answer within 3 s";
        QTest::newRow("no route") << "10.0.0.9"
                                  << "55000" << EHOSTUNREACH << "10.0.0.9:55000: no route to host";
        // From here on the connect error is 0, so the double would accept the connection. These
        // rows can only fail in the client's own checks of host and port.
        QTest::newRow("unknown host") << "tv.nowhere"
                                      << "55000" << 0 << "unknown host 'tv.nowhere'";
        QTest::newRow("empty host") << ""
                                    << "55000" << 0 << "no TV address given";
        QTest::newRow("not an address") << "3tv"
                                        << "55000" << 0 << "'3tv' is not an IPv4 address";
        QTest::newRow("any address") << "0.0.0.0"
                                     << "55000" << 0 << "'0.0.0.0' is no TV address";
        QTest::newRow("port out of range") << "127.0.0.1"
                                           << "70000" << 0 << "port '70000' is outside 1 to 65535";
        QTest::newRow("empty port") << "127.0.0.1"
                                    << "" << 0 << "no TV port given";
    }
    void failureReasons() {
        QFETCH(QString, host);
        QFETCH(QString, port);
        QFETCH(int, connectError);
        QFETCH(QString, reason);
        test::RecordingSocketApi api;
        api.connectError = connectError;
        // The client is used without a sender here, as the subject is its own wording of an error.
        TcpClient client(api);
        QStringList reasons;
        // The text is taken inside the event, while the client still has the host and port that
        // belong to the failure.
        client.OnError = [&](TcpClient& c, int code) {
            reasons << QString::fromStdString(c.DescribeError(code));
        };
        client.SetRemoteHost(host.toStdString());
        client.SetRemotePort(port.toStdString());
        QVERIFY(!client.Connect());
        // Disconnecting after a failed connect must raise no further event, since the list below
        // allows exactly one reason.
        client.Disconnect();
        QCOMPARE(reasons, QStringList{reason});
    }

    // Looked up through the seam, so no name service outside this machine is asked.
    void unknownHostNameFails() {
        // The double is given no hosts, so the look-up finds nothing.
        test::RecordingSocketApi api;
        Fixture f(api);
        f.Set("RemoteHost", "livingroom-tv");
        QVERIFY(!f.Key("KEY_MUTE"));
        // The socket is opened before the name is looked up, so a failed look-up still has to
        // close it; no connect is tried.
        QCOMPARE(api.calls, (std::vector<std::string>{"open", "close"}));
        QCOMPARE(f.log, (std::vector<std::string>{"Error Connect", "Error KEY_MUTE"}));
    }

    // Without a settings file the command goes to 192.168.1.33:55000; checked
    // through the socket seam, which dials nothing.
    void defaultsWithoutSettingsFile() {
        test::RecordingSocketApi api;
        Fixture f(api);
        QVERIFY(!f.Key("KEY_MUTE"));
        // The address is the dotted quad in hex, first number highest: C0 is 192, A8 is 168, 01 is
        // 1 and 21 is 33.
        const Ipv4Endpoint expected{0xC0A80121, 55000};
        // The destination stays readable after the connect has failed.
        QCOMPARE(f.client.LastDestination(), std::optional<Ipv4Endpoint>(expected));
        QCOMPARE(api.dialled, std::vector<Ipv4Endpoint>{expected});
        QCOMPARE(api.calls,
                 (std::vector<std::string>{"open", "connect 192.168.1.33:55000", "close"}));
        QCOMPARE(f.log, (std::vector<std::string>{"Error Connect", "Error KEY_MUTE"}));
    }

    // A tool's sender goes nowhere without an address in the file: no
    // default TV, not even when the address goes away in the middle of a run.
    void hostRequiredRefusesAMissingAddress() {
        // Three states are told apart: an address in the file is used, a missing one is refused
        // before a socket is opened, and an empty one goes on to the client.
        test::RecordingSocketApi api;
        api.connectError = 0;
        Fixture f(api);
        f.sender.HostRequired = true;
        std::string refused;
        f.sender.OnRefused = [&](const std::string& why) { refused = why; };
        f.Set("RemoteHost", "127.0.0.1");
        QVERIFY(f.Key("KEY_UP"));
        f.settings.WriteSetting(kTvSection, "Other", "x");
        // The first key went out with this same sender, so one that remembered its last address
        // would send again. Refusing shows that the file is read for each command.
        QFile::remove(QString::fromStdString(f.settings.Path()));
        // Clears the calls of the delivered key, so that an empty list speaks for the next command
        // alone.
        api.calls.clear();
        QVERIFY(!f.Key("KEY_DOWN"));
        QVERIFY(api.calls.empty());
        QVERIFY2(refused.find("no TV address (RemoteHost) in [Samsung_TV]") != std::string::npos,
                 refused.c_str());
        // An empty address is one someone gave: the client's rules take it.
        f.Set("RemoteHost", "");
        QVERIFY(!f.Key("KEY_LEFT"));
        // The client opens a socket before it rejects the empty host, which is how this differs
        // from the refusal above, where no call was made.
        QCOMPARE(api.calls, (std::vector<std::string>{"open", "close"}));
    }

    // Port texts that are neither an integer in 32 bits nor a service the double knows. They raise
    // ConversionError rather than an error event.
    void badPortRaisesAfterClosingSocket_data() {
        QTest::addColumn<QString>("port");
        QTest::newRow("letters first") << "x55000";
        QTest::newRow("trailing junk") << "55000x";
        QTest::newRow("word") << "http-nope";
        QTest::newRow("beyond 32 bits") << "99999999999";
    }
    void badPortRaisesAfterClosingSocket() {
        QFETCH(QString, port);
        test::RecordingSocketApi api;
        Fixture f(api);
        f.Set("RemoteHost", "127.0.0.1");
        f.Set("RemotePort", port.toStdString());
        try {
            // The settings accept any text as a port; it is first judged when a command is sent.
            f.sender.SendKey("KEY_MUTE");
            QFAIL("no error raised");
        } catch (const ConversionError& e) {
            QCOMPARE(QString(e.what()), "'" + port + "' is not a valid integer value");
        }
        // The socket is already open when the port is judged, so it has to be closed before the
        // exception leaves SendKey, or each failed command would leak a descriptor.
        QCOMPARE(api.calls, (std::vector<std::string>{"open", "close"}));
        QVERIFY(f.log.empty()); // no error event
    }

    void integerPortTexts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("decimal") << "55000" << 55000;
        QTest::newRow("leading blanks and sign") << "  +80" << 80;
        QTest::newRow("hex with 0x") << "0x1F" << 31;
        // A dollar sign marks hex as 0x does: D6D8 is 13 x 4096 + 6 x 256 + 13 x 16 + 8 = 55000.
        QTest::newRow("hex with $") << "$D6D8" << 55000;
        // Parsing accepts a negative number; the port range is a separate check, so "-1" as a port
        // ends in an error event and not in an exception.
        QTest::newRow("negative") << "-1" << -1;
    }
    void integerPortTexts() {
        QFETCH(QString, text);
        QFETCH(int, value);
        QCOMPARE(ParseInteger(text.toStdString()), std::optional<std::int32_t>(value));
    }

    // Once the connect has succeeded the command counts as delivered, even if every later call
    // fails.
    void sendAndCleanupFailuresStillDeliver() {
        test::RecordingSocketApi api;
        api.connectError = 0;
        api.sendError = EPIPE;
        api.shutdownError = ENOTCONN;
        api.closeError = EBADF;
        Fixture f(api);
        f.Set("RemoteHost", "10.9.8.7");
        QVERIFY(f.Key("KEY_MUTE"));
        // The three events are those of the failed send, shutdown and close, in that order: one
        // failure does not stop the calls after it.
        QCOMPARE(f.log, (std::vector<std::string>{"Error Connect", "Error Connect", "Error Connect",
                                                  "Ok KEY_MUTE"}));
    }

    void socketCannotBeCreated() {
        test::RecordingSocketApi api;
        api.openError = EMFILE;
        Fixture f(api);
        QVERIFY(!f.Key("KEY_MUTE"));
        // There is no socket to close when opening failed, so "open" is the only call.
        QCOMPARE(api.calls, std::vector<std::string>{"open"});
        QCOMPARE(f.log, (std::vector<std::string>{"Error Connect", "Error KEY_MUTE"}));
    }

    // Two commands: two connections, each with its own authentication frame,
    // the settings and the identity read afresh for each.
    void eachCommandReadsSettingsAndIdentityAfresh() {
        // With two listeners, the place where the second command arrives shows whether the changed
        // port was read.
        LoopbackServer first;
        LoopbackServer second;
        Fixture f;
        f.Set("RemoteHost", "127.0.0.1");
        f.Set("RemotePort", first.PortText());
        QVERIFY(f.Key("KEY_UP"));
        f.Set("RemotePort", second.PortText());
        // The sender refers to the fixture's identity rather than keeping a copy, so the change
        // must show in the next message.
        f.identity.PcId = "changed";
        QVERIFY(f.sender.SendText("Hi"));
        QCOMPARE(first.WaitForConnections(1).size(), std::size_t(1));
        const auto got = second.WaitForConnections(1);
        QCOMPARE(got.size(), std::size_t(1));
        const DecodeResult r = DecodeMessage(got[0], true);
        QVERIFY2(r.message, r.error.c_str());
        QCOMPARE(r.message->identity.PcId, std::string("changed"));
        QCOMPARE(r.message->text, std::optional<std::string>("Hi"));
    }

    // Peers that answer, close at once or reset: the process survives (no
    // SIGPIPE), nothing is left open, and a peer that accepted and did not
    // reset counts as delivered. A reset may beat the connect's completion.
    void unfriendlyPeers_data() {
        QTest::addColumn<int>("behaviour");
        QTest::newRow("answers") << int(LoopbackServer::Behaviour::Answer);
        QTest::newRow("closes at once") << int(LoopbackServer::Behaviour::CloseAtOnce);
        QTest::newRow("resets") << int(LoopbackServer::Behaviour::Reset);
    }
    void unfriendlyPeers() {
        QFETCH(int, behaviour);
        // The long answer is more than a client that only sends would expect, and it must not
        // disturb the command.
        LoopbackServer tv(LoopbackServer::Behaviour(behaviour), std::string(100000, 'A'));
        Fixture f;
        f.Set("RemoteHost", "127.0.0.1");
        f.Set("RemotePort", tv.PortText());
        const bool resets = behaviour == int(LoopbackServer::Behaviour::Reset);
        const int fds = test::OpenDescriptorCount();
        for (int i = 0; i < 3; ++i) {
            const bool delivered = f.sender.SendKey("KEY_MUTE");
            // Only the resetting peer may make a command fail, as its reset can come before the
            // connect is done; both outcomes are accepted there.
            QVERIFY(delivered || resets);
            // The number counts connections since the listener started, so each round waits for
            // its own before the next begins.
            tv.WaitForConnections(std::size_t(i + 1));
        }
        // Polled rather than read once, because the count need not be back at its old value the
        // moment the last command returns.
        QTRY_COMPARE(test::OpenDescriptorCount(), fds);
        // Only the answering peer is held to the exact message; the other two end the connection
        // early, so what they received is left unchecked.
        if (behaviour == int(LoopbackServer::Behaviour::Answer))
            QCOMPARE(tv.WaitForConnections(3)[2], BuildKeyMessage("KEY_MUTE", f.identity) + "\r\n");
    }

    void tooLongTextIsRefusedAndNothingSent() {
        test::RecordingSocketApi api;
        Fixture f(api);
        std::string reason;
        f.sender.OnRefused = [&](const std::string& r) { reason = r; };
        // 50,000 characters are fewer than the 65535 named in the reason, so the limit does not
        // apply to the bare text but to a longer form of it in the message.
        QVERIFY(!f.sender.SendText(std::string(50000, 'x')));
        // The refusal comes before any socket call and is reported through OnRefused, not as an
        // error event of the client.
        QVERIFY(api.calls.empty());
        QVERIFY(reason.find("65535") != std::string::npos);
    }
};

// Runs the tests with a core application only, so no display is needed.
QTEST_GUILESS_MAIN(TestCommandSender)
#include "test_command_sender.moc"
