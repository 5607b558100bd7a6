// The remote without its widgets: what it sends, what it says, and what it
// stores, on recording seams.

#include "app/link_worker.h"
#include "app/remote_controller.h"
#include "remote/key_names.h"
#include "settings/settings_schema.h"
#include "testing/recording_remote.h"

#include <QSignalSpy>
#include <QTest>

using namespace rimbota;

namespace {

// A newer TV's channel that decides as a test says, from the worker.
class ScriptedWsConnection final : public WsConnection {
public:
    // opened, where given, gets each target the channel was opened for.
    ScriptedWsConnection(WsOpened::Outcome outcome, bool asks,
                         std::vector<WsTarget>* opened = nullptr)
        : m_outcome(outcome), m_asks(asks), m_opened(opened) {}
    WsOpened Open(const WsTarget& target, std::chrono::milliseconds, std::chrono::milliseconds,
                  const std::function<void()>& onWaiting) override {
        if (m_opened)
            m_opened->push_back(target);
        if (m_asks)
            onWaiting();
        WsOpened o;
        o.outcome = m_outcome;
        o.connected = true;
        if (m_outcome != WsOpened::Outcome::Allowed)
            o.error = "the TV said no";
        m_open = m_outcome == WsOpened::Outcome::Allowed;
        return o;
    }
    std::optional<std::string> Send(std::string_view) override {
        if (!m_open)
            return "not open";
        return std::nullopt;
    }
    void Close() override { m_open = false; }

private:
    WsOpened::Outcome m_outcome;
    bool m_asks;
    std::vector<WsTarget>* m_opened;
    bool m_open = false;
};

// The controller on recording seams, with every line it says kept.
struct Controller {
    // channel: a newer TV's; empty for one that refuses.
    explicit Controller(const QByteArray& settings,
                        std::function<std::unique_ptr<WsConnection>()> channel = nullptr)
        : seams(settings) {
        seams.sockets.connectError = 0;
        RemoteServices s = seams.Services();
        if (channel)
            s.wsConnection = std::move(channel);
        Make(s);
    }
    void Make(const RemoteServices& s) {
        c = std::make_unique<RemoteController>(s);
        QObject::connect(c.get(), &RemoteController::line,
                         [this](int, const QString& mode, const QString& message) {
                             lines << mode + " " + message;
                         });
        QObject::connect(c.get(), &RemoteController::notice,
                         [this](const QString& message) { notices << message; });
        c->OnTcpError = [this](TcpClient&, int) { lines << "Error Connect"; };
        c->Start();
    }
    std::string Read(const char* section, const char* key) const {
        return c->SettingsFile().ReadSetting(section, key, "-");
    }

    test::RecordingRemote seams;
    std::unique_ptr<RemoteController> c;
    QStringList lines;
    QStringList notices;
};

const QByteArray kLegacy = "[Samsung_TV]\r\nRemoteHost=127.0.0.1\r\nRemotePort=55000\r\n";

} // namespace

class TestRemoteController : public QObject {
    Q_OBJECT
private slots:
    // A TV up to 2015: the key goes at once, on this thread, and says so.
    void legacyKeys() {
        Controller r(kLegacy);
        r.c->SendLoggedKey(kKeyMute);
        QCOMPARE(r.seams.sockets.sent.size(), std::size_t(1));
        QCOMPARE(r.lines, QStringList{"Ok KEY_MUTE"});
        r.seams.sockets.connectError = ECONNREFUSED;
        r.c->SendText("hello");
        QCOMPARE(r.lines, (QStringList{"Ok KEY_MUTE", "Error Connect", "Error TEXT"}));
        QVERIFY(!r.c->NeedsTvAddress());
    }

    // A newer TV's decision, as the worker reports it: the lines of the
    // log, and one notice for what the user has to do, not one per key.
    void newerTvDecisions_data() {
        QTest::addColumn<int>("outcome");
        QTest::addColumn<bool>("asks");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("notices");
        using O = WsOpened::Outcome;
        QTest::newRow("allowed at once")
            << int(O::Allowed) << false << QStringList{"Ok KEY_MUTE", "Ok KEY_MUTE"} << 0;
        QTest::newRow("asked, then allowed")
            << int(O::Allowed) << true
            << QStringList{"TV Allow this PC on the TV", "TV The TV allows this PC", "Ok KEY_MUTE",
                           "Ok KEY_MUTE"}
            << 0;
        const QString refused = "TV The TV refuses this PC: allow it in the TV's settings";
        QTest::newRow("denied") << int(O::Denied) << false
                                << QStringList{refused, "Error KEY_MUTE", refused, "Error KEY_MUTE"}
                                << 1;
        const QString changed = "TV The TV's certificate changed: if the TV was reset, use "
                                "Forget this TV in Options";
        QTest::newRow("certificate changed")
            << int(O::CertificateChanged) << false
            << QStringList{changed, "Error KEY_MUTE", changed, "Error KEY_MUTE"} << 1;
    }
    void newerTvDecisions() {
        QFETCH(int, outcome);
        QFETCH(bool, asks);
        QFETCH(QStringList, lines);
        QFETCH(int, notices);
        Controller r("[Samsung_TV]\r\nRemoteHost=127.0.0.1\r\nProtocol=wss\r\n", [=] {
            return std::make_unique<ScriptedWsConnection>(WsOpened::Outcome(outcome), asks);
        });
        r.c->SendLoggedKey(kKeyMute);
        r.c->SendLoggedKey(kKeyMute);
        QTRY_COMPARE(r.lines, lines);
        QCOMPARE(r.notices.size(), notices);
        QVERIFY(r.seams.sockets.sent.empty()); // nothing on port 55000
    }

    // A newer TV whose address is a name: looked up through the window's
    // sockets, and the channel is opened to the address found; a name that
    // gives none is said, with no channel tried.
    void newerTvByName_data() {
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("opened");
        QTest::newRow("known") << QByteArray("tv.lan") << QStringList{"Ok KEY_MUTE"} << 1;
        QTest::newRow("unknown") << QByteArray("nope.lan")
                                 << QStringList{"Error Connect", "Error KEY_MUTE"} << 0;
    }
    void newerTvByName() {
        QFETCH(QByteArray, host);
        QFETCH(QStringList, lines);
        QFETCH(int, opened);
        std::vector<WsTarget> targets;
        Controller r("[Samsung_TV]\r\nRemoteHost=" + host + "\r\nProtocol=ws\r\n", [&] {
            return std::make_unique<ScriptedWsConnection>(WsOpened::Outcome::Allowed, false,
                                                          &targets);
        });
        r.seams.sockets.hosts["tv.lan"] = 0x7F000009u; // 127.0.0.9
        r.c->SendLoggedKey(kKeyMute);
        QTRY_COMPARE(r.lines, lines);
        QCOMPARE(int(targets.size()), opened);
        if (opened > 0) {
            QCOMPARE(targets[0].host, std::string("tv.lan"));
            QCOMPARE(targets[0].address, std::optional<std::uint32_t>(0x7F000009u));
        }
    }

    // A newer TV whose settings give no usable port: nothing is queued.
    void newerTvWithoutAPort() {
        Controller r("[Samsung_TV]\r\nRemoteHost=127.0.0.1\r\nRemotePort=x\r\nProtocol=ws\r\n");
        r.c->SendLoggedKey(kKeyMute);
        QCOMPARE(r.lines, (QStringList{"Error Connect", "Error KEY_MUTE"}));
        QVERIFY(!r.c->Worker());
    }

    // Options' Ok: six values stored, the PC's taken into the identity, and
    // the TV's kind settled; a port left at the old kind's follows the new.
    void optionsAndTheTvKind() {
        Controller r("[Samsung_TV]\r\nRemoteHost=127.0.0.1\r\nRemotePort=8002\r\nProtocol=wss\r\n");
        QSignalSpy taken(r.c.get(), &RemoteController::tvKindTaken);
        RemoteController::OptionsValues v = r.c->OptionsFor({});
        QCOMPARE(v.tvPort, "8002");
        QCOMPARE(v.tvKind, RemoteController::TvKind::Since2016);
        v.tvHost = "127.0.0.2";
        v.pcAddress = "10.9.8.7";
        v.tvKind = RemoteController::TvKind::Until2015;
        r.c->TakeOptions(v);
        QCOMPARE(taken.size(), 1); // the user named the kind: the TV is not asked
        QCOMPARE(r.Read("Samsung_TV", "RemoteHost"), std::string("127.0.0.2"));
        QCOMPARE(r.Read("Samsung_TV", "Protocol"), std::string("legacy"));
        QCOMPARE(r.Read("Samsung_TV", "RemotePort"), std::string("55000"));
        QCOMPARE(r.c->Identity().PcAddress, std::string("10.9.8.7"));

        // Automatic, and nothing answers where the TV should say what it is.
        r.seams.sockets.connectError = ECONNREFUSED;
        v = r.c->OptionsFor({});
        v.tvKind = RemoteController::TvKind::Automatic;
        r.c->TakeOptions(v);
        QVERIFY(r.c->AskingTvKind());
        QTRY_COMPARE(taken.size(), 2);
        QVERIFY(!r.c->AskingTvKind());
        QCOMPARE(r.lines.last(), "TV No newer TV answered: a 2010\u20132015 TV");
        QCOMPARE(r.Read("Samsung_TV", "Protocol"), std::string("legacy"));

        // Asked on the worker, of a TV that never answers: closing the
        // remote ends the asking, and nothing is said or stored of it.
        r.c.reset();
        r.lines.clear();
        r.seams.sockets.connectError = 0;
        r.seams.sockets.silent = true;
        RemoteServices s = r.seams.Services();
        s.tvInfoMilliseconds = 3'600'000;
        r.Make(s);
        r.c->TakeOptions(v);
        QVERIFY(r.c->AskingTvKind());
        QVERIFY(r.c->Worker());
        QTest::qWait(200); // the worker is in the TV's wait by now
        r.c.reset();
        QVERIFY(r.lines.isEmpty());
        QCOMPARE(r.seams.sockets.calls.back(), std::string("close"));
    }

    // The TV menu's choice: keys go there, and the choice is kept.
    void choosingATv() {
        Controller r(kLegacy + "[Samsung_TV Den]\r\nRemoteHost=127.0.0.3\r\nProtocol=ws\r\n");
        QSignalSpy changed(r.c.get(), &RemoteController::tvChanged);
        const std::vector<RemoteController::TvChoice> tvs = r.c->Tvs();
        QCOMPARE(tvs.size(), std::size_t(2));
        QCOMPARE(tvs[1].name, std::string("Den"));
        QCOMPARE(tvs[1].port, "8001");
        QVERIFY(!tvs[0].newer && tvs[1].newer);
        QVERIFY(r.c->SeveralTvs());
        r.c->ChooseTv("Den");
        QCOMPARE(changed.size(), 1);
        QCOMPARE(r.lines, QStringList{"TV Sending to Den"});
        QCOMPARE(r.Read("Rimbota", "Tv"), std::string("Den"));
        r.c->ChooseTv("Den"); // the same again: nothing
        QCOMPARE(changed.size(), 1);
    }

    // The power key finds no TV whose address is a name: the name is looked
    // up off the window's thread, then the TV is woken; a name that gives no
    // address says so.
    void wakingATvByName_data() {
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<QString>("said");
        QTest::newRow("known") << QByteArray("tv.lan") << "TV Waking the TV… (up to 15 s)";
        QTest::newRow("unknown") << QByteArray("nope.lan")
                                 << "TV The TV could not be woken: no address for nope.lan";
    }
    void wakingATvByName() {
        QFETCH(QByteArray, host);
        QFETCH(QString, said);
        Controller r("[Samsung_TV]\r\nRemoteHost=" + host + "\r\nMac=7e:1a:00:00:00:09\r\n");
        r.seams.sockets.hosts["tv.lan"] = 0xC6120009u; // 198.18.0.9: never dialled here
        r.seams.sockets.connectError = ECONNREFUSED;
        r.c->SendLoggedKey(KeyNames[1]);
        QVERIFY(r.c->Waking()); // the look-up under way
        QTRY_VERIFY(r.lines.contains(said));
        QCOMPARE(r.seams.wake.sent.size(), std::size_t(host == "tv.lan" ? 1 : 0));
    }

    // The power key to a newer TV asks whether it is on, off the window's
    // thread: one in standby is woken (no "Error" line first), one that is
    // on gets KEY_POWER; the state is kept for the tray's tip.
    void powerKeyAsksThePowerState_data() {
        QTest::addColumn<QByteArray>("state");
        QTest::newRow("standby") << QByteArray("standby");
        QTest::newRow("on") << QByteArray("on");
    }
    void powerKeyAsksThePowerState() {
        QFETCH(QByteArray, state);
        Controller r("[Samsung_TV]\r\nRemoteHost=127.0.0.1\r\nRemotePort=8001\r\nProtocol=ws\r\n"
                     "Mac=7e:1a:00:00:00:09\r\n",
                     [] {
                         return std::make_unique<ScriptedWsConnection>(WsOpened::Outcome::Allowed,
                                                                       false);
                     });
        const QByteArray body = "{\"device\":{\"PowerState\":\"" + state + "\"},\"name\":\"Den\"}";
        r.seams.sockets.answer =
            ("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" +
             body)
                .toStdString();
        r.c->SendLoggedKey(KeyNames[1]);
        QTRY_COMPARE(r.c->PowerState(), state.toStdString());
        if (state == "standby") {
            QTRY_COMPARE(r.seams.wake.sent.size(), std::size_t(1));
            QVERIFY2(r.lines.filter("Error").isEmpty(), qPrintable(r.lines.join('|')));
        } else {
            QTRY_VERIFY2(r.lines.contains("Ok KEY_POWER"), qPrintable(r.lines.join('|')));
            QVERIFY(r.seams.wake.sent.empty());
        }
    }

    // The first run: the address given (or the usual one) and the kind a
    // search found are stored, and one key goes there.
    void firstRun() {
        Controller r{QByteArray()};
        QVERIFY(r.c->NeedsTvAddress());
        r.c->TakeFirstAddress(QString("127.0.0.4"), "legacy");
        QCOMPARE(r.Read("Samsung_TV", "RemoteHost"), std::string("127.0.0.4"));
        QCOMPARE(r.Read("Samsung_TV", "Protocol"), std::string("-")); // a legacy TV says none
        QCOMPARE(r.seams.sockets.dialled.size(), std::size_t(1));
        QVERIFY(r.lines.isEmpty()); // the first key has no line of its own
    }
};

QTEST_GUILESS_MAIN(TestRemoteController)
#include "test_remote_controller.moc"
