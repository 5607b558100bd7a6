#include "discovery/description.h"
#include "discovery/discover.h"
#include "discovery/ssdp.h"
#include "testing/recording_ssdp_network.h"

#include <QTest>
#include <algorithm>

using namespace rimbota;

namespace {

// Kept as a std::string so that TvAnswer can join it into its text and parsed targets can be
// compared with it directly.
const std::string kTarget(ssdp::kTvSearchTarget);

// Devices other than TVs answer to this target too, so an answer to it settles nothing alone:
// FindTvs has to ask further before it lists the sender.
const std::string kDialTarget = "urn:dial-multiscreen-org:service:dial:1";

// A well-formed answer, closed by the empty line that ParseAnswer insists on. The USN has the same
// uuid whatever the location, so the tests that expect two TVs from two such answers also show
// that devices are not told apart by USN alone.
std::string TvAnswer(const std::string& location, const std::string& target = kTarget) {
    return "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\nLOCATION: " + location +
           "\r\nST: " + target + "\r\nUSN: uuid:1::" + target + "\r\n\r\n";
}

// Has no deviceType, yet the tests expect its name and model: a description that doesn't name the
// wanted type still counts. The name and model are repeated as expected values in several tests
// below, so change them together.
const char* kDescription = "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\">"
                           "<device><friendlyName>[TV] Living room</friendlyName>"
                           "<manufacturer>Samsung</manufacturer><modelName>UE40D5500</modelName>"
                           "</device></root>";

} // namespace

class TestDiscovery : public QObject {
    Q_OBJECT
private slots:
    // Pins the search byte for byte, header order included, then parses that same text back, so
    // that builder and parser can't drift apart unnoticed.
    void searchRoundTrip() {
        const std::string search = ssdp::BuildSearch(ssdp::kTvSearchTarget, 1);
        QCOMPARE(QByteArray::fromStdString(search),
                 QByteArray("M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\n"
                            "MAN: \"ssdp:discover\"\r\nMX: 1\r\n"
                            "ST: urn:samsung.com:device:RemoteControlReceiver:1\r\n\r\n"));
        const std::optional<ssdp::Search> s = ssdp::ParseSearch(search);
        // QVERIFY leaves the test on failure, so the lines after it may dereference s.
        QVERIFY(s);
        QCOMPARE(s->target, kTarget);
        QCOMPARE(s->mx, 1);
        QVERIFY(!ssdp::ParseSearch("M-SEARCH * HTTP/1.1\r\nMAN: \"ssdp:discover\"\r\nMX: 0\r\n"
                                   "ST: x\r\n\r\n")); // MX 1 to 120
        QVERIFY(!ssdp::ParseSearch("NOTIFY * HTTP/1.1\r\nMAN: \"ssdp:discover\"\r\nMX: 1\r\n"
                                   "ST: x\r\n\r\n"));
        // Follows from the HOST line, which names the multicast group here; unicastSearch has the
        // opposite case.
        QVERIFY(s->toGroup);
    }

    // A search sent to one device names it in HOST. It carries MX, which
    // GSSDP insists on; without one it is still a search, to be answered
    // at once, where one to the group without MX is none.
    void unicastSearch() {
        // The builder takes no MX argument; the parsed result below shows that it writes 1 itself.
        const std::string search = ssdp::BuildUnicastSearch(ssdp::kTvSearchTarget, "127.0.0.1");
        QVERIFY(search.find("\r\nHOST: 127.0.0.1:1900\r\n") != std::string::npos);
        const std::optional<ssdp::Search> s = ssdp::ParseSearch(search);
        QVERIFY(s && !s->toGroup && s->mx == 1);
        const std::optional<ssdp::Search> bare = ssdp::ParseSearch(
            "M-SEARCH * HTTP/1.1\r\nHOST: 198.18.0.1:1900\r\nMAN: \"ssdp:discover\"\r\n"
            "ST: ssdp:all\r\n\r\n");
        // An mx of 0 means that the header was absent. It can't be confused with a written "MX:
        // 0", since searchRoundTrip shows that being refused.
        QVERIFY(bare && !bare->toGroup && bare->mx == 0);
        QVERIFY(!ssdp::ParseSearch("M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\n"
                                   "MAN: \"ssdp:discover\"\r\nST: ssdp:all\r\n\r\n"));
    }

    // The rows aim at where calendar arithmetic slips: day zero, a leap day in a century year, a
    // time within a day and the last second before a year changes. In the afternoon row,
    // 1797860700 is 20808 whole days and 49500 seconds, and 49500 seconds is 13:45:00. Day 0 was a
    // Thursday and 20808 leaves 4 when divided by 7, hence Monday.
    void httpDate_data() {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("date");
        QTest::newRow("the epoch") << qint64(0) << "Thu, 01 Jan 1970 00:00:00 GMT";
        QTest::newRow("a leap day") << qint64(951782400) << "Tue, 29 Feb 2000 00:00:00 GMT";
        QTest::newRow("an afternoon") << qint64(1797860700) << "Mon, 21 Dec 2026 13:45:00 GMT";
        QTest::newRow("a year's last second")
            << qint64(1798761599) << "Thu, 31 Dec 2026 23:59:59 GMT";
    }
    void httpDate() {
        QFETCH(qint64, seconds);
        QFETCH(QString, date);
        QCOMPARE(QString::fromStdString(ssdp::HttpDate(seconds)), date);
    }

    // Of the four values given, the first becomes NT, the second USN, the third LOCATION and the
    // fourth SERVER.
    void announcements() {
        const std::string alive =
            ssdp::BuildAlive({"upnp:rootdevice", "uuid:1::upnp:rootdevice", "http://a/d.xml", "S"});
        QCOMPARE(QByteArray::fromStdString(alive),
                 QByteArray("NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\n"
                            "CACHE-CONTROL: max-age=1800\r\nLOCATION: http://a/d.xml\r\n"
                            "NT: upnp:rootdevice\r\nNTS: ssdp:alive\r\nSERVER: S\r\n"
                            "USN: uuid:1::upnp:rootdevice\r\n\r\n"));
        // Location and server stay empty because a byebye carries neither, nor a CACHE-CONTROL
        // line: the expected text holds only NT, NTS and USN after HOST.
        const std::string bye = ssdp::BuildByebye({"uuid:1", "uuid:1", {}, {}});
        QCOMPARE(QByteArray::fromStdString(bye),
                 QByteArray("NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\n"
                            "NT: uuid:1\r\nNTS: ssdp:byebye\r\nUSN: uuid:1\r\n\r\n"));
        // A search listener passes them over.
        QVERIFY(!ssdp::ParseSearch(alive) && !ssdp::ParseAnswer(alive));
    }

    // Each rejected row is there for the flaw in its name. ParseAnswer gives no partial result:
    // one such flaw costs the whole datagram, even where a usable location could be read from it.
    void answers_data() {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<QString>("location"); // empty: rejected
        const std::string loc = "http://198.18.0.1:7676/description.xml";
        QTest::newRow("a TV's answer")
            << QByteArray::fromStdString(TvAnswer(loc)) << QString::fromStdString(loc);
        // Also has no blank after the colon, and a target of plain "x". The parser accepts any
        // target here; dropping answers for other targets is left to FindTvs, as findTvs shows.
        QTest::newRow("header names in any case")
            << QByteArray("HTTP/1.1 200 OK\r\nlocation:http://1.2.3.4/d.xml\r\nst: x\r\n\r\n")
            << "http://1.2.3.4/d.xml";
        QTest::newRow("not 200") << QByteArray("HTTP/1.1 404 Not Found\r\nLOCATION: http://a/\r\n"
                                               "ST: x\r\n\r\n")
                                 << "";
        QTest::newRow("no location") << QByteArray("HTTP/1.1 200 OK\r\nST: x\r\n\r\n") << "";
        // The location is what FindTvs fetches next, so a scheme other than http has to be stopped
        // here.
        QTest::newRow("location not http")
            << QByteArray("HTTP/1.1 200 OK\r\nLOCATION: file:///etc/passwd\r\nST: x\r\n\r\n") << "";
        QTest::newRow("bare LF line ends")
            << QByteArray("HTTP/1.1 200 OK\nLOCATION: http://a/\nST: x\n\n") << "";
        // With the row after it, this fixes the end of an answer: the empty line must be there,
        // and nothing may follow it.
        QTest::newRow("no final empty line")
            << QByteArray("HTTP/1.1 200 OK\r\nLOCATION: http://a/\r\nST: x\r\n") << "";
        QTest::newRow("a body after the head")
            << QByteArray("HTTP/1.1 200 OK\r\nLOCATION: http://a/\r\nST: x\r\n\r\nbody") << "";
        QTest::newRow("header without a colon")
            << QByteArray("HTTP/1.1 200 OK\r\nLOCATION http://a/\r\nST: x\r\n\r\n") << "";
        QTest::newRow("NUL inside")
            << QByteArray("HTTP/1.1 200 OK\r\nLOCATION: http://a/\0x\r\nST: x\r\n\r\n", 44) << "";
        // 42 headers in all: LOCATION, ST and 40 fillers. The head is otherwise well-formed, so it
        // is the number that gets it refused.
        QTest::newRow("too many headers")
            << QByteArray("HTTP/1.1 200 OK\r\nLOCATION: http://a/\r\nST: x\r\n") +
                   QByteArray("X: y\r\n").repeated(40) + "\r\n"
            << "";
        QTest::newRow("empty") << QByteArray() << "";
    }
    void answers() {
        QFETCH(QByteArray, datagram);
        QFETCH(QString, location);
        const std::optional<ssdp::Answer> a = ssdp::ParseAnswer(datagram.toStdString());
        // One column serves both outcomes: an empty location expects no value at all, not an
        // answer whose location is empty.
        QCOMPARE(a.has_value(), !location.isEmpty());
        if (a)
            QCOMPARE(QString::fromStdString(a->location), location);
    }

    // Where parsed is false, the name and model columns are not looked at.
    void description_data() {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("model");
        QTest::newRow("a TV's") << QByteArray(kDescription) << true << "[TV] Living room"
                                << "UE40D5500";
        // Elements are matched without their prefix. The missing modelName gives an empty model
        // and does not fail the parse.
        QTest::newRow("with a namespace prefix")
            << QByteArray("<u:root xmlns:u=\"urn:x\"><u:device><u:friendlyName>A</u:friendlyName>"
                          "</u:device></u:root>")
            << true << "A"
            << "";
        QTest::newRow("not well-formed") << QByteArray("<root><device>") << false << ""
                                         << "";
        // A declared entity can make a short text expand into a huge one, so the whole description
        // is refused, not just the name that uses it.
        QTest::newRow("entity declarations are refused")
            << QByteArray(
                   "<!DOCTYPE r [<!ENTITY a \"aaaa\">]><root><friendlyName>&a;</friendlyName>"
                   "</root>")
            << false << ""
            << "";
        // The limit is 256 bytes of UTF-8, not characters. In the next row 255 bytes and a
        // two-byte é would make 257, so the name stops at 255; 254 bytes and a three-byte € would
        // make 257 too, so the model stops at 254.
        QTest::newRow("long names are cut")
            << QByteArray("<root><friendlyName>") + QByteArray(1000, 'n') + "</friendlyName></root>"
            << true << QString(256, 'n') << "";
        // Cut at a character, never inside one (é is two bytes, € three).
        QTest::newRow("cut before a character that would not fit")
            << QByteArray("<root><friendlyName>") + QByteArray(255, 'n') +
                   "\xc3\xa9</friendlyName><modelName>" + QByteArray(254, 'm') +
                   "\xe2\x82\xac</modelName></root>"
            << true << QString(255, 'n') << QString(254, 'm');
        // 254 bytes and the two of é make exactly 256, so é stays and only the x after it is cut.
        QTest::newRow("a character that fits whole")
            << QByteArray("<root><friendlyName>") + QByteArray(254, 'n') +
                   "\xc3\xa9x</friendlyName></root>"
            << true << QString(254, 'n') + "\u00e9"
            << "";
        // A line break from an entity is kept here; the tools show it escaped.
        QTest::newRow("character references")
            << QByteArray("<root><friendlyName>real&#10;6.6.6.6&#9;[TV] Fake</friendlyName></root>")
            << true << "real\n6.6.6.6\t[TV] Fake"
            << "";
        // As UPnP stacks read element texts: without the blanks around them.
        QTest::newRow("blanks around a name")
            << QByteArray("<root><device><friendlyName>\n   [TV] Living room\n </friendlyName>"
                          "<modelName>\tUE40D5500 </modelName></device></root>")
            << true << "[TV] Living room"
            << "UE40D5500";
        // The remote-control device embedded under a media renderer: its own
        // name and model, not the root's.
        QTest::newRow("an embedded device of the type asked for")
            << QByteArray("<root><device><deviceType>urn:schemas-upnp-org:device:MediaRenderer:1"
                          "</deviceType><friendlyName>Renderer</friendlyName><modelName>MR"
                          "</modelName><deviceList><device><deviceType> "
                          "urn:samsung.com:device:RemoteControlReceiver:1</deviceType>"
                          "<friendlyName>[TV] Den</friendlyName><modelName>UE46D</modelName>"
                          "</device></deviceList></device></root>")
            << true << "[TV] Den"
            << "UE46D";
    }
    void description() {
        QFETCH(QByteArray, xml);
        QFETCH(bool, parsed);
        QFETCH(QString, name);
        QFETCH(QString, model);
        // The second argument is the device type wanted. It decides which device's name and model
        // are taken when a description nests several.
        const std::optional<ssdp::DeviceDescription> d =
            ssdp::ParseDeviceDescription(xml.toStdString(), ssdp::kTvSearchTarget);
        QCOMPARE(d.has_value(), parsed);
        if (d) {
            QCOMPARE(QString::fromStdString(d->friendlyName), name);
            QCOMPARE(QString::fromStdString(d->modelName), model);
        }
    }

    // The search over the seam: one search per interface (sent twice), each
    // TV once, answers for other targets and malformed ones left out, and
    // the description fetched where there is one.
    void findTvs() {
        test::RecordingSsdpNetwork net;
        net.interfaces = {{198, 18, 0, 2}, {198, 19, 0, 2}};
        const std::string a = "http://198.18.0.1:7676/d.xml";
        const std::string b = "http://198.19.0.7/d.xml";
        net.answers = {{{198, 18, 0, 1}, TvAnswer(a)},
                       {{198, 18, 0, 1}, TvAnswer(a)}, // the second search's answer
                       {{198, 18, 0, 9}, TvAnswer("http://198.18.0.9/", "upnp:rootdevice")},
                       {{198, 18, 0, 8}, "junk"},
                       {{198, 19, 0, 7}, TvAnswer(b)}};
        net.descriptions[a] = kDescription;
        const std::vector<ssdp::FoundTv> tvs = ssdp::FindTvs(net, std::chrono::milliseconds(200));
        // The three targets, twice, on each interface.
        QCOMPARE(net.searches.size(), std::size_t(12));
        QVERIFY(net.searches[0].find("ST: urn:samsung.com:device:RemoteControlReceiver:1\r\n") !=
                std::string::npos);
        QVERIFY(net.searches[1].find("ST: urn:dial-multiscreen-org:service:dial:1\r\n") !=
                std::string::npos);
        QCOMPARE(tvs.size(), std::size_t(2));
        QCOMPARE(tvs[0].protocol, std::string("legacy"));
        QCOMPARE(tvs[0].address, std::string("198.18.0.1"));
        QCOMPARE(tvs[0].name, std::string("[TV] Living room"));
        QCOMPARE(tvs[0].model, std::string("UE40D5500"));
        QCOMPARE(tvs[1].address, std::string("198.19.0.7"));
        QCOMPARE(tvs[1].name, std::string()); // no description to be had
        QCOMPARE(net.fetched, (std::vector<std::string>{a, b}));
    }

    // The kinds told apart: what answers at :8001/api/v2/ is a newer TV
    // (its word for the kind, name and MAC); a TV that answered the
    // remote-control target alone is legacy; a DIAL device that is no TV is
    // left out; a TV that answered both targets is listed once.
    void findsBothKinds() {
        test::RecordingSsdpNetwork net;
        const std::string legacy = "http://198.18.0.1:7676/d.xml";
        const std::string newer = "http://198.18.0.2:8001/dial.xml";
        const std::string both = "http://198.18.0.3/rc.xml";
        net.answers = {{{198, 18, 0, 1}, TvAnswer(legacy)},
                       {{198, 18, 0, 2}, TvAnswer(newer, kDialTarget)},
                       {{198, 18, 0, 4}, TvAnswer("http://198.18.0.4/cast.xml", kDialTarget)},
                       {{198, 18, 0, 3}, TvAnswer("http://198.18.0.3/dial.xml", kDialTarget)},
                       {{198, 18, 0, 3}, TvAnswer(both)}};
        net.descriptions[legacy] = kDescription;
        net.descriptions["http://198.18.0.2:8001/api/v2/"] = "wss,Bedroom,7e:1a:00:00:00:02";
        net.descriptions["http://198.18.0.3:8001/api/v2/"] = "ws,Kitchen,";
        net.descriptions["http://198.18.0.4:8001/api/v2/"] = "not a TV";
        const auto read = [](std::string_view body) -> std::optional<ssdp::TvInfo> {
            const std::string text(body);
            const std::size_t a = text.find(','), b = text.rfind(',');
            if (a == std::string::npos)
                return std::nullopt;
            return ssdp::TvInfo{text.substr(0, a), text.substr(a + 1, b - a - 1), "UE40KU6000",
                                text.substr(b + 1), ""};
        };
        const std::vector<ssdp::FoundTv> tvs =
            ssdp::FindTvs(net, std::chrono::milliseconds(200), read);
        QCOMPARE(tvs.size(), std::size_t(3));
        QCOMPARE(tvs[0].address + " " + tvs[0].protocol + " " + tvs[0].name,
                 std::string("198.18.0.1 legacy [TV] Living room"));
        QCOMPARE(tvs[1].address + " " + tvs[1].protocol + " " + tvs[1].name + " " + tvs[1].mac,
                 std::string("198.18.0.2 wss Bedroom 7e:1a:00:00:00:02"));
        QCOMPARE(tvs[1].model, std::string("UE40KU6000")); // no description: the TV's own word
        QCOMPARE(tvs[2].address + " " + tvs[2].protocol + " " + tvs[2].location,
                 std::string("198.18.0.3 ws http://198.18.0.3/dial.xml"));
    }

    // A newer TV that serves its description and its API on a port other
    // than 8001 is asked there first, and where it is a plain one, the
    // port its API names comes with it.
    void infoOnTheDescriptionsPort() {
        test::RecordingSsdpNetwork net;
        net.answers = {
            {{198, 18, 0, 9}, TvAnswer("http://198.18.0.9:8123/description.xml", kDialTarget)}};
        net.descriptions["http://198.18.0.9:8123/api/v2/"] = "ws,Den";
        const auto read = [](std::string_view body) -> std::optional<ssdp::TvInfo> {
            if (body != "ws,Den")
                return std::nullopt;
            return ssdp::TvInfo{"ws", "Den", "UE40KU6000", "", "8123"};
        };
        const std::vector<ssdp::FoundTv> tvs =
            ssdp::FindTvs(net, std::chrono::milliseconds(200), read);
        QCOMPARE(tvs.size(), std::size_t(1));
        QCOMPARE(tvs[0].protocol + " " + tvs[0].port, std::string("ws 8123"));
        QVERIFY(std::find(net.fetched.begin(), net.fetched.end(),
                          "http://198.18.0.9:8001/api/v2/") == net.fetched.end());

        // A second TV on the same address, on a port of its own: found too;
        // the first one answering again is not listed twice.
        test::RecordingSsdpNetwork two;
        two.answers = {
            {{198, 18, 0, 9}, TvAnswer("http://198.18.0.9:8123/description.xml", kDialTarget)},
            {{198, 18, 0, 9}, TvAnswer("http://198.18.0.9:8124/description.xml", kDialTarget)},
            {{198, 18, 0, 9}, TvAnswer("http://198.18.0.9:8123/description.xml", kDialTarget)}};
        two.descriptions["http://198.18.0.9:8123/api/v2/"] = "ws,Den";
        two.descriptions["http://198.18.0.9:8124/api/v2/"] = "ws,Den";
        QCOMPARE(ssdp::FindTvs(two, std::chrono::milliseconds(200), read).size(), std::size_t(2));
    }

    // Each TV is handed on as soon as it is described: before the search
    // waits for the next answer. false from the handler ends the search.
    void toldAtOnce() {
        test::RecordingSsdpNetwork net;
        const std::string a = "http://198.18.0.1/d.xml", b = "http://198.18.0.2/d.xml";
        net.answers = {{{198, 18, 0, 1}, TvAnswer(a)}, {{198, 18, 0, 2}, TvAnswer(b)}};
        net.descriptions[a] = kDescription;
        ssdp::FindOptions options;
        options.found = [&](const ssdp::FoundTv& tv) {
            net.events.push_back("told " + tv.address + " " + tv.name);
            return true;
        };
        QCOMPARE(ssdp::FindTvs(net, std::chrono::milliseconds(100), options).size(),
                 std::size_t(2));
        const std::vector<std::string> firstFour(net.events.begin(), net.events.begin() + 4);
        QCOMPARE(firstFour,
                 (std::vector<std::string>{"receive", "fetch " + a,
                                           "told 198.18.0.1 [TV] Living room", "receive"}));

        test::RecordingSsdpNetwork first;
        first.answers = net.answers;
        int told = 0;
        options.found = [&](const ssdp::FoundTv&) { return ++told < 1; };
        QCOMPARE(ssdp::FindTvs(first, std::chrono::seconds(30), options).size(), std::size_t(1));
        QCOMPARE(told, 1);
        // What had come in by then is read without waiting (a renderer's
        // answer), and the other TV's answer is not described.
        QCOMPARE(first.events,
                 (std::vector<std::string>{"receive", "fetch " + a, "receive", "receive"}));
    }

    // A TV has the renderer that answered from its address, whether that
    // answer came before the TV's (told with it) or after (in the list),
    // even after the handler ended the search; one whose description is on
    // another host is not taken, and a renderer with no TV at its address is
    // no TV.
    void renderers() {
        const std::string renderer(ssdp::kMediaRendererTarget);
        test::RecordingSsdpNetwork net;
        net.answers = {{{198, 18, 0, 2}, TvAnswer("http://198.18.0.2:9197/dmr", renderer)},
                       {{198, 18, 0, 2}, TvAnswer("http://198.18.0.2/d.xml")},
                       {{198, 18, 0, 1}, TvAnswer("http://198.18.0.1/d.xml")},
                       {{198, 18, 0, 1}, TvAnswer("http://198.18.0.66:9197/dmr", renderer)},
                       {{198, 18, 0, 1}, TvAnswer("http://198.18.0.1:9197/dmr", renderer)},
                       {{198, 18, 0, 1}, TvAnswer("http://198.18.0.1:9198/other", renderer)},
                       {{198, 18, 0, 7}, TvAnswer("http://198.18.0.7:9197/dmr", renderer)}};
        ssdp::FindOptions options;
        std::vector<std::string> told;
        options.found = [&](const ssdp::FoundTv& tv) {
            told.push_back(tv.address + " " + tv.renderer);
            return tv.address != "198.18.0.1";
        };
        const std::vector<ssdp::FoundTv> tvs =
            ssdp::FindTvs(net, std::chrono::milliseconds(100), options);
        QCOMPARE(told, (std::vector<std::string>{"198.18.0.2 http://198.18.0.2:9197/dmr",
                                                 "198.18.0.1 "}));
        QCOMPARE(tvs.size(), std::size_t(2));
        QCOMPARE(tvs[1].address + " " + tvs[1].renderer,
                 std::string("198.18.0.1 http://198.18.0.1:9197/dmr"));
        QVERIFY(net.searches[2].find("ST: urn:schemas-upnp-org:device:MediaRenderer:1\r\n") !=
                std::string::npos);

        // What is read after the end is bounded: a flood does not hold it up.
        test::RecordingSsdpNetwork flood;
        flood.answers = {{{198, 18, 0, 1}, TvAnswer("http://198.18.0.1/d.xml")}};
        flood.answers.insert(flood.answers.end(), 1000, {{198, 18, 0, 1}, "junk"});
        options.found = [](const ssdp::FoundTv&) { return false; };
        QCOMPARE(ssdp::FindTvs(flood, std::chrono::milliseconds(100), options).size(),
                 std::size_t(1));
        QVERIFY(std::count(flood.events.begin(), flood.events.end(), "receive") < 100);
    }

    // A TV up to 2015 that answers DIAL first is no newer TV (nothing at
    // :8001), but its remote-control answer after it makes it a legacy one.
    void dialFirstThenRemoteControl() {
        // Guards against settling an address too early: a DIAL answer that leads to no newer TV
        // must not make FindTvs ignore later answers from the same address.
        test::RecordingSsdpNetwork net;
        const std::string dial = "http://198.18.0.5/dial.xml", rc = "http://198.18.0.5/rc.xml";
        net.answers = {{{198, 18, 0, 5}, TvAnswer(dial, kDialTarget)},
                       {{198, 18, 0, 5}, TvAnswer(rc)},
                       {{198, 18, 0, 5}, TvAnswer(rc)}};
        net.descriptions[rc] = kDescription;
        // Finds no newer TV whatever the reply, so the protocol can only come from the
        // remote-control answer.
        const auto read = [](std::string_view) { return std::optional<ssdp::TvInfo>(); };
        const std::vector<ssdp::FoundTv> tvs =
            ssdp::FindTvs(net, std::chrono::milliseconds(100), read);
        QCOMPARE(tvs.size(), std::size_t(1));
        QCOMPARE(tvs[0].protocol + " " + tvs[0].location + " " + tvs[0].name,
                 "legacy " + rc + " [TV] Living room");
        // :8001 asked once, the description once each.
        QCOMPARE(net.fetched,
                 (std::vector<std::string>{dial, "http://198.18.0.5:8001/api/v2/", rc}));
    }

    // One address searched by unicast (loopback too): no group search, and
    // no answer from anyone else taken.
    void oneHost() {
        test::RecordingSsdpNetwork net;
        const std::string here = "http://127.0.0.1:7676/d.xml";
        net.answers = {{{198, 18, 0, 9}, TvAnswer("http://198.18.0.9/d.xml")},
                       {{127, 0, 0, 1}, TvAnswer(here)}};
        ssdp::FindOptions options;
        options.host = ssdp::Ipv4Bytes{127, 0, 0, 1};
        const std::vector<ssdp::FoundTv> tvs =
            ssdp::FindTvs(net, std::chrono::milliseconds(100), options);
        QCOMPARE(tvs.size(), std::size_t(1));
        QCOMPARE(tvs[0].address, std::string("127.0.0.1"));
        QCOMPARE(net.searches.size(), std::size_t(6)); // the three targets, twice
        QCOMPARE(net.sentTo.size(), std::size_t(6));
        QVERIFY(net.sentTo[0] == (ssdp::Ipv4Bytes{127, 0, 0, 1}));
        QVERIFY(net.searches[0].find("HOST: 127.0.0.1:1900") != std::string::npos);
    }

    // Only four plain decimal parts pass. A lone 0 is fine, but "01" is not, as some parsers read
    // a leading zero as octal. Blanks are not trimmed, so a caller has to do that first.
    void ipv4_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("loopback") << "127.0.0.1" << true;
        QTest::newRow("edges") << "255.0.255.0" << true;
        QTest::newRow("a name") << "tv.local" << false;
        QTest::newRow("three parts") << "10.0.1" << false;
        QTest::newRow("over 255") << "10.0.0.256" << false;
        QTest::newRow("leading zero") << "10.0.0.01" << false;
        QTest::newRow("trailing dot") << "127.0.0.1." << false;
        QTest::newRow("blank") << " 10.0.0.1" << false;
        QTest::newRow("empty") << "" << false;
    }
    void ipv4() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(ssdp::ParseIpv4(text.toStdString()).has_value(), valid);
    }

    // Without a host to ask, searches go out per interface, so an empty interface list means
    // nothing is sent and the result is empty.
    void noInterfaceNoSearch() {
        test::RecordingSsdpNetwork net;
        net.interfaces.clear();
        QVERIFY(ssdp::FindTvs(net, std::chrono::milliseconds(50)).empty());
        QVERIFY(net.searches.empty());
    }
};

QTEST_GUILESS_MAIN(TestDiscovery)
#include "test_discovery.moc"
