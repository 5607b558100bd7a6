// What the remote needs for TVs of 2016 and later and for waking a TV: the
// MAC address and the magic packet, the TV's word about itself at
// /api/v2/, and the probe that asks for it.

#include "remote/renderer.h"
#include "remote/socket_api.h"
#include "remote/tv_probe.h"
#include "remote/wake_on_lan.h"
#include "remote/ws_messages.h"
#include "testing/loopback_server.h"
#include "testing/recording_socket_api.h"
#include "testing/recording_wake_network.h"

#include <QTest>
#include <atomic>
#include <thread>

using namespace rimbota;

Q_DECLARE_METATYPE(std::string)

class TestNewerTvs : public QObject {
    Q_OBJECT
private slots:
    // What is accepted comes back in one form, lower case with colons, whichever separator or
    // letter case was given.
    void macAddresses_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("read"); // empty: refused
        QTest::newRow("colons") << "7E:1A:00:00:00:01"
                                << "7e:1a:00:00:00:01";
        QTest::newRow("dashes") << "7e-1a-00-00-00-0f"
                                << "7e:1a:00:00:00:0f";
        QTest::newRow("bare") << "7e1a0000000f"
                              << "7e:1a:00:00:00:0f";
        QTest::newRow("blanks around") << " 7e:1a:00:00:00:01\t"
                                       << "7e:1a:00:00:00:01";
        // One separator has to be used throughout: a colon first and a dash later is refused,
        // though each is accepted alone.
        QTest::newRow("mixed separators") << "7e:1a-00:00:00:01"
                                          << "";
        QTest::newRow("dots") << "7e.1a.00.00.00.01"
                              << "";
        QTest::newRow("short") << "7e:1a:00:00:00"
                               << "";
        QTest::newRow("not hex") << "7g:1a:00:00:00:01"
                                 << "";
        // This row and the broadcast one are well formed, so the digits alone do not decide: the
        // value is checked too.
        QTest::newRow("all zero") << "00:00:00:00:00:00"
                                  << "";
        QTest::newRow("broadcast") << "ff:ff:ff:ff:ff:ff"
                                   << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void macAddresses() {
        QFETCH(QString, text);
        QFETCH(QString, read);
        const std::optional<MacAddress> mac = ParseMacAddress(text.toStdString());
        // A refused text becomes a null QString, which compares equal to the empty string in the
        // table.
        QCOMPARE(mac ? QString::fromStdString(MacText(*mac)) : QString(), read);
    }

    // 6 bytes of 0xFF, then the address 16 times, to port 9 of every
    // interface's broadcast address; a failure on one is told, the others
    // still get it.
    void magicPacketOnEveryInterface() {
        const MacAddress mac = *ParseMacAddress("7e:1a:00:00:00:01");
        const std::string packet = MagicPacket(mac);
        // 6 + 16 * 6 = 102 bytes.
        QCOMPARE(packet.size(), std::size_t(102));
        QCOMPARE(packet.substr(0, 6), std::string(6, '\xFF'));
        // Copy i starts at 6 + 6 * i, so the last one (i = 15) fills bytes 96 to 101. The expected
        // string is built with an explicit length because the address holds zero bytes, at which a
        // plain C string would end.
        for (int i = 0; i < 16; ++i)
            QCOMPARE(packet.substr(6 + 6 * std::size_t(i), 6),
                     std::string("\x7e\x1a\x00\x00\x00\x01", 6));

        test::RecordingWakeNetwork net;
        net.targets = {{0xC6120002u, 0xC61200FFu}, {0xC6130102u, 0xC613FFFFu}};
        WakeResult r = Wake(net, mac);
        QCOMPARE(r.sent, 2);
        QCOMPARE(net.sent.size(), std::size_t(2));
        QCOMPARE(net.sent[1].to.broadcast, 0xC613FFFFu);
        QCOMPARE(net.sent[1].port, std::uint16_t(9));
        QCOMPARE(net.sent[1].datagram, packet);

        // With a failure set no datagram counts as sent, and the network's own words come back in
        // the result.
        net.failure = "Network is unreachable";
        r = Wake(net, mac);
        QCOMPARE(r.sent, 0);
        QCOMPARE(r.error, std::string("Network is unreachable"));
        // Without an interface there is nothing to send to, which gives a count of 0 as well.
        net.targets.clear();
        QCOMPARE(Wake(net, mac).sent, 0);
    }

    // The body column needs a mark for "none" because an empty string could also be a body.
    void httpAnswers_data() {
        QTest::addColumn<std::string>("answer");
        QTest::addColumn<std::string>("body"); // "-": none
        // The length given cuts the body: of the four bytes "{}xx" only the first two belong to
        // it.
        QTest::newRow("length") << std::string("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}xx")
                                << std::string("{}");
        // With neither a length nor chunks, the body is whatever follows the head, up to the end
        // of the answer.
        QTest::newRow("to the end")
            << std::string("HTTP/1.0 200 OK\r\nConnection: close\r\n\r\n{\"a\":1}")
            << std::string("{\"a\":1}");
        // The header name is in lower case on purpose, and the second chunk size carries an
        // extension (";x=1") that must be skipped. The chunks of 3 and 4 bytes join to the 7 bytes
        // of {"a":1}; the chunk of size 0 ends them.
        QTest::newRow("chunked") << std::string("HTTP/1.1 200 OK\r\ntransfer-encoding: chunked\r\n"
                                                "\r\n3\r\n{\"a\r\n4;x=1\r\n\":1}\r\n0\r\n\r\n")
                                 << std::string("{\"a\":1}");
        QTest::newRow("not found")
            << std::string("HTTP/1.1 404 Not Found\r\n\r\n{}") << std::string("-");
        // The status has to be 200 as a whole; a comparison of its first three digits would let
        // this one through.
        QTest::newRow("2000") << std::string("HTTP/1.1 2000 OK\r\n\r\n{}") << std::string("-");
        // Nine bytes are announced and two arrive: a body cut short is refused, not handed on in
        // part.
        QTest::newRow("short body")
            << std::string("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n{}") << std::string("-");
        QTest::newRow("no head end") << std::string("HTTP/1.1 200 OK\r\n") << std::string("-");
        QTest::newRow("bad chunk")
            << std::string("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n"
                           "\r\nzz\r\n{}\r\n0\r\n\r\n")
            << std::string("-");
    }
    void httpAnswers() {
        QFETCH(std::string, answer);
        QFETCH(std::string, body);
        QCOMPARE(HttpOkBody(answer).value_or("-"), body);
    }

    // The four fields are joined with single blanks, so an empty field still leaves its blank:
    // "wss   " is a kind followed by three empty texts.
    void deviceInfo_data() {
        QTest::addColumn<std::string>("json");
        QTest::addColumn<QString>("read"); // kind name model mac; empty: refused
        QTest::newRow("token TV")
            << std::string("{\"device\":{\"TokenAuthSupport\":\"true\",\"name\":\"[TV] Den\","
                           "\"modelName\":\"QE55Q80\",\"wifiMac\":\"7e:1a:00:00:00:01\"}}")
            << "wss [TV] Den QE55Q80 7e:1a:00:00:00:01";
        // The device object has no name here, so the one at the top level is taken. The blank at
        // the end stands before an empty MAC address.
        QTest::newRow("2016 model")
            << std::string("{\"device\":{\"TokenAuthSupport\":\"false\",\"modelName\":\"UE40K\"},"
                           "\"name\":\"[TV] Top\"}")
            << "ws [TV] Top UE40K ";
        // The flag counts as set both as the text "true" and as the JSON value true.
        QTest::newRow("JSON true")
            << std::string("{\"device\":{\"TokenAuthSupport\":true}}") << "wss   ";
        QTest::newRow("no device") << std::string("{\"name\":\"x\"}") << "";
        QTest::newRow("device not an object") << std::string("{\"device\":\"x\"}") << "";
        QTest::newRow("not JSON") << std::string("<html>") << "";
        // A field of the wrong type reads as empty and does not make the whole answer refused;
        // without the token flag the kind is ws.
        QTest::newRow("numbers for texts")
            << std::string("{\"device\":{\"name\":5,\"wifiMac\":[1]}}") << "ws   ";
    }
    void deviceInfo() {
        QFETCH(std::string, json);
        QFETCH(QString, read);
        const std::optional<TvDeviceInfo> info = ParseTvDeviceInfo(json);
        // Stays null when the JSON is refused. An accepted answer has at least its kind, so the
        // two cannot be mistaken for each other.
        QString got;
        if (info)
            got = QString::fromStdString(std::string(TvProtocolName(ProtocolFor(info))) + " " +
                                         info->name + " " + info->model + " " + info->wifiMac);
        QCOMPARE(got, read);
    }

    // A key's message as the TVs read it: plain names as they are, anything
    // else escaped as JSON asks (a quote, a backslash, a control byte, bytes
    // that are not UTF-8).
    void keyMessages_data() {
        // Byte arrays, not QString, because one key is not valid UTF-8 and has to reach the
        // function unchanged.
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("quoted");
        QTest::newRow("plain") << QByteArray("KEY_VOLUP") << QByteArray("\"KEY_VOLUP\"");
        QTest::newRow("quote and backslash")
            << QByteArray("KEY_\"A\\B") << QByteArray("\"KEY_\\\"A\\\\B\"");
        QTest::newRow("control") << QByteArray("KEY\x01") << QByteArray("\"KEY\\u0001\"");
        // The stray byte is replaced by U+FFFD, which is EF BF BD in UTF-8, so the message stays
        // valid UTF-8.
        QTest::newRow("not UTF-8") << QByteArray("KEY\xff") << QByteArray("\"KEY\xef\xbf\xbd\"");
    }
    void keyMessages() {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, quoted);
        // Compared as text, not as parsed JSON: the order of the members, the lack of blanks and
        // "false" as a string are all fixed by this.
        const std::string expected = "{\"method\":\"ms.remote.control\",\"params\":{\"Cmd\":"
                                     "\"Press\",\"DataOfCmd\":" +
                                     quoted.toStdString() +
                                     ",\"Option\":\"false\",\"TypeOfRemote\":\"SendRemoteKey\"}}";
        QCOMPARE(WsKeyMessage(key.toStdString(), "Press"), expected);
    }

    // Over a socket on 127.0.0.1: what a TV says, and nothing from what
    // does not answer so (a legacy TV's closed port, another server).
    void probeAsksTheTv() {
        const std::unique_ptr<SocketApi> sockets = CreateSystemSocketApi();
        const std::string body =
            "{\"device\":{\"TokenAuthSupport\":\"true\",\"name\":\"[TV] Den\"}}";
        test::LoopbackServer tv(
            test::LoopbackServer::Behaviour::Answer,
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\n\r\n" + body);
        const std::optional<TvDeviceInfo> info =
            ProbeTvInfo(*sockets, "127.0.0.1", tv.Port(), std::chrono::milliseconds(1000));
        // QVERIFY leaves the slot when it fails, so the lines below use info only when it has a
        // value.
        QVERIFY(info);
        QCOMPARE(info->name, std::string("[TV] Den"));
        QCOMPARE(ProtocolFor(info), TvProtocol::Wss);
        const std::vector<std::string> asked = tv.WaitForConnections(1);
        // rfind with position 0 can match only at the start, so this asks whether the request
        // begins with that line.
        QVERIFY(asked[0].rfind("GET /api/v2/ HTTP/1.1\r\n", 0) == 0);

        // A correct HTTP answer whose six bytes are not JSON: status and length alone do not make
        // a TV.
        test::LoopbackServer other(test::LoopbackServer::Behaviour::Answer,
                                   "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nhello!");
        QVERIFY(!ProbeTvInfo(*sockets, "127.0.0.1", other.Port(), std::chrono::milliseconds(500)));
        // The server is gone when the lambda returns, which leaves a port number that nothing
        // listens on.
        const std::uint16_t closed = [] {
            test::LoopbackServer gone;
            return gone.Port();
        }();
        QVERIFY(!ProbeTvInfo(*sockets, "127.0.0.1", closed, std::chrono::milliseconds(500)));
        // No answer about itself means the legacy protocol.
        QCOMPARE(ProtocolFor(std::nullopt), TvProtocol::Legacy);
        QVERIFY(!ProbeTvInfo(*sockets, "", 8001, std::chrono::milliseconds(500)));
    }

    // Where a renderer's description says its volume is controlled, as
    // TVs write it: absolute, from the root, or beside the description.
    void rendererControl_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("expected"); // host:port/path, or empty for none
        QTest::newRow("from the root") << "/upnp/control/RenderingControl1"
                                       << "127.0.0.1:9197/upnp/control/RenderingControl1";
        // The description is at /x/dmr, so a relative address replaces the last part of that path
        // and gives /x/control.
        QTest::newRow("beside") << "control"
                                << "127.0.0.1:9197/x/control";
        // An absolute address may name another port than the description's, but the next row shows
        // that it must stay on the same host.
        QTest::newRow("absolute") << "http://127.0.0.1:7676/rc"
                                  << "127.0.0.1:7676/rc";
        QTest::newRow("absolute, another host") << "http://127.0.0.2:7676/rc"
                                                << "";
        QTest::newRow("absolute, not http") << "https://127.0.0.1/rc"
                                            << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void rendererControl() {
        QFETCH(QString, control);
        QFETCH(QString, expected);
        // Another service with its own controlURL comes first, so taking the first address found
        // would give /wrong. The blanks around the wanted service type check that it is trimmed
        // before it is compared.
        const std::string description =
            "<root><device><serviceList><service><serviceType>urn:schemas-upnp-org:service:"
            "AVTransport:1</serviceType><controlURL>/wrong</controlURL></service><service>"
            "<serviceType> " +
            std::string(kRenderingControl) + " </serviceType><controlURL>" + control.toStdString() +
            "</controlURL></service></serviceList></device></root>";
        const std::optional<HttpUrl> at = ParseHttpUrl("http://127.0.0.1:9197/x/dmr");
        QVERIFY(at);
        const std::optional<HttpUrl> got = RenderingControlUrl(description, *at);
        QCOMPARE(
            got ? QString::fromStdString(got->host + ":" + std::to_string(got->port) + got->path)
                : QString(),
            expected);
        // The fragment leaves its outer elements open: a value is found without the whole text
        // being well-formed XML.
        QCOMPARE(XmlValue("<s:Body><u:GetVolumeResponse><CurrentVolume>17</CurrentVolume>",
                          "CurrentVolume"),
                 std::optional<std::string>("17"));
        // The element's name must match in full; CurrentVolumeX only begins with the name asked
        // for.
        QCOMPARE(XmlValue("<a:CurrentVolumeX>1</a:CurrentVolumeX>", "CurrentVolume"), std::nullopt);
        QVERIFY(!ParseHttpUrl("https://127.0.0.1/dmr"));
        QVERIFY(!ParseHttpUrl("http://127.0.0.1:0/dmr"));
    }

    // A silent peer does not hold the probe past its time: no wait it asks
    // of the sockets goes beyond what is left of it, and it gives up.
    void probeIsBounded() {
        test::RecordingSocketApi sockets;
        // The connection succeeds and then nothing arrives, so only the probe's own time limit can
        // end it.
        sockets.connectError = 0;
        sockets.silent = true;
        QVERIFY(!ProbeTvInfo(sockets, "127.0.0.1", 8001, std::chrono::milliseconds(300)));
        QVERIFY(!sockets.waits.empty());
        // Each wait may use only what is left of the 300 ms, so the waits never grow. A fresh
        // limit for each step would let them add up to more than the whole.
        for (std::size_t i = 0; i < sockets.waits.size(); ++i) {
            QVERIFY(sockets.waits[i] <= std::chrono::milliseconds(300));
            if (i > 0)
                QVERIFY(sockets.waits[i] <= sockets.waits[i - 1]);
        }
        // Giving up still closes the socket, as the last call made.
        QCOMPARE(sockets.calls.back(), std::string("close"));

        // A stop set meanwhile ends it well before its time, within a slice.
        test::RecordingSocketApi quiet;
        quiet.connectError = 0;
        quiet.silent = true;
        std::atomic<bool> stop{false};
        std::thread stopper([&stop] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            stop = true;
        });
        // With an hour allowed, the stop flag is what ends this probe.
        QVERIFY(!ProbeTvInfo(quiet, "127.0.0.1", 8001, std::chrono::hours(1), &stop));
        stopper.join();
        QVERIFY(quiet.waits.size() >= 2); // the connect's, then one slice or more
        // Starts at 1 because the connect's wait is not held to a slice; the later ones are, so
        // that the flag is looked at between them.
        for (std::size_t i = 1; i < quiet.waits.size(); ++i)
            QVERIFY(quiet.waits[i] <= kTvInfoSlice);
        QCOMPARE(quiet.calls.back(), std::string("close"));
    }

    void waitUntilAccepting() {
        const std::unique_ptr<SocketApi> sockets = CreateSystemSocketApi();
        test::LoopbackServer tv;
        QVERIFY(WaitUntilAccepting(*sockets, {0x7F000001u, tv.Port()},
                                   std::chrono::milliseconds(1000)));
        const std::uint16_t closed = [] {
            test::LoopbackServer gone;
            return gone.Port();
        }();
        // The result is false both when the time runs out, as here, and when a stop is set, as
        // below.
        QVERIFY(
            !WaitUntilAccepting(*sockets, {0x7F000001u, closed}, std::chrono::milliseconds(300)));

        // A stop set meanwhile (a window that closes) ends an hour's wait.
        std::atomic<bool> stop{false};
        std::thread stopper([&stop] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            stop = true;
        });
        QVERIFY(!WaitUntilAccepting(*sockets, {0x7F000001u, closed}, std::chrono::hours(1), &stop));
        stopper.join();
    }
};

// Runs the slots without a GUI application, so no display is needed. The moc file is included
// below because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(TestNewerTvs)
#include "test_newer_tvs.moc"
