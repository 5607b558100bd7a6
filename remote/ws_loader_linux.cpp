#include "remote/ws_loader.h"

#include "remote/ws_plugin.h"

#include <dlfcn.h>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace rimbota {
namespace {

// Stands in where the module is missing: nothing is sent, and why is told.
class MissingWsConnection final : public WsConnection {
public:
    explicit MissingWsConnection(std::string why) : m_why(std::move(why)) {}
    WsOpened Open(const WsTarget&, std::chrono::milliseconds, std::chrono::milliseconds,
                  const std::function<void()>&) override {
        WsOpened o;
        o.error = m_why;
        return o;
    }
    std::optional<std::string> Send(std::string_view) override { return m_why; }
    void Close() override {}

private:
    std::string m_why;
};

std::string ProgramFolder() {
    std::vector<char> path(4096);
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0)
        return ".";
    std::string exe(path.data(), static_cast<std::size_t>(n));
    const std::size_t slash = exe.rfind('/');
    return slash == std::string::npos ? "." : exe.substr(0, slash);
}

std::vector<std::string> Places() {
    const std::string folder = ProgramFolder();
    return {folder + "/" + kWsPluginFile, folder + "/../lib/rimbota/plugins/" + kWsPluginFile};
}

// Loaded once, and kept for the life of the program.
WsPluginEntry Entry(std::string& why) {
    static std::once_flag once;
    static WsPluginEntry entry = nullptr;
    static std::string problem;
    std::call_once(once, [] {
        for (const std::string& place : Places()) {
            if (::access(place.c_str(), F_OK) != 0)
                continue;
            void* module = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!module) {
                problem = ::dlerror();
                return;
            }
            entry = reinterpret_cast<WsPluginEntry>(::dlsym(module, kWsPluginEntry));
            if (!entry)
                problem = place + " has no " + kWsPluginEntry;
            return;
        }
        problem = "no WebSocket support: " + WsPluginPlaces() + " missing";
    });
    why = problem;
    return entry;
}

} // namespace

std::string WsPluginPlaces() {
    std::string out;
    for (const std::string& p : Places())
        out += (out.empty() ? "" : " and ") + p;
    return out;
}

std::unique_ptr<WsConnection> LoadWsConnection() {
    std::string why;
    if (WsPluginEntry entry = Entry(why))
        if (WsConnection* c = entry())
            return std::unique_ptr<WsConnection>(c);
    return std::make_unique<MissingWsConnection>(why.empty() ? "no WebSocket support" : why);
}

} // namespace rimbota
