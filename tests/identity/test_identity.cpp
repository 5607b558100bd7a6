#include "identity/host_info.h"
#include "identity/host_system.h"
#include "identity/identity.h"
#include "tests/support/recording_host_system.h"

#include <QTest>

using namespace rimbota;

Q_DECLARE_METATYPE(std::vector<rimbota::AdapterAnswer>)

namespace {

AdapterAnswer Mac(std::initializer_list<int> bytes) {
    MacBytes mac{};
    std::size_t i = 0;
    for (int b : bytes)
        mac[i++] = static_cast<std::uint8_t>(b);
    return mac;
}

const AdapterAnswer kNone = std::nullopt;
const AdapterAnswer kZero = Mac({0, 0, 0, 0, 0, 0});

} // namespace

class TestIdentity : public QObject {
    Q_OBJECT
private slots:
    void stopRule_data() {
        QTest::addColumn<std::vector<AdapterAnswer>>("answers");
        QTest::addColumn<QString>("expected");
        const AdapterAnswer real = Mac({0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E});
        const AdapterAnswer other = Mac({0x02, 0, 0, 0, 0, 0x01});
        QTest::newRow("no adapters") << std::vector<AdapterAnswer>{} << "";
        QTest::newRow("first real") << std::vector{real, other} << "00-1A-2B-3C-4D-5E";
        QTest::newRow("zero then real") << std::vector{kZero, real} << "00-1A-2B-3C-4D-5E";
        QTest::newRow("only zeros") << std::vector{kZero, kZero} << "00-00-00-00-00-00";
        QTest::newRow("zero then none") << std::vector{kZero, kNone} << "00-00-00-00-00-00";
        // An adapter without an address is passed over instead of ending the search.
        QTest::newRow("none then real") << std::vector{kNone, real} << "00-1A-2B-3C-4D-5E";
        QTest::newRow("only none") << std::vector{kNone, kNone} << "";
        QTest::newRow("none, zero") << std::vector{kNone, kZero} << "00-00-00-00-00-00";
        QTest::newRow("hex letters and leading zeros")
            << std::vector{Mac({0x0A, 0x1B, 0xFF, 0x00, 0x09, 0xC0})} << "0A-1B-FF-00-09-C0";
    }
    void stopRule() {
        QFETCH(std::vector<AdapterAnswer>, answers);
        QFETCH(QString, expected);
        QCOMPARE(QString::fromStdString(ChooseAdapterId(answers)), expected);
    }

    void loopbackAnswerReplaced_data() {
        QTest::addColumn<QString>("resolved");
        QTest::addColumn<QString>("expected");
        QTest::newRow("network address stands") << "192.0.2.7"
                                                << "192.0.2.7";
        QTest::newRow("127.0.1.1 replaced") << "127.0.1.1"
                                            << "10.1.2.3";
        QTest::newRow("127.0.0.1 replaced") << "127.0.0.1"
                                            << "10.1.2.3";
    }
    void loopbackAnswerReplaced() {
        QFETCH(QString, resolved);
        QFETCH(QString, expected);
        std::array<std::uint8_t, 4> r{};
        const QStringList parts = resolved.split('.');
        for (int i = 0; i < 4; ++i)
            r[std::size_t(i)] = static_cast<std::uint8_t>(parts[i].toInt());
        const std::vector<InterfaceAddress> interfaces = {
            {{127, 0, 0, 1}, true}, {{10, 1, 2, 3}, false}, {{172, 16, 0, 9}, false}};
        QCOMPARE(QString::fromStdString(FormatIPv4(ChooseHostAddress(r, interfaces))), expected);
        // With no interface but loopback, the loopback answer stands.
        QCOMPARE(QString::fromStdString(FormatIPv4(ChooseHostAddress(r, {{{127, 0, 0, 1}, true}}))),
                 resolved);
    }

    void startupRules() {
        test::RecordingHostSystem ok;
        ok.adapters = {}; // no adapter answers
        TIdentity identity;
        ApplyStartupIdentity(identity, ok);
        QCOMPARE(identity.DisplayName, std::string("LIVINGROOM  Tv Remote"));
        QCOMPARE(identity.PcAddress, std::string("10.1.2.3"));
        QCOMPARE(identity.PcId, std::string()); // no adapter: the empty id is taken as it is
        QCOMPARE(ok.adapterCalls, 1);

        test::RecordingHostSystem failing;
        failing.addresses.clear(); // the host name does not resolve
        TIdentity untouched;
        ApplyStartupIdentity(untouched, failing);
        QCOMPARE(untouched.DisplayName, std::string("Yelvox Samsung Remote"));
        QCOMPARE(untouched.PcAddress, std::string("192.168.1.33"));
        QCOMPARE(untouched.PcId, std::string("Samsung Reemote Widget"));
        QCOMPARE(failing.adapterCalls, 0); // the MAC is never asked for after a failed host lookup

        test::RecordingHostSystem noName;
        noName.hostNameWorks = false;
        ApplyStartupIdentity(untouched, noName);
        QCOMPARE(untouched.DisplayName, std::string("Yelvox Samsung Remote"));
        QCOMPARE(noName.adapterCalls, 0);
    }

    // The real lookups on this machine give texts of the right form.
    void systemLookups() {
        const std::unique_ptr<HostSystem> system = CreateSystemHostSystem();
        std::string name;
        std::string address;
        if (!GetLocalHostInfo(*system, name, address))
            QSKIP("this machine's host name does not resolve");
        QVERIFY(!name.empty() && name.size() <= kMaxHostName);
        QVERIFY(QRegularExpression("^\\d{1,3}(\\.\\d{1,3}){3}$")
                    .match(QString::fromStdString(address))
                    .hasMatch());
        const QString id = QString::fromStdString(GetMacAddress(*system));
        QVERIFY2(id.isEmpty() ||
                     QRegularExpression("^[0-9A-F]{2}(-[0-9A-F]{2}){5}$").match(id).hasMatch(),
                 qPrintable(id));
    }
};

QTEST_GUILESS_MAIN(TestIdentity)
#include "test_identity.moc"
