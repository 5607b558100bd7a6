// The socket and host calls on this machine's own network stack, over
// loopback only: the client's calls against the simulator's listener, and the
// host look-ups the identity is made of.

#include "identity/host_info.h"
#include "identity/host_system.h"
#include "remote/socket_api.h"
#include "sim/network.h"
#include "tests/portable/check.h"

#include <chrono>

namespace {

constexpr std::uint32_t kLoopback = 0x7F000001;

using rimbota::sim::Handle;
using rimbota::sim::kNone;

// One accepted connection of a listener on a free loopback port.
struct Listener {
    std::unique_ptr<rimbota::sim::SimNetwork> net = rimbota::sim::CreateSystemSimNetwork();
    rimbota::sim::Endpoint at{kLoopback, 0};
    Handle socket = kNone;

    Listener() {
        std::string why;
        socket = net->Listen(at, why);
        if (socket == kNone)
            throw std::runtime_error("cannot listen: " + why);
    }
    ~Listener() { net->Close(socket); }

    // Waits (at most a few seconds) until h is ready.
    bool WaitFor(Handle h, bool read = true) {
        for (int i = 0; i < 50; ++i) {
            std::vector<rimbota::sim::Watch> watches{{h, read}};
            net->Wait(watches, std::chrono::milliseconds(100));
            if (watches[0].ready)
                return true;
        }
        return false;
    }
};

} // namespace

RIMBOTA_TEST(ClientAndListenerTalkOverLoopback) {
    Listener server;
    const auto api = rimbota::CreateSystemSocketApi();
    rimbota::SocketHandle client = rimbota::kNoSocket;
    CHECK_EQ(api->OpenStream(client), 0);
    CHECK_EQ(api->Connect(client, {kLoopback, server.at.port}, std::chrono::seconds(3)), 0);
    CHECK(server.WaitFor(server.socket));
    rimbota::sim::Endpoint peer;
    const Handle accepted = server.net->Accept(server.socket, peer);
    CHECK(accepted != kNone);
    CHECK_EQ(peer.address, kLoopback);
    CHECK(server.net->Accept(server.socket, peer) == kNone); // no other one waits

    const std::string message(70000, 'm'); // more than one read's worth
    CHECK_EQ(api->Send(client, message), 0);
    CHECK_EQ(api->ShutdownSend(client), 0);
    std::string got;
    for (;;) {
        CHECK(server.WaitFor(accepted));
        char buffer[16384];
        std::size_t n = 0;
        const rimbota::sim::Received r = server.net->Receive(accepted, buffer, sizeof buffer, n);
        if (r == rimbota::sim::Received::Ended)
            break;
        if (r == rimbota::sim::Received::NoneYet)
            continue;
        CHECK(r == rimbota::sim::Received::Data);
        got.append(buffer, n);
    }
    CHECK_EQ(got.size(), message.size());

    // The answer arrives after the client's sending side has ended.
    server.net->SendNoWait(accepted, "answer");
    server.net->Close(accepted);
    std::string answer;
    bool ended = false;
    // No more is read than asked for, however much has come.
    for (int i = 0; i < 10 && answer.empty(); ++i)
        CHECK_EQ(api->Receive(client, answer, 3, std::chrono::milliseconds(500), ended), 0);
    CHECK_EQ(answer, std::string("ans"));
    CHECK(!ended);
    for (int i = 0; i < 10 && !ended; ++i)
        CHECK_EQ(api->Receive(client, answer, 4096, std::chrono::milliseconds(500), ended), 0);
    CHECK_EQ(answer, std::string("answer"));
    CHECK(ended);
    CHECK_EQ(api->Close(client), 0);
}

RIMBOTA_TEST(NothingToReadIsNoError) {
    Listener server;
    const auto api = rimbota::CreateSystemSocketApi();
    rimbota::SocketHandle client = rimbota::kNoSocket;
    CHECK_EQ(api->OpenStream(client), 0);
    CHECK_EQ(api->Connect(client, {kLoopback, server.at.port}, std::chrono::seconds(3)), 0);
    std::string into;
    bool ended = true;
    CHECK_EQ(api->Receive(client, into, 4096, std::chrono::milliseconds(20), ended), 0);
    CHECK(into.empty());
    CHECK(!ended);
    CHECK_EQ(api->ShutdownBoth(client), 0);
    CHECK_EQ(api->Close(client), 0);
}

RIMBOTA_TEST(RefusedConnectionIsAnErrorWithWords) {
    std::uint16_t port = 0;
    {
        Listener gone; // a port that was free a moment ago, and is closed again
        port = gone.at.port;
    }
    const auto api = rimbota::CreateSystemSocketApi();
    rimbota::SocketHandle client = rimbota::kNoSocket;
    CHECK_EQ(api->OpenStream(client), 0);
    const int error = api->Connect(client, {kLoopback, port}, std::chrono::seconds(3));
    CHECK(error != 0);
    CHECK(error != api->TimeoutError());
    CHECK(!api->ErrorText(error).empty());
    CHECK_EQ(api->Close(client), 0);
    for (const int code : {api->NoAddressError(), api->BadPortError(), api->TimeoutError()}) {
        CHECK(code != 0);
        CHECK(!api->ErrorText(code).empty());
    }
}

RIMBOTA_TEST(LooksUpAddressesAndServices) {
    const auto api = rimbota::CreateSystemSocketApi();
    CHECK_EQ(api->LookupHost("127.0.0.1").value_or(0), kLoopback);
    const std::uint32_t local = api->LookupHost("localhost").value_or(0);
    CHECK_EQ(local >> 24, 127u);
    CHECK_EQ(api->LookupService("http").value_or(0), 80);
    CHECK(!api->LookupService("no-such-service-rimbota").has_value());
}

RIMBOTA_TEST(HostLookupsMakeAnIdentity) {
    const auto host = rimbota::CreateSystemHostSystem();
    std::string name;
    CHECK(host->HostName(name));
    CHECK(!name.empty());
    CHECK(name.size() <= rimbota::kMaxHostName);
    const auto local = host->ResolveIPv4("localhost");
    CHECK(local.has_value());
    CHECK_EQ(int((*local)[0]), 127);

    // Every address is of an interface that is up; loopback is one of them.
    bool loopback = false;
    for (const rimbota::InterfaceAddress& a : host->UpInterfaceAddresses())
        loopback = loopback || (a.loopback && a.address[0] == 127);
    CHECK(loopback);

    // The address rule over this machine's interfaces, from a loopback
    // answer (the host's own name is not looked up here: it may not be in
    // the hosts file, and a test sends no query out): an interface's address
    // that is not loopback when there is one.
    const auto chosen = rimbota::ChooseHostAddress(*local, host->UpInterfaceAddresses());
    bool otherThanLoopback = false;
    for (const rimbota::InterfaceAddress& a : host->UpInterfaceAddresses())
        otherThanLoopback = otherThanLoopback || !a.loopback;
    CHECK_EQ(chosen[0] != 127, otherThanLoopback);
    CHECK(rimbota::sim::ParseIPv4(rimbota::FormatIPv4(chosen)).has_value());
    // The adapter id, when there is one, is six dash-separated hex pairs.
    const std::string id = rimbota::GetMacAddress(*host);
    if (!id.empty()) {
        CHECK_EQ(id.size(), std::size_t{17});
        for (std::size_t i = 2; i < id.size(); i += 3)
            CHECK_EQ(id[i], '-');
    }
}

RIMBOTA_TEST(WaitEndsAtItsTimeOut) {
    Listener server;
    std::vector<rimbota::sim::Watch> watches{{server.socket, true}, {kNone, true}};
    const rimbota::sim::Woken woken = server.net->Wait(watches, std::chrono::milliseconds(10));
    CHECK(!woken.stop);
    CHECK(!watches[0].ready);
    CHECK(!watches[1].ready);
}

RIMBOTA_TEST(ParsesDottedAddresses) {
    struct Row {
        const char* text;
        std::uint32_t address; // 0: refused
    };
    for (const Row& row :
         {Row{"127.0.0.1", kLoopback}, Row{"198.18.0.2", 0xC6120002},
          Row{"255.255.255.255", 0xFFFFFFFF}, Row{"1.2.3", 0}, Row{"256.1.1.1", 0},
          Row{"1.2.3.4 ", 0}, Row{"1..2.3", 0}, Row{"0001.2.3.4", 0}, Row{"", 0}}) {
        rimbota::check::Row() = row.text;
        CHECK_EQ(rimbota::sim::ParseIPv4(row.text).value_or(0), row.address);
    }
    CHECK_EQ(rimbota::sim::EndpointText({kLoopback, 55000}), std::string("127.0.0.1:55000"));
}

RIMBOTA_TEST_MAIN()
