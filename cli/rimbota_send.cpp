// rimbota-send: the remote from a shell. Sends key codes or a text to the TV
// named in the settings file, one connection per command, and prints one line
// per outcome in the words of the remote's log.

#include "identity/host_system.h"
#include "identity/identity.h"
#include "remote/command_sender.h"
#include "remote/key_names.h"
#include "settings/file_system.h"
#include "settings/settings.h"
#include "settings/settings_location.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#ifndef RIMBOTA_VERSION
#define RIMBOTA_VERSION "0"
#endif

namespace {

constexpr const char* kUsage =
    "Usage:\n"
    "  rimbota-send [OPTIONS] KEY_NAME...\n"
    "  rimbota-send [OPTIONS] --text TEXT\n"
    "  rimbota-send --identity | --settings-path | --list-keys | --help | --version\n"
    "\n"
    "Sends each key code (or the text) to the TV on a connection of its own and\n"
    "prints one line per command: \"Ok KEY_MUTE\", \"Error KEY_MUTE\", \"Ok TEXT\";\n"
    "\"Error Connect\" reports a failing socket call.\n"
    "\n"
    "Options:\n"
    "  --settings FILE   settings file (default: the remote's own Rimbota.ini)\n"
    "  --host HOST       TV address, in place of Samsung_TV/RemoteHost\n"
    "  --port PORT       TV port or service name, in place of Samsung_TV/RemotePort\n"
    "  --pc-address A    this PC's address as the TV is told it\n"
    "  --pc-id ID        this PC's id (normally its adapter MAC address)\n"
    "  --name NAME       the name the TV shows for this remote\n"
    "  --text TEXT       type TEXT into the TV instead of sending keys\n"
    "  --identity        print this PC's name, address and id, then exit\n"
    "  --settings-path   print the settings file used, then exit\n"
    "  --list-keys       print the key names the remote knows, then exit\n"
    "\n"
    "Exit status: 0 when every command was delivered, 1 when any was not,\n"
    "2 for usage errors and other errors.\n";

struct Options {
    std::optional<std::string> settingsFile, host, port, pcAddress, pcId, name, text;
    bool identity = false, settingsPath = false, listKeys = false, help = false, version = false;
    std::vector<std::string> keys;
};

int UsageError(const std::string& message) {
    std::cerr << "rimbota-send: " << message << "\nTry 'rimbota-send --help'.\n";
    return 2;
}

// Parses argv into options; on a usage error returns its message.
std::optional<std::string> Parse(int argc, char** argv, Options& o) {
    struct ValueOption {
        const char* name;
        std::optional<std::string> Options::*field;
    };
    static constexpr ValueOption kValueOptions[] = {{"--settings", &Options::settingsFile},
                                                    {"--host", &Options::host},
                                                    {"--port", &Options::port},
                                                    {"--pc-address", &Options::pcAddress},
                                                    {"--pc-id", &Options::pcId},
                                                    {"--name", &Options::name},
                                                    {"--text", &Options::text}};
    bool endOfOptions = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (endOfOptions || arg.empty() || arg[0] != '-') {
            o.keys.push_back(arg);
            continue;
        }
        if (arg == "--") {
            endOfOptions = true;
            continue;
        }
        std::optional<std::string> inlineValue;
        if (std::size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlineValue = arg.substr(eq + 1);
            arg.resize(eq);
        }
        bool matched = false;
        for (const ValueOption& v : kValueOptions) {
            if (arg != v.name)
                continue;
            matched = true;
            if (inlineValue) {
                o.*v.field = *inlineValue;
            } else if (i + 1 < argc) {
                o.*v.field = argv[++i];
            } else {
                return "option '" + arg + "' needs a value";
            }
        }
        if (matched)
            continue;
        if (inlineValue)
            return "option '" + arg + "' takes no value";
        if (arg == "--identity")
            o.identity = true;
        else if (arg == "--settings-path")
            o.settingsPath = true;
        else if (arg == "--list-keys")
            o.listKeys = true;
        else if (arg == "--help" || arg == "-h")
            o.help = true;
        else if (arg == "--version")
            o.version = true;
        else
            return "unknown option '" + arg + "'";
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (std::optional<std::string> error = Parse(argc, argv, o))
        return UsageError(*error);
    if (o.help) {
        std::cout << kUsage;
        return 0;
    }
    if (o.version) {
        std::cout << "rimbota-send " RIMBOTA_VERSION "\n";
        return 0;
    }
    if (o.listKeys) {
        for (std::string_view name : rimbota::KnownKeyNames())
            std::cout << name << '\n';
        return 0;
    }

    std::shared_ptr<rimbota::FileSystem> files = rimbota::CreateSystemFileSystem();
    const std::string settingsPath =
        o.settingsFile ? *o.settingsFile : rimbota::SettingsPath(*files);
    if (o.settingsPath) {
        std::cout << settingsPath << '\n';
        return 0;
    }

    rimbota::TIdentity identity;
    rimbota::ApplyStartupIdentity(identity, *rimbota::CreateSystemHostSystem());
    if (o.pcAddress)
        identity.PcAddress = *o.pcAddress;
    if (o.pcId)
        identity.PcId = *o.pcId;
    if (o.name)
        identity.DisplayName = *o.name;

    if (o.identity) {
        std::cout << "name: " << identity.DisplayName << "\naddress: " << identity.PcAddress
                  << "\nid: " << identity.PcId << '\n';
        return 0;
    }
    if (o.text && !o.keys.empty())
        return UsageError("give either key names or --text, not both");
    if (!o.text && o.keys.empty())
        return UsageError("no key name given");

    const rimbota::Settings fileSettings(settingsPath, std::move(files));
    if (!o.host || !o.port)
        if (std::optional<std::string> why = fileSettings.ReadProblem())
            std::cerr << "rimbota-send: cannot read " << settingsPath << ": " << *why
                      << "; using the default TV " << rimbota::kDefaultTvHost << ':'
                      << rimbota::kDefaultTvPort << '\n';

    rimbota::TcpClient client;
    client.OnError = [](rimbota::TcpClient&, int) { std::cout << "Error Connect\n"; };
    rimbota::CommandSender sender(fileSettings, identity, client);
    sender.HostOverride = o.host;
    sender.PortOverride = o.port;
    sender.OnRefused = [](const std::string& reason) {
        std::cout.flush();
        std::cerr << "rimbota-send: " << reason << '\n';
    };

    bool allDelivered = true;
    try {
        if (o.text) {
            const bool ok = sender.SendText(*o.text);
            std::cout << (ok ? "Ok" : "Error") << " TEXT\n";
            allDelivered = ok;
        }
        for (const std::string& key : o.keys) {
            const bool ok = sender.SendKey(key);
            std::cout << (ok ? "Ok " : "Error ") << key << '\n';
            allDelivered = allDelivered && ok;
        }
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "rimbota-send: " << e.what() << '\n';
        return 2;
    }
    return allDelivered ? 0 : 1;
}
