#pragma once

// A blocking IPv4 TCP client that is told its peer as two texts, host and
// port, and reports every failing socket call through its error event.

#include "remote/socket_api.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace rimbota {

// Raised for a port text that is neither a known service name nor an integer:
// "'<text>' is not a valid integer value".
class ConversionError : public std::invalid_argument {
public:
    explicit ConversionError(std::string_view text);
};

// The integer a port text stands for: optional blanks and sign, then decimal
// digits, or hexadecimal behind "$" or "0x". Nothing when it is no integer.
std::optional<std::int32_t> ParseInteger(std::string_view text);

// A dotted-decimal IPv4 address of four parts; nothing otherwise.
std::optional<std::uint32_t> ParseIPv4(std::string_view text);

class TcpClient {
public:
    using ErrorHandler = std::function<void(TcpClient& sender, int socketError)>;
    using ConnectHandler = std::function<void(TcpClient& sender)>;

    static constexpr std::chrono::milliseconds kDefaultConnectTimeout{3000};

    // On the system's sockets, or on api (which must outlive the client).
    TcpClient() : m_ownApi(CreateSystemSocketApi()), m_api(*m_ownApi) {}
    explicit TcpClient(SocketApi& api) : m_api(api) {}
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;
    ~TcpClient() { Disconnect(); }

    const std::string& RemoteHost() const { return m_host; }
    const std::string& RemotePort() const { return m_port; }
    // Setting either while connected closes the connection first.
    void SetRemoteHost(std::string host);
    void SetRemotePort(std::string port);

    void SetConnectTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

    // Creates a socket, works out address and port from the two texts and
    // connects. True when connected; then OnConnect fires. Throws
    // ConversionError for a port text that is no number (the socket stays
    // open until Disconnect).
    bool Connect();
    bool Connected() const { return m_connected; }

    // One send of text followed by lineEnd.
    void SendLine(std::string_view text, std::string_view lineEnd = "\r\n");

    // Shuts a connection down in both directions, then closes the socket.
    void Disconnect();

    // Ends the sending direction of a connection (the peer sees the same end
    // of stream as with Disconnect) and hands the socket over to the caller,
    // who reads the answer and closes it; kNoSocket when not connected (the
    // client is then disconnected as usual).
    SocketHandle ReleaseForAnswer();

    SocketApi& Api() const { return m_api; }

    // Why the socket call that gave socketError failed, in words, e.g.
    // "127.0.0.1:1: connection refused", "10.0.0.9:55000: no answer within
    // 3 s", "unknown host 'tv.lan'".
    std::string DescribeError(int socketError) const;

    // The destination the last Connect worked out, whether or not it was dialled.
    const std::optional<Ipv4Endpoint>& LastDestination() const { return m_lastDestination; }

    ErrorHandler OnError;
    ConnectHandler OnConnect;

private:
    void Error(int code);
    std::optional<std::uint32_t> ResolveHost() const;
    std::int32_t ResolvePort() const;

    std::unique_ptr<SocketApi> m_ownApi;
    SocketApi& m_api;
    std::string m_host;
    std::string m_port;
    std::chrono::milliseconds m_timeout = kDefaultConnectTimeout;
    SocketHandle m_socket = kNoSocket;
    bool m_connected = false;
    std::optional<Ipv4Endpoint> m_lastDestination;
    enum class Refusal { None, Address, Port } m_refused = Refusal::None; // not dialled, and why
};

} // namespace rimbota
