#pragma once

// rimbota-send's sending: one command at a time to the TV, each reported on
// standard output in the words of the remote's log (or as a JSON line), why
// one failed on standard error.

#include "cli/command_source.h"
#include "cli/send_options.h"
#include "identity/identity.h"
#include "remote/tcp_client.h"
#include "remote/tv_link.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace rimbota::cli {

// The most bytes of a key name or text that one message can carry: its
// Base64 must fit a length field, inside a payload that must fit one too.
inline constexpr std::size_t kMaxCommandBytes = 49146;

// "rimbota-send: <message>" on standard error.
void Warn(const std::string& message);

class Sender {
public:
    // sockets: nullptr for the system's (it must outlive the sender).
    // kind: the TV's, one up to 2015.
    Sender(const SendOptions& o, const Settings& settings, const TIdentity& identity,
           SocketApi* sockets, TvProtocol kind);

    // Sends one command and prints its outcome. Throws the port conversion
    // error as the command sender does.
    void Send(const Command& c);

    // Asks the TV to allow this PC and waits up to timeout for its user's
    // decision; the exit status.
    int Pair(std::chrono::milliseconds timeout, const std::string& name);

    // The exit status of what was sent so far.
    int Status() const;

private:
    void ReportPairing(std::string_view outcome, bool ok, const std::string& reason) const;

    const SendOptions& m_o;
    std::unique_ptr<TcpClient> m_client;
    std::unique_ptr<TvLink> m_link;
    std::vector<std::string> m_reasons;
    bool m_allDelivered = true;
    bool m_denied = false;
};

} // namespace rimbota::cli
