#pragma once

// A TV of 2016 and later as one sender sees it over a run: its channel,
// opened when needed and kept, and what the TV gives along the way (its
// certificate at the first TLS contact, a new token) written to the private
// store at once. The command-line sender and the remote window share it.

#include "remote/socket_api.h"
#include "remote/tv_credentials.h"
#include "remote/ws_connection.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace rimbota {

class WsSession {
public:
    // target's token and pinned certificate are taken from store when it is
    // a TLS TV (older models, on plain WebSocket, have no token). A host
    // that is a name is looked up on names at each open.
    WsSession(WsConnection& connection, CredentialStore& store, WsTarget target,
              SocketApi* names = nullptr);

    // "HOST:PORT", as the store knows the TV.
    const std::string& Tv() const { return m_tv; }
    const WsTarget& Target() const { return m_target; }
    bool IsOpen() const { return m_open; }

    // Opens the channel when it is not open (Allowed at once when it is).
    WsOpened Open(std::chrono::milliseconds connectTimeout, std::chrono::milliseconds decisionWait,
                  const std::function<void()>& onWaiting);
    // One message on the open channel; nothing, or why it failed (the
    // channel is then closed, to be opened again).
    std::optional<std::string> Send(std::string_view message);
    void Close();
    // Closes once the TV has taken what was sent (WsConnection::Finish):
    // why some of it may not have reached the TV, where that is so.
    std::optional<std::string> Finish();
    // Send, where the channel is open and the message goes at once; false
    // when it did not go (failed tells why where it was tried: the channel
    // is then closed).
    bool SendNow(std::string_view message, std::optional<std::string>& failed);

    // Told when what the TV gave could not be kept, and why (a token unfit
    // to keep, the store's words when it could not be written).
    std::function<void(const std::string& why)> OnKeepFailed;

private:
    void Keep(const WsOpened& opened);

    WsConnection& m_connection;
    CredentialStore& m_store;
    WsTarget m_target;
    SocketApi* m_names;
    std::string m_tv;
    bool m_open = false;
};

// The longest token kept for a TV; TVs give a handful of digits.
inline constexpr std::size_t kMaxTokenLength = 256;

// Whether token can be kept and offered back: 1 to kMaxTokenLength printable
// ASCII characters, no blanks (the store is a text file of lines).
bool IsKeepableToken(std::string_view token);

// The words the user gets for a TV whose certificate changed; how is what
// forgets the TV where the user is.
std::string CertificateChangedAdvice(std::string_view how);

} // namespace rimbota
