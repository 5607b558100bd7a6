#include "remote/ws_loader.h"

#include "remote/ws_plugin.h"

#include <dlfcn.h>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace rimbota {
namespace {

std::string ProgramFolder() {
    std::vector<char> path(4096);
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0)
        return ".";
    std::string exe(path.data(), static_cast<std::size_t>(n));
    const std::size_t slash = exe.rfind('/');
    return slash == std::string::npos ? "." : exe.substr(0, slash);
}

// Where a module is looked for: in folder where one is given, else beside
// the program and in ../lib/rimbota/plugins from it.
std::vector<std::string> Places(const char* file, const std::string& folder = {}) {
    if (!folder.empty())
        return {folder + "/" + file};
    const std::string here = ProgramFolder();
    return {here + "/" + file, here + "/../lib/rimbota/plugins/" + file};
}

std::string Listed(const std::vector<std::string>& places) {
    std::string out;
    for (const std::string& p : places)
        out += (out.empty() ? "" : " and ") + p;
    return out;
}

struct Module {
    std::once_flag once;
    WsPluginEntry entry = nullptr;
    std::string problem;
};

// The module at path, loaded at its first use and kept for the life of the
// program.
Module& Loaded(const std::string& path) {
    static std::mutex lock;
    static std::map<std::string, Module> modules;
    Module* module = nullptr;
    {
        std::lock_guard guard(lock);
        module = &modules[path]; // a map's elements stay where they are
    }
    std::call_once(module->once, [&] {
        void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            module->problem = ::dlerror();
            return;
        }
        module->entry = reinterpret_cast<WsPluginEntry>(::dlsym(handle, kWsPluginEntry));
        if (!module->entry)
            module->problem = path + " has no " + kWsPluginEntry;
    });
    return *module;
}

// A new channel from the first of places that is there; nothing (and why)
// where none is or it cannot be loaded.
std::unique_ptr<WsConnection> Made(const std::vector<std::string>& places, std::string& why) {
    for (const std::string& place : places) {
        if (::access(place.c_str(), F_OK) != 0)
            continue;
        const Module& module = Loaded(place);
        why = module.problem;
        return std::unique_ptr<WsConnection>(module.entry ? module.entry() : nullptr);
    }
    why = "no WebSocket support: " + Listed(places) + " missing";
    return nullptr;
}

// A new channel from the module that can carry it: a plain one from the
// module without TLS where it is there, else from the one with TLS.
std::unique_ptr<WsConnection> MakeChannel(const std::string& folder, bool tls, bool& withTls,
                                          std::string& why) {
    if (!tls) {
        std::string ignored;
        if (std::unique_ptr<WsConnection> c = Made(Places(kWsPlainPluginFile, folder), ignored)) {
            withTls = false;
            return c;
        }
    }
    withTls = true;
    std::unique_ptr<WsConnection> c = Made(Places(kWsPluginFile, folder), why);
    if (!c && why.empty())
        why = "no WebSocket support";
    return c;
}

// The channel a caller holds: the module is chosen at each open by the kind
// of channel asked for, so that a program that talks only to plain
// channels never loads OpenSSL.
class ModuleWsConnection final : public WsConnection {
public:
    explicit ModuleWsConnection(std::string folder) : m_folder(std::move(folder)) {}

    WsOpened Open(const WsTarget& target, std::chrono::milliseconds connectTimeout,
                  std::chrono::milliseconds decisionWait,
                  const std::function<void()>& onWaiting) override {
        WsConnection* channel = ChannelFor(target.tls);
        if (!channel) {
            WsOpened o;
            o.error = m_why;
            return o;
        }
        return channel->Open(target, connectTimeout, decisionWait, onWaiting);
    }

    std::optional<std::string> Send(std::string_view message) override {
        return m_channel ? m_channel->Send(message) : std::string("the channel is not open");
    }

    bool SendNow(std::string_view message, std::optional<std::string>& failed) override {
        failed.reset();
        return m_channel && m_channel->SendNow(message, failed);
    }

    std::optional<std::string> Ask(std::string_view message,
                                   const std::function<bool(std::string_view)>& wanted,
                                   std::chrono::milliseconds wait, std::string& why) override {
        if (!m_channel) {
            why = "the channel is not open";
            return std::nullopt;
        }
        return m_channel->Ask(message, wanted, wait, why);
    }

    std::optional<std::string> HttpsGet(const WsTarget& target, std::string_view path,
                                        std::chrono::milliseconds timeout,
                                        std::string& why) override {
        if (m_channel && m_withTls)
            return m_channel->HttpsGet(target, path, timeout, why);
        // A plain channel that is open stays so: the GET has a connection
        // from the module with TLS of its own.
        bool withTls = false;
        const std::unique_ptr<WsConnection> own = MakeChannel(m_folder, true, withTls, why);
        if (!own)
            return std::nullopt;
        {
            std::lock_guard lock(m_swap);
            if (m_cancelled) {
                why = "cancelled";
                return std::nullopt;
            }
            m_https = own.get(); // a Cancel meanwhile reaches it
        }
        std::optional<std::string> body = own->HttpsGet(target, path, timeout, why);
        std::lock_guard lock(m_swap);
        m_https = nullptr;
        return body;
    }

    void Close() override {
        if (m_channel)
            m_channel->Close();
    }

    std::optional<std::string> Finish() override {
        return m_channel ? m_channel->Finish() : std::nullopt;
    }

    void Cancel() override {
        std::lock_guard lock(m_swap);
        m_cancelled = true;
        if (m_channel)
            m_channel->Cancel();
        if (m_https)
            m_https->Cancel();
    }

private:
    WsConnection* ChannelFor(bool tls) {
        if (m_channel && (m_withTls || !tls))
            return m_channel.get();
        bool withTls = false;
        std::unique_ptr<WsConnection> next = MakeChannel(m_folder, tls, withTls, m_why);
        std::unique_ptr<WsConnection> old;
        {
            std::lock_guard lock(m_swap);
            old = std::exchange(m_channel, std::move(next));
            m_withTls = withTls;
            if (m_channel && m_cancelled)
                m_channel->Cancel();
        }
        return m_channel.get(); // old says goodbye as it goes
    }

    const std::string m_folder; // where the modules are; empty: the program's places
    std::mutex m_swap;          // m_channel against a Cancel from another thread
    std::unique_ptr<WsConnection> m_channel;
    WsConnection* m_https = nullptr; // an https GET's own connection, while it runs
    bool m_withTls = false;
    bool m_cancelled = false;
    std::string m_why;
};

} // namespace

std::string WsPluginPlaces() {
    return Listed(Places(kWsPluginFile));
}

std::unique_ptr<WsConnection> LoadWsConnection() {
    return std::make_unique<ModuleWsConnection>(std::string());
}

std::unique_ptr<WsConnection> LoadWsConnectionFrom(const std::string& folder) {
    return std::make_unique<ModuleWsConnection>(folder.empty() ? std::string(".") : folder);
}

} // namespace rimbota
