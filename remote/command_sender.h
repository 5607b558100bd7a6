#pragma once

// Delivers one command to the TV: builds its message from the identity as it
// stands and sends it, followed by CR LF, on a connection of its own to the
// address and port the settings file holds at that moment.

#include "identity/identity.h"
#include "remote/answer_reader.h"
#include "remote/tcp_client.h"
#include "settings/settings_schema.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace rimbota {

class CommandSender {
public:
    CommandSender(const Settings& settings, const TIdentity& identity, TcpClient& client)
        : m_settings(settings), m_identity(identity), m_client(client) {}

    // True when the connection to the TV was made. A port text that is no
    // number raises ConversionError after the socket was closed.
    bool SendKey(std::string_view keyName);
    bool SendText(std::string_view text);
    // The authentication frame alone: asks the TV to allow this remote.
    bool SendPairingRequest();
    bool Transmit(std::string_view message);

    // When set, a delivered command's connection is kept for the TV's answer
    // (its sending side ended as usual) instead of being closed: take it
    // with TakeAnswer. The next command drops an answer nobody took.
    bool KeepAnswers = false;
    std::unique_ptr<AnswerReader> TakeAnswer() { return std::move(m_answer); }

    const Settings& SettingsFile() const { return m_settings; }
    TcpClient& Client() const { return m_client; }

    // Told why a message could not be built (a field too long to encode);
    // the command then reports false and nothing is sent.
    std::function<void(const std::string& reason)> OnRefused;

    // The settings section the TV's host and port are read from.
    std::string Section = std::string(kTvSection);

    // When set, a command whose section has no RemoteHost is refused (told
    // to OnRefused, nothing dialled) instead of going to the default TV:
    // for tools, which have no first run that asks for the address.
    bool HostRequired = false;

    // When set, used in place of the settings file's host or port text.
    std::optional<std::string> HostOverride;
    std::optional<std::string> PortOverride;

private:
    template <typename Build> bool BuildAndTransmit(Build build);

    const Settings& m_settings;
    const TIdentity& m_identity;
    TcpClient& m_client;
    std::unique_ptr<AnswerReader> m_answer;
};

} // namespace rimbota
