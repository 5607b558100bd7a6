// Benchmarks of the hot paths, with the ratios the goals are stated in:
//   SendKey over loopback   <= 1.10 x a bare connect / send 129 bytes / shutdown / close
//   a click to a TLS TV     <= 1.20 x a Qt TLS socket writing the same frame
//   shape build (runs)      >= 50 x faster than one 1 x 1 union per opaque pixel
// Run through scripts/bench.

#include "app/main_window.h"
#include "cli/tv_registry.h"
#include "controls/image_button.h"
#include "controls/picture_shape.h"
#include "remote/base64.h"
#include "remote/command_sender.h"
#include "remote/messages.h"
#include "remote/ws_connection.h"
#include "remote/ws_messages.h"
#include "settings/settings.h"
#include "testing/loopback_server.h"
#include "testing/recording_remote.h"
#include "testing/reference_shape.h"
#include "tls_ws_tv.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QSslConfiguration>
#include <QSslSocket>
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>
#include <unistd.h>

using namespace rimbota;

namespace {

const TIdentity kIdentity{"10.0.0.8", "00-1A-2B-3C-4D-5E", "LIVINGROOM  Tv Remote"};

std::filesystem::path TempFolder() {
    static const std::filesystem::path dir = [] {
        char name[] = "/tmp/rimbota-bench-XXXXXX";
        return std::filesystem::path(::mkdtemp(name));
    }();
    return dir;
}

std::string WriteIni(const std::string& name, const std::string& content) {
    const std::string path = (TempFolder() / name).string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

// ----------------------------------------------------------- wire messages

void BM_Base64Encode(benchmark::State& state) {
    const std::string data(static_cast<std::size_t>(state.range(0)), 'x');
    for (auto _ : state)
        benchmark::DoNotOptimize(Base64Encode(data));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Base64Encode)->Arg(12)->Arg(190)->Arg(4096);

void BM_BuildKeyMessage(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(BuildKeyMessage("KEY_POWEROFF", kIdentity));
}
BENCHMARK(BM_BuildKeyMessage);

void BM_BuildTextMessage(benchmark::State& state) {
    const std::string text(static_cast<std::size_t>(state.range(0)), 't');
    for (auto _ : state)
        benchmark::DoNotOptimize(BuildTextMessage(text, kIdentity));
}
BENCHMARK(BM_BuildTextMessage)->Arg(7)->Arg(190);

// ----------------------------------------------------------------- settings

void BM_ReadSetting_RealFile(benchmark::State& state) {
    const Settings s(WriteIni("real.ini",
                              "[Samsung_TV]\r\nRemoteHost=127.0.0.1\r\nRemotePort=55000\r\n"
                              "Model=D5500\r\n[Remote_PC]\r\nRemoteHost=10.0.0.8\r\n"
                              "RemoteMac=00-1A-2B-3C-4D-5E\r\nRemoteName=LIVINGROOM\r\n"));
    for (auto _ : state)
        benchmark::DoNotOptimize(s.ReadSetting("Samsung_TV", "RemotePort", "55000"));
}
BENCHMARK(BM_ReadSetting_RealFile);

void BM_ReadSetting_2000Lines(benchmark::State& state) {
    std::string content;
    for (int section = 0; section < 100; ++section) {
        content += "[Section" + std::to_string(section) + "]\r\n";
        for (int key = 0; key < 19; ++key)
            content +=
                "Key" + std::to_string(key) + "=value number " + std::to_string(key) + "\r\n";
    }
    content += "[Samsung_TV]\r\nRemotePort=55000\r\n";
    const Settings s(WriteIni("big.ini", content));
    for (auto _ : state)
        benchmark::DoNotOptimize(s.ReadSetting("Samsung_TV", "RemotePort", "55000"));
}
BENCHMARK(BM_ReadSetting_2000Lines);

// --list-tvs over a file of many named TVs: one pass over the text (10,000
// sections list in well under 100 ms).
void BM_ListNamedTvs(benchmark::State& state) {
    std::string text = "[Samsung_TV]\r\nRemoteHost=127.0.0.1\r\n";
    for (int i = 0; i < state.range(0); ++i)
        text += "[Samsung_TV tv" + std::to_string(i) +
                "]\r\nRemoteHost=127.0.0.1\r\nRemotePort=" + std::to_string(1000 + i) + "\r\n";
    for (auto _ : state)
        benchmark::DoNotOptimize(rimbota::cli::NamedTvs(text));
}
BENCHMARK(BM_ListNamedTvs)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// -------------------------------------------------------- one command sent

test::LoopbackServer& Tv() {
    static test::LoopbackServer tv;
    return tv;
}

void BM_BareSend129(benchmark::State& state) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(Tv().Port());
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::string line = BuildKeyMessage("KEY_MUTE", {"1.2.3.4", "ab", "PC"}) + "\r\n";
    for (auto _ : state) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
            ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }
}
BENCHMARK(BM_BareSend129)->UseRealTime();

void BM_SendKey(benchmark::State& state) {
    const Settings settings(
        WriteIni("send.ini", "[Samsung_TV]\r\nRemoteHost=127.0.0.1\r\nRemotePort=" +
                                 std::to_string(Tv().Port()) + "\r\n"));
    const TIdentity identity{"1.2.3.4", "ab", "PC"};
    TcpClient client;
    CommandSender sender(settings, identity, client);
    for (auto _ : state)
        benchmark::DoNotOptimize(sender.SendKey("KEY_MUTE"));
}
BENCHMARK(BM_SendKey)->UseRealTime();

// ------------------------------------------------------------ window shape

QImage LargestPicture() {
    QImage picture(QString(RIMBOTA_ASSETS "/pictures/key_sendtext.bmp"));
    if (picture.isNull()) {
        std::fprintf(stderr, "missing %s\n", RIMBOTA_ASSETS "/pictures/key_sendtext.bmp");
        std::exit(1);
    }
    return picture;
}

// What a change of drawing state costs the button: the region of the state
// picture, whose see-through pixels were worked out when it was assigned.
void BM_ShapeBuild(benchmark::State& state) {
    const QImage seeThrough = WithSeeThrough(LargestPicture());
    for (auto _ : state)
        benchmark::DoNotOptimize(OpaqueRegion(seeThrough));
}
BENCHMARK(BM_ShapeBuild);

void BM_ShapePerPixelUnion(benchmark::State& state) {
    const QImage seeThrough = WithSeeThrough(LargestPicture());
    for (auto _ : state)
        benchmark::DoNotOptimize(test::OpaqueRegionPerPixel(seeThrough));
}
BENCHMARK(BM_ShapePerPixelUnion);

// Once per picture assignment.
void BM_SeeThroughPixels(benchmark::State& state) {
    const QImage picture = LargestPicture();
    for (auto _ : state)
        benchmark::DoNotOptimize(WithSeeThrough(picture));
}
BENCHMARK(BM_SeeThroughPixels);

// The remote window made and drawn once (every key, the log, the status
// line; the tray and the network on recording seams), against a plain window
// of its size holding one line edit: what its first frame costs beyond Qt's
// own.
void BM_RemoteFirstFrame(benchmark::State& state) {
    test::RecordingRemote remote(QByteArray("[Samsung_TV]\r\nRemoteHost=127.0.0.1\r\n"));
    for (auto _ : state) {
        TfrmMain window(remote.Services());
        benchmark::DoNotOptimize(window.grab());
    }
}
BENCHMARK(BM_RemoteFirstFrame)->Unit(benchmark::kMillisecond);

void BM_PlainWindowFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        QWidget window;
        window.resize(470, 287);
        (new QLineEdit(QStringLiteral("develop"), &window))->setGeometry(24, 24, 209, 32);
        benchmark::DoNotOptimize(window.grab());
    }
}
BENCHMARK(BM_PlainWindowFirstFrame)->Unit(benchmark::kMillisecond);

// ----------------------------------------- a TV of 2016 and later, over TLS

bench::TlsWsTv& WssTv() {
    static bench::TlsWsTv tv;
    return tv;
}

// Until the TV has one frame more than before, running the event loop;
// false when none came within 5 s.
bool WaitForFrame(long before) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (WssTv().Frames() == before)
        if (QCoreApplication::processEvents(), std::chrono::steady_clock::now() > deadline)
            return false;
    return true;
}

// The floor: a key's frame, built once, written on a TLS socket that Qt
// holds open after the same upgrade.
class QtTlsFloor {
public:
    QtTlsFloor() {
        QSslConfiguration tls = m_socket.sslConfiguration();
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_socket.setSslConfiguration(tls);
        m_socket.connectToHostEncrypted("127.0.0.1", WssTv().Port());
        if (!m_socket.waitForEncrypted(5000))
            return;
        m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_socket.write("GET /api/v2/channels/samsung.remote.control?name=UEM%3D HTTP/1.1\r\n"
                       "Host: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                       "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                       "Sec-WebSocket-Version: 13\r\n\r\n");
        QByteArray heard;
        while (!heard.contains("ms.channel.connect") && m_socket.waitForReadyRead(5000))
            heard += m_socket.readAll();
        const std::string message = WsKeyMessage("KEY_MUTE");
        m_frame += char(0x81);
        m_frame += char(0x80 | 126);
        m_frame += char(message.size() >> 8);
        m_frame += char(message.size() & 0xFF);
        const char mask[4] = {0x12, 0x34, 0x56, 0x78};
        m_frame.append(mask, 4);
        for (std::size_t i = 0; i < message.size(); ++i)
            m_frame += char(message[i] ^ mask[i % 4]);
        m_ready = heard.contains("ms.channel.connect");
    }
    bool Ready() const { return m_ready; }
    void Write() {
        m_socket.write(m_frame);
        m_socket.flush();
    }

private:
    QSslSocket m_socket;
    QByteArray m_frame;
    bool m_ready = false;
};

// What a click on a picture key runs, to the frame's arrival at the TV,
// over the channel the remote keeps (opened before the timing starts),
// taken in turns with the floor so that both see the same machine. What
// follows an arrival (the log's line, Qt's own events) is not timed.
void BM_ClickToWssFrame(benchmark::State& state) {
    test::RecordingRemote remote(
        QByteArray("[Samsung_TV]\r\nRemoteHost=127.0.0.1\r\nProtocol=wss\r\nRemotePort=") +
        QByteArray::number(WssTv().Port()) + "\r\n");
    RemoteServices services = remote.Services();
    services.wsConnection = [] { return CreateWsConnection(); }; // the module's, linked in
    TfrmMain window(std::move(services));
    auto* mute = window.findChild<TImageButton*>("ImageButton14");
    QtTlsFloor floor;
    if (!floor.Ready()) {
        state.SkipWithError("the floor has no channel");
        return;
    }
    using Clock = std::chrono::steady_clock;
    long before = WssTv().Frames();
    window.ImageButton23Click(mute);
    if (!WaitForFrame(before)) {
        state.SkipWithError("the remote's key did not reach the TV");
        return;
    }
    double clicks = 0, floors = 0;
    for (auto _ : state) {
        before = WssTv().Frames();
        const Clock::time_point a = Clock::now();
        window.ImageButton23Click(mute);
        bool came = WaitForFrame(before);
        const Clock::time_point b = Clock::now();
        QCoreApplication::processEvents();
        before = WssTv().Frames();
        const Clock::time_point c = Clock::now();
        floor.Write();
        came = WaitForFrame(before) && came;
        const Clock::time_point d = Clock::now();
        if (!came) {
            state.SkipWithError("a frame did not reach the TV");
            break;
        }
        QCoreApplication::processEvents();
        const double click = std::chrono::duration<double>(b - a).count();
        clicks += click;
        floors += std::chrono::duration<double>(d - c).count();
        state.SetIterationTime(click);
    }
    state.counters["floor_us"] = benchmark::Counter(floors * 1e6 / double(state.iterations()));
    state.counters["ratio"] = benchmark::Counter(floors > 0 ? clicks / floors : 0);
}
BENCHMARK(BM_ClickToWssFrame)->UseManualTime()->Repetitions(5);

// The console report, keeping each benchmark's time per iteration: the
// median of the repetitions when there are several (loopback timings have
// outliers), else the one run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const std::string& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                times[name] = run.GetAdjustedRealTime();
                medians.insert(name);
                if (const auto r = run.counters.find("ratio"); r != run.counters.end())
                    counters[name] = r->second;
            } else if (run.run_type == Run::RT_Iteration && !medians.count(name)) {
                times[name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
    std::map<std::string, double> counters; // the median "ratio" of a benchmark with one
    std::set<std::string> medians;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv); // image formats, and the windows
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char* a, const char* b) {
        const auto x = reporter.times.find(a), y = reporter.times.find(b);
        return x == reporter.times.end() || y == reporter.times.end() || y->second == 0
                   ? 0.0
                   : x->second / y->second;
    };
    if (const double r = ratio("BM_SendKey", "BM_BareSend129"); r > 0)
        std::printf("\nSendKey / bare connect-send-close: %.3f x (goal <= 1.10)\n", r);
    if (const auto r = reporter.counters.find("BM_ClickToWssFrame"); r != reporter.counters.end())
        std::printf("Click to a TLS TV / Qt TLS socket writing the frame: %.3f x (goal <= 1.20)\n",
                    r->second);
    if (const double r = ratio("BM_ShapePerPixelUnion", "BM_ShapeBuild"); r > 0)
        std::printf("Shape build: %.0f x faster than the per-pixel union (goal >= 50)\n", r);
    if (const double r = ratio("BM_RemoteFirstFrame", "BM_PlainWindowFirstFrame"); r > 0)
        std::printf("Remote's first frame / a plain window's: %.2f x\n", r);
    benchmark::Shutdown();
    std::filesystem::remove_all(TempFolder());
    return 0;
}
