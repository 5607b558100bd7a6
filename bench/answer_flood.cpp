// A device at the TV's address that answers a command with a stream that
// never ends: rimbota-send --answer and the remote's answer watcher must stay
// under 64 MB and end by their deadline (within 100 ms of it).
//   rimbota-bench-flood [ROUNDS]   prints one line per program; exits 1 when
//                                  a goal is missed

#include "app/answer_watcher.h"
#include "identity/identity.h"
#include "remote/command_sender.h"
#include "settings/settings.h"
#include "settings/settings_schema.h"
#include "testing/loopback_server.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr long kMaxMemoryKb = 64 * 1024;
constexpr double kLateMs = 100;
constexpr int kAnswerMs = 1000;

struct Outcome {
    double ms = 0;     // from start to end
    long maxRssKb = 0; // the process's peak
};

// A whole process, its output dropped. A spawned child's peak counts the
// pages it shared with this process before its exec: /bin/true shows how
// much that is.
Outcome Spawn(std::vector<const char*> argv) {
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Outcome o;
    const Clock::time_point start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv.data()),
                    environ) == 0) {
        rusage usage{};
        int status = 0;
        ::wait4(pid, &status, 0, &usage);
        o.maxRssKb = usage.ru_maxrss;
    }
    o.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    return o;
}

// rimbota-send --answer against the flood.
Outcome SendOnce(std::uint16_t port) {
    const std::string portText = std::to_string(port);
    const std::string answer = "--answer=" + std::to_string(kAnswerMs);
    return Spawn({RIMBOTA_SEND, "--host", "127.0.0.1", "--port", portText.c_str(), answer.c_str(),
                  "--pc-id", "bench", "KEY_MUTE"});
}

long PeakRssKb() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The remote's answer watcher, driven by an event loop as the window drives
// it: from the command until the watcher lets go.
Outcome WatchOnce(std::uint16_t port, const rimbota::Settings& settings) {
    rimbota::TIdentity identity;
    rimbota::TcpClient client;
    rimbota::CommandSender sender(settings, identity, client);
    sender.KeepAnswers = true;
    sender.PortOverride = std::to_string(port);
    Outcome o;
    const Clock::time_point start = Clock::now();
    if (sender.SendKey("KEY_MUTE"))
        if (std::unique_ptr<rimbota::AnswerReader> reader = sender.TakeAnswer()) {
            rimbota::AnswerWatcher watcher(std::move(reader), kAnswerMs);
            QEventLoop loop;
            QObject::connect(&watcher, &rimbota::AnswerWatcher::finished, &loop, &QEventLoop::quit);
            QTimer::singleShot(kAnswerMs * 10, &loop, &QEventLoop::quit); // never for ever
            if (watcher.Waiting())
                loop.exec();
        }
    o.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    o.maxRssKb = PeakRssKb();
    return o;
}

bool Report(const char* what, std::vector<Outcome> runs) {
    std::sort(runs.begin(), runs.end(),
              [](const Outcome& a, const Outcome& b) { return a.ms < b.ms; });
    const Outcome& worst = runs.back();
    long rss = 0;
    for (const Outcome& o : runs)
        rss = std::max(rss, o.maxRssKb);
    const bool ok = worst.ms <= kAnswerMs + kLateMs && rss <= kMaxMemoryKb;
    std::printf("%-34s median %7.1f ms, slowest %7.1f ms (deadline %d ms + %.0f), peak %6.1f MB "
                "(goal 64): %s\n",
                what, runs[runs.size() / 2].ms, worst.ms, kAnswerMs, kLateMs, double(rss) / 1024,
                ok ? "ok" : "MISSED");
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    QCoreApplication app(argc, argv);
    // Bytes that make no frame, without end (64 MiB at most per connection).
    rimbota::test::LoopbackServer flood(rimbota::test::LoopbackServer::Behaviour::Flood,
                                        std::string(64 * 1024, 'z'));
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("rimbota-flood-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const rimbota::Settings settings((folder / "Rimbota.ini").string());
    rimbota::WriteTvHost(settings, "127.0.0.1");

    std::vector<Outcome> sent;
    std::vector<Outcome> watched;
    for (int i = 0; i < rounds; ++i) {
        sent.push_back(SendOnce(flood.Port()));
        watched.push_back(WatchOnce(flood.Port(), settings));
    }
    std::filesystem::remove_all(folder);
    std::printf("(a spawned /bin/true peaks at %.1f MB here, counted in the tool's peak)\n",
                double(Spawn({"/bin/true"}).maxRssKb) / 1024);
    const bool ok = Report("rimbota-send --answer, flooded", sent) &
                    Report("the remote's watcher, flooded", watched);
    return ok ? 0 : 1;
}
