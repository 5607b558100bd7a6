// The WebSocket channel from its modules, as the programs load them: the
// module is chosen at each open by the kind of channel, against a TV played
// by python3-websockets (tests/cli/ws_tv.py).

#include "remote/socket_api.h"
#include "remote/tv_probe.h"
#include "remote/ws_loader.h"
#include "remote/ws_messages.h"
#include "testing/loopback_server.h"
#include "testing/tv_process.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <chrono>
#include <thread>

using namespace rimbota;
using namespace std::chrono_literals;

namespace {

// Whether this process has a file of that name mapped.
bool Mapped(const QString& name) {
    QFile maps("/proc/self/maps");
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(("/" + name).toUtf8());
}

bool TlsMapped() {
    return Mapped("libssl.so") || Mapped("libcrypto.so");
}

// A folder of dir holding the modules named (as links to the built ones).
QString ModulesIn(const QTemporaryDir& dir, const QString& name, const QStringList& modules) {
    const QString folder = dir.filePath(name);
    QDir().mkpath(folder);
    for (const QString& m : modules)
        QFile::link(m == "plain" ? RIMBOTA_WS_PLAIN_MODULE : RIMBOTA_WS_MODULE,
                    folder + (m == "plain" ? "/librimbota-ws-plain.so" : "/librimbota-ws.so"));
    return folder;
}

WsTarget To(const rimbota::test::TvProcess& tv, bool tls) {
    WsTarget t;
    t.host = "127.0.0.1";
    t.port = static_cast<std::uint16_t>(tv.Port().toUInt());
    t.tls = tls;
    t.displayName = "Loader test";
    return t;
}

// A key sent on an open channel, and the TV's word that it came.
bool KeyReaches(WsConnection& c, rimbota::test::WsTv& tv) {
    if (c.Send(WsKeyMessage("KEY_MUTE")))
        return false;
    for (const QJsonObject& line : tv.Lines(2))
        if (line["key"].toString() == "KEY_MUTE")
            return true;
    return false;
}

} // namespace

class TestWsLoader : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        if (!rimbota::test::WsTv::Available())
            QSKIP("python3-websockets or openssl is not installed (scripts/test installs them)");
    }

    // A plain channel comes from the module without TLS, and OpenSSL stays
    // out of the process; an https GET leaves it open; a TLS channel after
    // it, on the same connection, comes from the module with TLS.
    void plainThenTls() {
        QVERIFY2(!TlsMapped(), "TLS was in the process before any channel");
        QTemporaryDir dir;
        const QString modules = ModulesIn(dir, "modules", {"plain", "tls"});
        QTemporaryDir plainDir, tlsDir;
        rimbota::test::WsTv plainTv(WS_TV, plainDir.path(), false, "allow");
        rimbota::test::WsTv tlsTv(WS_TV, tlsDir.path(), true, "allow");
        QVERIFY(!plainTv.Port().isEmpty() && !tlsTv.Port().isEmpty());

        const std::unique_ptr<WsConnection> c = LoadWsConnectionFrom(modules.toStdString());
        WsOpened o = c->Open(To(plainTv, false), 3s, 5s, nullptr);
        QVERIFY2(o.outcome == WsOpened::Outcome::Allowed, o.error.c_str());
        QVERIFY(KeyReaches(*c, plainTv));
        QVERIFY(Mapped("librimbota-ws-plain.so"));
        QVERIFY2(!TlsMapped(), "a plain channel loaded TLS");
        // An https GET meanwhile leaves the plain channel open.
        std::string why;
        std::optional<std::string> info = c->HttpsGet(To(tlsTv, true), kWsDeviceInfoPath, 3s, why);
        QVERIFY2(info && info->find("[TV] Python") != std::string::npos, why.c_str());
        QVERIFY(KeyReaches(*c, plainTv));

        o = c->Open(To(tlsTv, true), 3s, 5s, nullptr);
        QVERIFY2(o.outcome == WsOpened::Outcome::Allowed, o.error.c_str());
        QVERIFY(KeyReaches(*c, tlsTv));
        QVERIFY(Mapped("librimbota-ws.so") && TlsMapped());
        info = c->HttpsGet(To(tlsTv, true), kWsDeviceInfoPath, 3s, why);
        QVERIFY2(info && info->find("[TV] Python") != std::string::npos, why.c_str());
        c->Close();
    }

    // Where the module without TLS is missing, the other carries plain
    // channels too; with neither, each open says what is missing.
    void missingModules() {
        QTemporaryDir dir, tvDir;
        rimbota::test::WsTv tv(WS_TV, tvDir.path(), false, "allow");
        const std::unique_ptr<WsConnection> withTls =
            LoadWsConnectionFrom(ModulesIn(dir, "tls", {"tls"}).toStdString());
        const WsOpened o = withTls->Open(To(tv, false), 3s, 5s, nullptr);
        QVERIFY2(o.outcome == WsOpened::Outcome::Allowed, o.error.c_str());
        QVERIFY(KeyReaches(*withTls, tv));
        withTls->Close();

        const QString none = ModulesIn(dir, "none", {});
        const std::unique_ptr<WsConnection> c = LoadWsConnectionFrom(none.toStdString());
        for (bool tls : {false, true}) {
            const WsOpened missing = c->Open(To(tv, tls), 3s, 5s, nullptr);
            QCOMPARE(missing.outcome, WsOpened::Outcome::Failed);
            QVERIFY2(missing.error == "no WebSocket support: " + none.toStdString() +
                                          "/librimbota-ws.so missing",
                     missing.error.c_str());
            QVERIFY(c->Send(WsKeyMessage("KEY_MUTE")));
        }
    }

    // A TV that takes the connection and never answers the TLS handshake:
    // asking it what it is ends when the asker is stopped (a window that
    // closes), well before its hour.
    void askingATlsTvStops() {
        QTemporaryDir dir;
        const QString modules = ModulesIn(dir, "modules", {"plain", "tls"});
        test::LoopbackServer silent; // reads, and says nothing
        const std::unique_ptr<SocketApi> sockets = CreateSystemSocketApi();
        std::atomic<bool> stop{false};
        std::thread stopper([&stop] {
            std::this_thread::sleep_for(200ms);
            stop = true;
        });
        std::string why;
        const std::optional<TvDeviceInfo> info = AskTvInfo(
            *sockets, "127.0.0.1", {{silent.Port(), true, std::nullopt}},
            [&] { return LoadWsConnectionFrom(modules.toStdString()); }, std::chrono::hours(1),
            &why, &stop);
        stopper.join();
        QVERIFY(!info);
        QCOMPARE(why, std::string("cancelled"));
    }
};

QTEST_GUILESS_MAIN(TestWsLoader)
#include "test_ws_loader.moc"
