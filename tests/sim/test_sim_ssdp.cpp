// The simulator as an SSDP device: which searches get which answers, and
// how long a search to the group waits for them.

#include "discovery/ssdp.h"
#include "sim/ssdp.h"

#include <QTest>

using namespace rimbota;

// Calls the simulator's answering code directly and checks the datagrams, delays and HTTP replies
// it returns, with no socket opened here. Qt runs answers() once for each row of answers_data(),
// and each datagram goes back through ssdp::ParseAnswer, so what the device writes must also be
// readable by the discovery side. Delays are compared as returned durations and are not waited
// for. The slots share no state, so they can run in any order.
class TestTvSimSsdp : public QObject {
    Q_OBJECT
private slots:
    void answers_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("answered"); // the STs, in order
        // The length is passed along with the pointer, so the conversion does not rely on a
        // terminating null.
        const QString uuid = QString::fromUtf8(cli::kSimUuid.data(), int(cli::kSimUuid.size()));
        const QString type = "urn:dial-multiscreen-org:device:dial:1";
        const QString service = "urn:dial-multiscreen-org:service:dial:1";
        QTest::newRow("everything")
            << "ssdp:all" << QStringList{"upnp:rootdevice", uuid, type, service};
        QTest::newRow("root devices") << "upnp:rootdevice" << QStringList{"upnp:rootdevice"};
        QTest::newRow("its uuid") << uuid << QStringList{uuid};
        QTest::newRow("its type") << type << QStringList{type};
        QTest::newRow("its service") << service << QStringList{service};
        QTest::newRow("another uuid")
            << "uuid:00000000-0000-0000-0000-000000000000" << QStringList{};
        QTest::newRow("another type")
            << "urn:samsung.com:device:RemoteControlReceiver:1" << QStringList{};
    }
    void answers() {
        QFETCH(QString, target);
        QFETCH(QStringList, answered);
        const cli::SsdpDevice device{std::string(ssdp::kDialDeviceType),
                                     std::string(ssdp::kDialSearchTarget),
                                     "http://127.0.0.1:8001/d", false, std::string(cli::kSimUuid)};
        QStringList got;
        // A target the device does not answer gives no datagrams, so the loop is skipped and the
        // final comparison with an empty list is the whole check.
        for (const std::string& datagram : device.AnswersTo({target.toStdString(), 1, true})) {
            const std::optional<ssdp::Answer> a = ssdp::ParseAnswer(datagram);
            QVERIFY(a);
            QCOMPARE(a->location, std::string("http://127.0.0.1:8001/d"));
            // rfind with position 0 can match only at the start, which makes this a prefix test.
            QVERIFY(a->usn.rfind(std::string(cli::kSimUuid), 0) == 0);
            QVERIFY(datagram.find("\r\nDATE: ") != std::string::npos);
            got << QString::fromStdString(a->target);
        }
        QCOMPARE(got, answered);
    }

    // Within MX (at most 5 s) for a search to the group, spread over it;
    // at once for one sent to the device, or when told to.
    void answerDelay() {
        cli::SsdpDevice device{"t", "", "http://h/", false, std::string(cli::kSimUuid)};
        // The fixed seed repeats the same draws on each run, so the bounds below do not fail at
        // random.
        std::minstd_rand random(7);
        std::chrono::milliseconds least(1000000), most(0);
        for (int i = 0; i < 400; ++i) {
            const auto d = device.AnswerDelay({"ssdp:all", 2, true}, random);
            least = std::min(least, d);
            most = std::max(most, d);
        }
        // With MX 2 the delays must reach into both the first and the last 200 ms of the 2000 ms
        // window; a constant or bunched delay fails one of the two checks.
        QVERIFY(least >= std::chrono::milliseconds(0) && least < std::chrono::milliseconds(200));
        QVERIFY(most < std::chrono::milliseconds(2000) && most > std::chrono::milliseconds(1800));
        // MX 120 would allow two minutes, so this passes only if the cap applies.
        for (int i = 0; i < 100; ++i)
            QVERIFY(device.AnswerDelay({"ssdp:all", 120, true}, random) <
                    std::chrono::milliseconds(5000));
        QCOMPARE(device.AnswerDelay({"ssdp:all", 3, false}, random).count(), 0);
        // Set last, because it would turn the spread measured above into zeros.
        device.atOnce = true;
        QCOMPARE(device.AnswerDelay({"ssdp:all", 3, true}, random).count(), 0);
    }

    void descriptionRequests() {
        const std::string xml = "<root/>";
        const std::string get = cli::DescriptionResponse("GET /description.xml HTTP/1.1\r\n", xml);
        const std::string head =
            cli::DescriptionResponse("HEAD /description.xml HTTP/1.1\r\n", xml);
        // The size check also keeps the subtraction below from wrapping around.
        QVERIFY(get.rfind("HTTP/1.1 200 OK\r\n", 0) == 0 && get.size() > xml.size());
        QCOMPARE(get.substr(get.size() - xml.size()), xml);
        QCOMPARE(head, get.substr(0, get.size() - xml.size())); // the same head, no body
        QVERIFY(cli::DescriptionResponse("GET /other HTTP/1.1\r\n", xml).rfind("HTTP/1.1 404", 0) ==
                0);
    }
};

QTEST_GUILESS_MAIN(TestTvSimSsdp)
#include "test_sim_ssdp.moc"
