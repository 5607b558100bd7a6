// The remote's start as a whole process on an X display (run under Xvfb:
// scripts/bench does), against a plain Qt window of its size: from exec to
// its first window appearing, and the memory it holds then. Interleaved
// runs, medians, the ratio.
// Then how often the remote wakes at idle.
//   rimbota-bench-window RIMBOTA QT-WINDOW-FLOOR [RUNS [IDLE-SECONDS]]

#include <X11/Xlib.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Start {
    double ms = 0;    // exec to the first window mapped
    double rssKb = 0; // resident memory then
    double cpuMs = 0; // processor time of all its threads till then
};

double ResidentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atof(line.c_str() + 6);
    return 0;
}

double CpuMs(pid_t pid) {
    double ns = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream stat(task.path() / "schedstat");
        double run = 0;
        if (stat >> run)
            ns += run;
    }
    return ns / 1e6;
}

// Starts program and waits (at most 10 s) for a top-level window of it to be
// mapped; then ends it.
Start Measure(Display* display, const std::string& program) {
    XSelectInput(display, XDefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, True); // drop what came before
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const Clock::time_point start = Clock::now();
    pid_t pid = 0;
    Start result;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ) != 0)
        return result;
    posix_spawn_file_actions_destroy(&actions);
    const Clock::time_point deadline = start + std::chrono::seconds(10);
    bool mapped = false;
    while (!mapped && Clock::now() < deadline) {
        while (!mapped && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify) {
                result.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                result.rssKb = ResidentKb(pid);
                result.cpuMs = CpuMs(pid);
                mapped = true;
            }
        }
        if (!mapped) {
            pollfd p{XConnectionNumber(display), POLLIN, 0};
            ::poll(&p, 1, 50);
        }
    }
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    return result;
}

// The context switches of each of pid's threads so far (each time one
// blocked or woke), by thread.
std::map<std::string, long> Switches(pid_t pid) {
    std::map<std::string, long> out;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream status(task.path() / "status");
        std::string line;
        long total = 0;
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                total += std::atol(line.c_str() + line.find(':') + 1);
        out[task.path().filename().string()] = total;
    }
    return out;
}

// What woke between two counts: the switches of threads there both times,
// all of a new thread's, and one for a thread that ended (it woke to end).
long WakeUpsBetween(const std::map<std::string, long>& before,
                    const std::map<std::string, long>& after) {
    long wakeUps = 0;
    for (const auto& [thread, count] : after) {
        const auto then = before.find(thread);
        wakeUps += then == before.end() ? count : count - then->second;
    }
    for (const auto& [thread, count] : before)
        if (after.find(thread) == after.end())
            ++wakeUps;
    return wakeUps;
}

// How often the remote wakes while it sits there: started, left until it
// has slid in and Qt's housekeeping 30 s after the last painting has run
// (the pixmap cache's flush, the thread pool's threads ending), then
// watched for seconds.
long IdleWakeUps(const std::string& program, int seconds) {
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const bool started = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!started)
        return -1;
    ::sleep(35);
    const std::map<std::string, long> before = Switches(pid);
    ::sleep(static_cast<unsigned>(seconds));
    const std::map<std::string, long> after = Switches(pid);
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    return WakeUpsBetween(before, after);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: rimbota-bench-window RIMBOTA QT-WINDOW-FLOOR [RUNS [IDLE-SECONDS]]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "rimbota-bench-window: no X display (run it under xvfb-run)\n");
        return 77;
    }
    // The remote runs from a folder of its own, with a settings file beside
    // it that names a TV, so it starts as it does every day (no first-run
    // question); nothing is sent at start.
    namespace fs = std::filesystem;
    const fs::path folder =
        fs::temp_directory_path() / ("rimbota-window-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    fs::copy_file(argv[1], folder / "rimbota", fs::copy_options::overwrite_existing);
    std::ofstream(folder / "Rimbota.ini")
        << "[Samsung_TV]\r\nRemoteHost=127.0.0.1\r\nRemotePort=9\r\n";
    const std::string remote = (folder / "rimbota").string();
    const std::string plain = argv[2];
    const int runs = argc > 3 ? std::atoi(argv[3]) : 41;

    std::vector<double> remoteMs, plainMs, remoteKb, plainKb, remoteCpu, plainCpu, pairRatios;
    Measure(display, plain); // warm the caches for both alike
    Measure(display, remote);
    for (int i = 0; i < runs; ++i) {
        const bool flip = i % 2 == 1;
        const Start a = Measure(display, flip ? remote : plain);
        const Start b = Measure(display, flip ? plain : remote);
        const Start& r = flip ? a : b;
        const Start& p = flip ? b : a;
        remoteMs.push_back(r.ms);
        plainMs.push_back(p.ms);
        remoteKb.push_back(r.rssKb);
        plainKb.push_back(p.rssKb);
        remoteCpu.push_back(r.cpuMs);
        plainCpu.push_back(p.cpuMs);
        if (p.ms > 0)
            pairRatios.push_back(r.ms / p.ms);
    }
    const int idleSeconds = argc > 4 ? std::atoi(argv[4]) : 30;
    const long wakeUps = idleSeconds > 0 ? IdleWakeUps(remote, idleSeconds) : -1;
    fs::remove_all(folder);
    const double rm = Median(remoteMs), pm = Median(plainMs);
    const double rk = Median(remoteKb), pk = Median(plainKb);
    // The ratio of each pair run one after the other, as their median: the
    // machine's drift over the runs cancels within a pair.
    std::printf("exec to first window: remote %.1f ms, plain Qt window %.1f ms: %.2f x, by pairs "
                "%.2f x (goal <= 1.2)\n",
                rm, pm, pm > 0 ? rm / pm : 0, Median(pairRatios));
    const double rc = Median(remoteCpu), pc = Median(plainCpu);
    std::printf("processor time till then: remote %.1f ms, plain Qt window %.1f ms: %.2f x\n", rc,
                pc, pc > 0 ? rc / pc : 0);
    std::printf(
        "resident memory then: remote %.0f KiB, plain Qt window %.0f KiB: %.2f x (goal <= 1.15)\n",
        rk, pk, pk > 0 ? rk / pk : 0);
    if (idleSeconds > 0)
        std::printf("the remote at idle, %d s: %ld wake-ups (goal 0)\n", idleSeconds, wakeUps);
    XCloseDisplay(display);
    return 0;
}
