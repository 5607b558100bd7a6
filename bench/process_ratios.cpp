// Whole processes against floors written in C, measured interleaved (floor
// and ours alternate, in alternating order, so drift hits both alike) against
// a listener that is not itself the bottleneck. Each benchmark reports the
// two medians and their ratio.
//   rimbota-bench-process [google-benchmark options]

#include "identity/host_system.h"
#include "identity/identity.h"
#include "remote/messages.h"
#include "remote/tv_answer.h"
#include "remote/tv_credentials.h"
#include "remote/ws_messages.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

fs::path Folder() {
    static const fs::path folder = [] {
        fs::path p = fs::temp_directory_path() / ("rimbota-bench-" + std::to_string(::getpid()));
        fs::create_directories(p);
        return p;
    }();
    return folder;
}

// Runs a program to its end, its output discarded; the time it took, and
// the processor time it and its children used (µs), where cpu is given.
double Run(const std::vector<std::string>& args, double* cpu = nullptr) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const Clock::time_point start = Clock::now();
    pid_t pid = 0;
    rusage usage{};
    int status = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
        ::wait4(pid, &status, 0, &usage);
    posix_spawn_file_actions_destroy(&actions);
    const double wall = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    // A run that failed measured something else: said, once per program.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        static std::set<std::string> told;
        if (told.insert(args[0]).second)
            std::fprintf(stderr, "warning: %s failed (status %d); its times are not a run's\n",
                         args[0].c_str(), status);
    }
    if (cpu)
        *cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 +
               double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    return wall;
}

// The C listener, started once.
int ListenerPort() {
    static int port = [] {
        int pipefd[2];
        if (::pipe(pipefd) != 0)
            return 0;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(pipefd[1], 1);
            ::execl(RIMBOTA_LISTENER, RIMBOTA_LISTENER, nullptr);
            ::_exit(127);
        }
        ::close(pipefd[1]);
        char text[16] = {};
        if (::read(pipefd[0], text, sizeof text - 1) <= 0)
            return 0;
        ::close(pipefd[0]);
        static const pid_t child = pid;
        std::atexit([] { ::kill(child, SIGTERM); });
        return std::atoi(text);
    }();
    return port;
}

std::string Write(const std::string& name, const std::string& content) {
    const fs::path path = Folder() / name;
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
}

// A settings file naming the listener, after `filler` lines of other sections.
std::string Settings(int filler) {
    std::string text;
    for (int i = 0; i < filler; ++i)
        text += (i % 10 == 0 ? "[Other" + std::to_string(i) + "]\r\n"
                             : "key" + std::to_string(i) + "=value\r\n");
    text += "[Samsung_TV]\r\nRemoteHost=127.0.0.1\r\nRemotePort=" + std::to_string(ListenerPort()) +
            "\r\n";
    return Write("settings" + std::to_string(filler) + ".ini", text);
}

// The bytes rimbota-send sends for KEY_MUTE on this machine.
std::string MessageFile() {
    rimbota::TIdentity identity;
    rimbota::ApplyStartupIdentity(identity, *rimbota::CreateSystemHostSystem());
    return Write("message", rimbota::BuildKeyMessage("KEY_MUTE", identity) + "\r\n");
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Measures floor and ours once per iteration, in alternating order; reports
// both medians (in µs) and their ratio.
template <typename Floor, typename Ours>
void Interleave(benchmark::State& state, Floor floor, Ours ours) {
    std::vector<double> floors, oursTimes, pairRatios;
    bool flip = false;
    for (auto _ : state) {
        const double a = flip ? ours() : floor();
        const double b = flip ? floor() : ours();
        (flip ? oursTimes : floors).push_back(a);
        (flip ? floors : oursTimes).push_back(b);
        if (floors.back() > 0)
            pairRatios.push_back(oursTimes.back() / floors.back());
        state.SetIterationTime(std::max(a, b) / 1e6);
        flip = !flip;
    }
    const double f = Median(floors), o = Median(oursTimes);
    state.counters["floor_us"] = f;
    state.counters["ours_us"] = o;
    state.counters["ratio"] = f > 0 ? o / f : 0;
    // Each pair's ratio, as their median: drift over the runs cancels within
    // a pair.
    state.counters["pair_ratio"] = Median(pairRatios);
}

// Two whole processes, timed from start to end.
void Compare(benchmark::State& state, const std::vector<std::string>& floor,
             const std::vector<std::string>& ours) {
    Interleave(
        state, [&] { return Run(floor); }, [&] { return Run(ours); });
}

// One command, the whole process: rimbota-send with a settings file, against
// a C program that connects, sends the same bytes, shuts down and closes.
void BM_OneCommand(benchmark::State& state) {
    const std::string port = std::to_string(ListenerPort());
    Compare(state, {RIMBOTA_SEND_FLOOR, port, MessageFile()},
            {RIMBOTA_SEND, "--settings", Settings(0), "KEY_MUTE"});
}
BENCHMARK(BM_OneCommand)->UseManualTime()->Iterations(200);

// Twenty commands with a 2,000-line settings file, host and port read afresh
// for each, against a C program doing the same reads, scans and sends.
void BM_TwentyCommandsLargeSettings(benchmark::State& state) {
    const std::string port = std::to_string(ListenerPort());
    const std::string settings = Settings(2000);
    std::vector<std::string> ours = {RIMBOTA_SEND, "--settings", settings};
    for (int i = 0; i < 20; ++i)
        ours.push_back("KEY_MUTE");
    Compare(state, {RIMBOTA_SEND_FLOOR, port, MessageFile(), settings, "20"}, ours);
}
BENCHMARK(BM_TwentyCommandsLargeSettings)->UseManualTime()->Iterations(100);

// A server, started; its port, read from its
// "listening on 127.0.0.1:PORT" line. 0 when it did not start.
int StartServer(const std::vector<std::string>& server, pid_t& pid) {
    std::vector<char*> argv;
    for (const std::string& a : server)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int err[2];
    if (::pipe(err) != 0)
        return 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    const bool started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(err[1]);
    std::string text;
    char buffer[256];
    while (started && text.find('\n') == std::string::npos) {
        const ssize_t got = ::read(err[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(err[0]);
    const std::size_t colon = text.rfind(':');
    return !started || colon == std::string::npos ? 0 : std::atoi(text.c_str() + colon + 1);
}

// The CPU time (user and system, µs) of a child that is ending, at its end.
double CpuAtExitUs(pid_t pid) {
    rusage usage{};
    int status = 0;
    ::wait4(pid, &status, 0, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// A server's CPU time (user and system) per message: it is started for
// `count` connections, the send floor makes them, and the server's own
// rusage at its exit is divided by the count.
double ServerCpuPerMessage(const std::vector<std::string>& server, const std::string& message,
                           const std::string& settings, int count) {
    pid_t pid = 0;
    const int port = StartServer(server, pid);
    if (port == 0)
        return 0;
    Run({RIMBOTA_SEND_FLOOR, std::to_string(port), message, settings, std::to_string(count)});
    return CpuAtExitUs(pid) / count;
}

// rimbota-tvsim's CPU per message (decode, decide, print a JSON line, answer)
// against a C accept / read / print a line / close loop.
void BM_SimulatorCpuPerMessage(benchmark::State& state) {
    constexpr int kCount = 300;
    const std::string message = MessageFile();
    const std::string settings =
        Write("sim.ini", "[Samsung_TV]\r\nRemoteHost=127.0.0.1\r\nRemotePort=55000\r\n");
    const std::vector<std::string> floor = {RIMBOTA_SIM_FLOOR, std::to_string(kCount)};
    const std::vector<std::string> ours = {RIMBOTA_TVSIM, "--port", "0", "--count",
                                           std::to_string(kCount)};
    Interleave(
        state, [&] { return ServerCpuPerMessage(floor, message, settings, kCount); },
        [&] { return ServerCpuPerMessage(ours, message, settings, kCount); });
}
BENCHMARK(BM_SimulatorCpuPerMessage)->UseManualTime()->Iterations(60);

struct ServerRun {
    double messagesPerSecond = 0;
    double cpuPerMessageUs = 0;
};

// `count` messages from `peers` clients at once, each of which connects,
// sends the message, ends its side and waits for the server to close (as
// the remote does, reading the TV's answer), then starts the next.
ServerRun WaitingPeers(const std::vector<std::string>& server, const std::string& message,
                       int peers, int count) {
    pid_t pid = 0;
    const int port = StartServer(server, pid);
    if (port == 0)
        return {};
    std::atomic<int> left{count};
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const Clock::time_point start = Clock::now();
    std::vector<std::thread> threads;
    for (int i = 0; i < peers; ++i)
        threads.emplace_back([&] {
            char answer[4096];
            while (left.fetch_sub(1) > 0) {
                const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 &&
                    ::send(fd, message.data(), message.size(), MSG_NOSIGNAL) ==
                        static_cast<ssize_t>(message.size())) {
                    ::shutdown(fd, SHUT_WR);
                    while (::read(fd, answer, sizeof answer) > 0) {
                    }
                }
                ::close(fd);
            }
        });
    for (std::thread& t : threads)
        t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return {count / seconds, CpuAtExitUs(pid) / count};
}

// rimbota-tvsim answering clients that wait for it to close, 1, 8 and 64 at
// once, against a C accept / read / print a line / answer / close loop:
// messages a second and CPU per message, each as ours over the floor's.
void BM_SimulatorWaitingPeers(benchmark::State& state) {
    constexpr int kCount = 2000;
    const int peers = static_cast<int>(state.range(0));
    std::string message;
    {
        std::ifstream in(MessageFile(), std::ios::binary);
        message.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::string answer =
        Write("answer", rimbota::BuildTvAnswer(rimbota::tv_payload::kAllowed));
    const std::vector<std::string> floor = {RIMBOTA_SIM_FLOOR, std::to_string(kCount), answer};
    const std::vector<std::string> ours = {RIMBOTA_TVSIM, "--port", "0", "--count",
                                           std::to_string(kCount)};
    std::vector<double> rateRatios, cpuRatios, floorRates, oursRates;
    bool flip = false;
    for (auto _ : state) {
        const ServerRun a = WaitingPeers(flip ? ours : floor, message, peers, kCount);
        const ServerRun b = WaitingPeers(flip ? floor : ours, message, peers, kCount);
        const ServerRun& f = flip ? b : a;
        const ServerRun& o = flip ? a : b;
        floorRates.push_back(f.messagesPerSecond);
        oursRates.push_back(o.messagesPerSecond);
        if (f.messagesPerSecond > 0 && f.cpuPerMessageUs > 0) {
            rateRatios.push_back(o.messagesPerSecond / f.messagesPerSecond);
            cpuRatios.push_back(o.cpuPerMessageUs / f.cpuPerMessageUs);
        }
        state.SetIterationTime(2.0 * kCount /
                               std::max(1.0, std::min(f.messagesPerSecond, o.messagesPerSecond)));
        flip = !flip;
    }
    state.counters["floor_per_s"] = Median(floorRates);
    state.counters["ours_per_s"] = Median(oursRates);
    state.counters["rate_ratio"] = Median(rateRatios);
    state.counters["cpu_ratio"] = Median(cpuRatios);
}
BENCHMARK(BM_SimulatorWaitingPeers)->Arg(1)->Arg(8)->Arg(64)->UseManualTime()->Iterations(20);

// rimbota-tvsim as a TLS TV of 2016 and later, started once, allowing all.
int WssTvPort() {
    static int port = [] {
        int err[2];
        if (::pipe(err) != 0)
            return 0;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(err[1], 2);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::execl(RIMBOTA_TVSIM, RIMBOTA_TVSIM, "--protocol", "wss", "--port", "0", nullptr);
            ::_exit(127);
        }
        ::close(err[1]);
        char text[256] = {};
        if (::read(err[0], text, sizeof text - 1) <= 0)
            return 0;
        ::close(err[0]);
        static const pid_t child = pid;
        std::atexit([] { ::kill(child, SIGTERM); });
        const char* at = std::strstr(text, "127.0.0.1:");
        return at ? std::atoi(at + 10) : 0;
    }();
    return port;
}

// The settings of that TV; its token and certificate kept by a first run.
std::string WssSettings() {
    static const std::string path = [] {
        const std::string ini =
            Write("wss.ini", "[Samsung_TV]\r\nRemoteHost=127.0.0.1\r\nRemotePort=" +
                                 std::to_string(WssTvPort()) + "\r\nProtocol=wss\r\n");
        Run({RIMBOTA_SEND, "--settings", ini, "KEY_MUTE"});
        return ini;
    }();
    return path;
}

// One key to a TLS TV whose token is kept, the whole process (with the
// WebSocket module it loads), against a C program with OpenSSL alone that does
// the same handshake, upgrade and frame.
// The channel's path for the floor, with the token a first run kept: in a
// file of this user's, never on its command line.
std::string WssTarget(const std::string& ini) {
    rimbota::TIdentity identity;
    rimbota::ApplyStartupIdentity(identity, *rimbota::CreateSystemHostSystem());
    const std::string tv = "127.0.0.1:" + std::to_string(WssTvPort());
    const rimbota::TvCredentials kept = rimbota::CredentialStore(ini).Read(tv);
    const std::string target =
        Write("wss.target", rimbota::WsChannelTarget(identity.DisplayName, kept.token));
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    return target;
}

void BM_OneWssKey(benchmark::State& state) {
    const std::string ini = WssSettings();
    const std::string target = WssTarget(ini);
    Compare(
        state,
        {RIMBOTA_WSS_FLOOR, std::to_string(WssTvPort()), target, rimbota::WsKeyMessage("KEY_MUTE")},
        {RIMBOTA_SEND, "--settings", ini, "KEY_MUTE"});
}
BENCHMARK(BM_OneWssKey)->UseManualTime()->Iterations(100);

// 1,000 keys streamed over one channel to the TLS TV: how many a second.
// A file of count KEY_VOLUP lines, for rimbota-send --file.
std::string KeysFile(const std::string& name, int count) {
    std::string keys;
    for (int i = 0; i < count; ++i)
        keys += "KEY_VOLUP\n";
    return Write(name, keys);
}

void BM_ThousandWssKeysStreamed(benchmark::State& state) {
    const std::string ini = WssSettings();
    const std::string file = KeysFile("thousand", 1000);
    std::vector<double> times;
    for (auto _ : state) {
        const double us = Run({RIMBOTA_SEND, "--settings", ini, "--quiet", "--file", file});
        times.push_back(us);
        state.SetIterationTime(us / 1e6);
    }
    const double median = Median(times);
    state.counters["keys_per_s"] = median > 0 ? 1000 / (median / 1e6) : 0;
}
BENCHMARK(BM_ThousandWssKeysStreamed)->UseManualTime()->Iterations(10);

// 10,000 keys streamed on one TLS channel, against the C floor sending the
// same frames on one channel: wall time and processor time.
void BM_TenThousandWssKeysStreamed(benchmark::State& state) {
    const std::string ini = WssSettings();
    const std::string file = KeysFile("tenthousand", 10000);
    const std::string target = WssTarget(ini);
    const std::vector<std::string> floor = {RIMBOTA_WSS_FLOOR, std::to_string(WssTvPort()), target,
                                            rimbota::WsKeyMessage("KEY_VOLUP"), "10000"};
    const std::vector<std::string> ours = {RIMBOTA_SEND, "--settings", ini,
                                           "--quiet",    "--file",     file};
    std::vector<double> wall, cpu, floorWall, oursWall, floorCpuMs, oursCpuMs;
    for (auto _ : state) {
        double floorCpu = 0, oursCpu = 0;
        const double f = Run(floor, &floorCpu);
        const double o = Run(ours, &oursCpu);
        if (f > 0 && floorCpu > 0) {
            wall.push_back(o / f);
            cpu.push_back(oursCpu / floorCpu);
            floorWall.push_back(f / 1e3);
            oursWall.push_back(o / 1e3);
            floorCpuMs.push_back(floorCpu / 1e3);
            oursCpuMs.push_back(oursCpu / 1e3);
        }
        state.SetIterationTime((f + o) / 1e6);
    }
    state.counters["wall_ratio"] = Median(wall);
    state.counters["cpu_ratio"] = Median(cpu);
    state.counters["floor_ms"] = Median(floorWall);
    state.counters["ours_ms"] = Median(oursWall);
    state.counters["floor_cpu_ms"] = Median(floorCpuMs);
    state.counters["ours_cpu_ms"] = Median(oursCpuMs);
}
BENCHMARK(BM_TenThousandWssKeysStreamed)->UseManualTime()->Iterations(20);

// A plain WebSocket TV (ws, port 8001's kind), started once; its port.
int WsTvPort() {
    static const int port = [] {
        pid_t pid = 0;
        const int p = StartServer({RIMBOTA_TVSIM, "--protocol", "ws", "--port", "0"}, pid);
        static const pid_t child = pid;
        std::atexit([] { ::kill(child, SIGTERM); });
        return p;
    }();
    return port;
}

// One key to a plain WebSocket TV, the whole process (with the module it
// loads), against the C floor doing the same upgrade and frame: floor is
// the C program linked with OpenSSL (as a client for both kinds is) or
// without it (as the plain module is).
void OneWsKey(benchmark::State& state, const char* floor) {
    rimbota::TIdentity identity;
    rimbota::ApplyStartupIdentity(identity, *rimbota::CreateSystemHostSystem());
    const std::string port = std::to_string(WsTvPort());
    const std::string ini =
        Write("ws.ini",
              "[Samsung_TV]\r\nRemoteHost=127.0.0.1\r\nRemotePort=" + port + "\r\nProtocol=ws\r\n");
    const std::string target =
        Write("ws.target", rimbota::WsChannelTarget(identity.DisplayName, std::nullopt));
    Compare(state, {floor, port, target, rimbota::WsKeyMessage("KEY_MUTE"), "1", "plain"},
            {RIMBOTA_SEND, "--settings", ini, "KEY_MUTE"});
}
void BM_OneWsKey(benchmark::State& state) {
    OneWsKey(state, RIMBOTA_WSS_FLOOR);
}
BENCHMARK(BM_OneWsKey)->UseManualTime()->Iterations(100);
void BM_OneWsKeyFloorWithoutTls(benchmark::State& state) {
    OneWsKey(state, RIMBOTA_WS_FLOOR);
}
BENCHMARK(BM_OneWsKeyFloorWithoutTls)->UseManualTime()->Iterations(100);

// --list-tvs over a settings file of 100,000 named TVs (127.x.y.z), against
// awk printing the same names and addresses: the listing stays linear.
void BM_ListHundredThousandTvs(benchmark::State& state) {
    static const std::string ini = [] {
        std::string text = "[Samsung_TV]\r\nRemoteHost=127.0.0.1\r\n";
        for (int i = 0; i < 100000; ++i)
            text += "[Samsung_TV tv" + std::to_string(i) + "]\r\nRemoteHost=127." +
                    std::to_string(i / 65536 % 256) + "." + std::to_string(i / 256 % 256) + "." +
                    std::to_string(i % 256) + "\r\nProtocol=ws\r\n";
        return Write("hundred-thousand.ini", text);
    }();
    Compare(state,
            {"/usr/bin/awk", "-F=",
             "/^\\[Samsung_TV /{n=substr($0,13,length($0)-14)} /^RemoteHost=/{print n, $2}", ini},
            {RIMBOTA_SEND, "--settings", ini, "--list-tvs"});
}
BENCHMARK(BM_ListHundredThousandTvs)->UseManualTime()->Iterations(20);

#ifdef RIMBOTA_GSSDP_FLOOR
// A legacy simulator answering SSDP searches at once, started once.
void StartSsdpTv() {
    static const bool started = [] {
        int err[2];
        if (::pipe(err) != 0)
            return false;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(err[1], 2);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::execl(RIMBOTA_TVSIM, RIMBOTA_TVSIM, "--port", "0", "--ssdp", "--ssdp-at-once",
                    nullptr);
            ::_exit(127);
        }
        ::close(err[1]);
        std::string text;
        char buffer[256];
        while (text.find("answering SSDP") == std::string::npos) {
            const ssize_t got = ::read(err[0], buffer, sizeof buffer);
            if (got <= 0)
                break;
            text.append(buffer, static_cast<std::size_t>(got));
        }
        static const pid_t child = pid;
        std::atexit([] { ::kill(child, SIGTERM); });
        return true;
    }();
    (void)started;
}

// The first TV found, the whole process: rimbota-discover --host 127.0.0.1
// --first (search, description, the :8001 question) against a GSSDP
// browser that exits at its first device, both against the simulator.
void BM_FirstTvFound(benchmark::State& state) {
    StartSsdpTv();
    Compare(state, {RIMBOTA_GSSDP_FLOOR},
            {RIMBOTA_DISCOVER, "--host", "127.0.0.1", "--first", "--timeout", "5"});
}
BENCHMARK(BM_FirstTvFound)->UseManualTime()->Iterations(60);
#endif

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(Folder());
    return 0;
}
