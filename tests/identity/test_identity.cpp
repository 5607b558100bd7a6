#include "identity/host_info.h"
#include "identity/host_system.h"
#include "identity/hosts_database.h"
#include "identity/identity.h"
#include "identity/interfaces_linux.h"
#include "testing/recording_host_system.h"

#include <QFile>
#include <QTest>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

using namespace rimbota;

// QTest keeps table cells by meta type; this lets addColumn and QFETCH in stopRule carry the
// vector.
Q_DECLARE_METATYPE(std::vector<rimbota::AdapterAnswer>)

namespace {

// Takes ints so that byte literals need no casts. Give no more values than MacBytes holds, as the
// index is not checked; missing ones stay zero.
AdapterAnswer Mac(std::initializer_list<int> bytes) {
    MacBytes mac{};
    std::size_t i = 0;
    for (int b : bytes)
        mac[i++] = static_cast<std::uint8_t>(b);
    return mac;
}

// No address at all, as opposed to kZero, an address whose bytes are zero. The stop rule treats
// them differently: a zero address can become the id, a missing one cannot.
const AdapterAnswer kNone = std::nullopt;
const AdapterAnswer kZero = Mac({0, 0, 0, 0, 0, 0});

} // namespace

class TestIdentity : public QObject {
    Q_OBJECT
private slots:
    // The first address that isn't zero wins. A zero address is only a fallback, and with no
    // address at all the id is empty.
    void stopRule_data() {
        QTest::addColumn<std::vector<AdapterAnswer>>("answers");
        QTest::addColumn<QString>("expected");
        const AdapterAnswer real = Mac({0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E});
        // Not zero either, so going on past the first real address would show up as
        // 02-00-00-00-00-01.
        const AdapterAnswer other = Mac({0x02, 0, 0, 0, 0, 0x01});
        QTest::newRow("no adapters") << std::vector<AdapterAnswer>{} << "";
        QTest::newRow("first real") << std::vector{real, other} << "00-1A-2B-3C-4D-5E";
        QTest::newRow("zero then real") << std::vector{kZero, real} << "00-1A-2B-3C-4D-5E";
        QTest::newRow("only zeros") << std::vector{kZero, kZero} << "00-00-00-00-00-00";
        // The fallback must survive a later adapter without an address; otherwise the id would
        // come out empty.
        QTest::newRow("zero then none") << std::vector{kZero, kNone} << "00-00-00-00-00-00";
        // An adapter without an address is passed over instead of ending the search.
        QTest::newRow("none then real") << std::vector{kNone, real} << "00-1A-2B-3C-4D-5E";
        QTest::newRow("only none") << std::vector{kNone, kNone} << "";
        QTest::newRow("none, zero") << std::vector{kNone, kZero} << "00-00-00-00-00-00";
        // Each byte takes two capital digits: 0x0A is 0A and 0x09 is 09, not A and 9.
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

        // The host name is still available here, as in the first case, yet the display name must
        // not be built from it: without an address, none of the three fields is taken from the
        // host.
        test::RecordingHostSystem failing;
        failing.addresses.clear(); // the host name does not resolve
        TIdentity untouched;
        ApplyStartupIdentity(untouched, failing);
        QCOMPARE(untouched.DisplayName, std::string("Yelvox Samsung Remote"));
        QCOMPARE(untouched.PcAddress, std::string("192.168.1.33"));
        QCOMPARE(untouched.PcId, std::string("Samsung Reemote Widget"));
        QCOMPARE(failing.adapterCalls, 0); // the MAC is never asked for after a failed host lookup

        // Fails one step earlier, at the name. It reuses the identity that has already been
        // through a failed start, so a second failure must change nothing either.
        test::RecordingHostSystem noName;
        noName.hostNameWorks = false;
        ApplyStartupIdentity(untouched, noName);
        QCOMPARE(untouched.DisplayName, std::string("Yelvox Samsung Remote"));
        QCOMPARE(noName.adapterCalls, 0);
    }

    // Only a hosts line that asks the hosts file first, with no action of its
    // own, lets the file answer alone.
    void hostsFileComesFirst_data() {
        QTest::addColumn<QString>("nsswitch");
        QTest::addColumn<bool>("first");
        // What follows files doesn't matter, since by default the resolver stops at the first
        // source that succeeds.
        QTest::newRow("Debian's") << "passwd: files systemd\nhosts:          files dns\n" << true;
        QTest::newRow("files alone") << "hosts: files" << true;
        QTest::newRow("tab, blank before the colon, CR LF") << "\thosts\t :files\tmyhostname\r\n"
                                                            << true;
        QTest::newRow("comment after") << "hosts: files dns # then DNS\n" << true;
        QTest::newRow("DNS first") << "hosts: dns files\n" << false;
        // An action changes when the resolver goes on or stops, so the file's answer can no longer
        // be assumed to be the final one.
        QTest::newRow("an action for files") << "hosts: files [NOTFOUND=return] dns\n" << false;
        // Splitting at blanks alone would leave files[SUCCESS=continue] as one word. With this
        // action the resolver goes on to DNS even after a hit in the file.
        QTest::newRow("action glued on") << "hosts: files[SUCCESS=continue] dns\n" << false;
        QTest::newRow("commented out") << "#hosts: files dns\n" << false;
        QTest::newRow("no hosts line") << "passwd: files\n" << false;
        // Neither line is preferred; the doubtful case is left to the resolver.
        QTest::newRow("two hosts lines") << "hosts: files\nhosts: dns\n" << false;
        QTest::newRow("other database") << "hostsx: files\nnetworks: files\n" << false;
        QTest::newRow("empty") << "" << false;
    }
    void hostsFileComesFirst() {
        QFETCH(QString, nsswitch);
        QFETCH(bool, first);
        QCOMPARE(HostsFileComesFirst(nsswitch.toStdString()), first);
    }

    // An answer needs exactly one valid IPv4 line that carries the whole name, as canonical name
    // or alias, in upper or lower case. In the other cases the function returns no value.
    void hostsFileAnswer_data() {
        QTest::addColumn<QString>("hosts");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected"); // empty: left to the resolver
        const QString debian = "127.0.0.1\tlocalhost\n127.0.1.1\tpc.example.org\tpc\n\n"
                               "::1 localhost ip6-localhost ip6-loopback\n";
        QTest::newRow("alias") << debian << "pc"
                               << "127.0.1.1";
        QTest::newRow("canonical name, other case") << debian << "PC.Example.ORG"
                                                    << "127.0.1.1";
        QTest::newRow("not there") << debian << "other"
                                   << "";
        QTest::newRow("a prefix is not the name") << debian << "p"
                                                  << "";
        QTest::newRow("only an IPv6 line") << "::1 pc\n"
                                           << "pc"
                                           << "";
        // The IPv6 line doesn't count as a match, so one IPv4 line remains and gives the answer.
        QTest::newRow("IPv6 line passed over") << "fe80::1 pc\n192.0.2.9 pc\n"
                                               << "pc"
                                               << "192.0.2.9";
        QTest::newRow("two lines: the resolver orders them") << "192.0.2.1 pc\n198.51.100.1 pc\n"
                                                             << "pc"
                                                             << "";
        // If the commented line counted, there would be two matches and no answer.
        QTest::newRow("commented line") << "#192.0.2.1 pc\n192.0.2.2 pc # this one\n"
                                        << "pc"
                                        << "192.0.2.2";
        QTest::newRow("name in a comment") << "192.0.2.1 other #pc\n"
                                           << "pc"
                                           << "";
        QTest::newRow("CR LF and blanks") << "  192.0.2.3 \t pc \r\n"
                                          << "pc"
                                          << "192.0.2.3";
        QTest::newRow("no line break at the end") << "192.0.2.4 pc"
                                                  << "pc"
                                                  << "192.0.2.4";
        // Some address parsers read a leading zero as octal, so the text has no single meaning and
        // is refused.
        QTest::newRow("leading zero is no address") << "192.0.2.05 pc\n"
                                                    << "pc"
                                                    << "";
        // Cut down to a byte, 256 would wrap to 0 and give 192.0.2.0.
        QTest::newRow("byte over 255") << "192.0.2.256 pc\n"
                                       << "pc"
                                       << "";
        // The classic inet_aton() reading would accept this as 192.0.0.2.
        QTest::newRow("three parts") << "192.0.2 pc\n"
                                     << "pc"
                                     << "";
        QTest::newRow("address alone") << "192.0.2.1\n"
                                       << "pc"
                                       << "";
        // A zero address is a real answer, so "no answer" has to be told by the empty optional and
        // not by the value.
        QTest::newRow("zero is a number") << "0.0.0.0 pc\n"
                                          << "pc"
                                          << "0.0.0.0";
    }
    void hostsFileAnswer() {
        QFETCH(QString, hosts);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        const auto answer = OnlyIPv4InHostsFile(hosts.toStdString(), name.toStdString());
        // No answer becomes a null QString, which compares equal to the table's empty text. A
        // formatted address is never empty, so the two cases can't be confused.
        QCOMPARE(answer ? QString::fromStdString(FormatIPv4(*answer)) : QString(), expected);
    }

    // Where this machine's hosts file names it, the short way gives what the
    // system's resolver gives (which then answers from the file too, so no
    // query leaves the machine).
    void hostsFileAgreesWithResolver() {
        char host[256] = {};
        // gethostname() may leave a cut-off name without its ending zero; the last byte, kept out
        // of its reach, supplies one.
        QVERIFY(::gethostname(host, sizeof host - 1) == 0);
        QFile nsswitch("/etc/nsswitch.conf");
        QFile hosts("/etc/hosts");
        if (!nsswitch.open(QIODevice::ReadOnly) || !hosts.open(QIODevice::ReadOnly))
            QSKIP("no nsswitch.conf or hosts file here");
        const auto fromFile = OnlyIPv4InHostsFile(hosts.readAll().toStdString(), host);
        // If another source could answer first, the two results might rightly differ, so there is
        // nothing to compare.
        if (!HostsFileComesFirst(nsswitch.readAll().toStdString()) || !fromFile)
            QSKIP("the hosts file does not answer for this machine's name here");
        addrinfo hints{};
        // Only IPv4 is asked for, as the file reading gives nothing else. Naming one socket type
        // avoids a repeat of each address for every type.
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* result = nullptr;
        QCOMPARE(::getaddrinfo(host, nullptr, &hints, &result), 0);
        std::array<std::uint8_t, 4> resolver{};
        std::memcpy(resolver.data(),
                    &reinterpret_cast<const sockaddr_in*>(result->ai_addr)->sin_addr, 4);
        ::freeaddrinfo(result);
        QCOMPARE(FormatIPv4(*fromFile), FormatIPv4(resolver));
        QCOMPARE(FormatIPv4(*FirstIPv4Address(host)), FormatIPv4(resolver));
    }

    // The routing socket's lists are getifaddrs()'s: the same links with
    // their flags and hardware addresses, the same IPv4 addresses on the same
    // interfaces.
    void routingSocketAgreesWithGetifaddrs() {
        using namespace linux_interfaces;
        std::optional<Snapshot> socket, reference;
        // The lists could change between the two readings; a few tries.
        for (int attempt = 0; attempt < 3; ++attempt) {
            // Both lists are read anew on each try, so that the pair compared was taken close
            // together.
            socket = FromRoutingSocket();
            reference = FromGetifaddrs();
            QVERIFY(socket && reference);
            if (socket->links.size() == reference->links.size() &&
                socket->addresses.size() == reference->addresses.size())
                break;
        }
        // Two empty lists would agree without testing anything; even a machine off the network
        // normally has its loopback link.
        QVERIFY(!socket->links.empty());
        // A failed QCOMPARE leaves the test, so the loop below can't index past the shorter list.
        // Entries are compared by position, so the order must agree too.
        QCOMPARE(socket->links.size(), reference->links.size());
        for (std::size_t i = 0; i < socket->links.size(); ++i) {
            QCOMPARE(socket->links[i].index, reference->links[i].index);
            QCOMPARE(socket->links[i].flags, reference->links[i].flags);
            QVERIFY(socket->links[i].hardware == reference->links[i].hardware);
        }
        QCOMPARE(socket->addresses.size(), reference->addresses.size());
        for (std::size_t i = 0; i < socket->addresses.size(); ++i) {
            QCOMPARE(socket->addresses[i].index, reference->addresses[i].index);
            QCOMPARE(FormatIPv4(socket->addresses[i].address),
                     FormatIPv4(reference->addresses[i].address));
        }
    }

    // The real system's parts give texts of the right form. Only names the
    // hosts file has are looked up: no query leaves this machine.
    void systemLookups() {
        const std::unique_ptr<HostSystem> system = CreateSystemHostSystem();
        std::string name;
        QVERIFY(system->HostName(name));
        QVERIFY(!name.empty());
        const std::optional<std::array<std::uint8_t, 4>> loopback =
            system->ResolveIPv4("localhost");
        QVERIFY(loopback);
        QCOMPARE(int((*loopback)[0]), 127);
        const QString address = QString::fromStdString(
            FormatIPv4(ChooseHostAddress(*loopback, system->UpInterfaceAddresses())));
        QVERIFY2(QRegularExpression("^\\d{1,3}(\\.\\d{1,3}){3}$").match(address).hasMatch(),
                 qPrintable(address));
        const QString id = QString::fromStdString(GetMacAddress(*system));
        QVERIFY2(id.isEmpty() ||
                     QRegularExpression("^[0-9A-F]{2}(-[0-9A-F]{2}){5}$").match(id).hasMatch(),
                 qPrintable(id));
    }
};

// Runs on QCoreApplication, so no display is needed. The moc output is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestIdentity)
#include "test_identity.moc"
