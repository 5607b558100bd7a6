/*
 * Keeps one TCP connection at a time to a host and port held as text. Connect resolves both, dials
 * and leaves behind the destination or the kind of refusal, from which DescribeError later forms
 * its words. SendLine writes to the open socket; Disconnect closes it, while ReleaseForAnswer
 * hands it to the caller. Socket errors go to OnError. m_socket can be open while m_connected is
 * false, as after a failed dial, so the two are tested separately.
 */
#include "remote/tcp_client.h"

#include "base/numbers.h"
#include "base/text.h"
#include "identity/hex.h"

#include <algorithm>
#include <limits>

namespace rimbota {

std::string Ipv4Endpoint::ToString() const {
    return std::to_string(address >> 24) + '.' + std::to_string((address >> 16) & 0xFF) + '.' +
           std::to_string((address >> 8) & 0xFF) + '.' + std::to_string(address & 0xFF) + ':' +
           std::to_string(port);
}

ConversionError::ConversionError(std::string_view text)
    : std::invalid_argument(Concat({"'", Printable(text), "' is not a valid integer value"})) {}

// Takes leading blanks, one sign, then decimal digits or hex after $ or 0x: -$1F gives -31. A
// prefix without digits, or anything after the number, gives nothing.
std::optional<std::int32_t> ParseInteger(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (!text.empty() && text.front() == '$') {
        base = 16;
        text.remove_prefix(1);
    } else if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty())
        return std::nullopt;
    // The magnitude is collected without its sign, and a negative number may reach one more:
    // -2147483648 is taken, 2147483648 is not.
    const std::int64_t limit =
        negative ? -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())
                 : std::numeric_limits<std::int32_t>::max();
    std::int64_t value = 0;
    for (char c : text) {
        const int digit = base == 10 ? (IsAsciiDigit(c) ? c - '0' : -1) : hex::DigitValue(c);
        if (digit < 0)
            return std::nullopt;
        value = value * base + digit;
        // Tested after each digit, so the 64-bit value cannot overflow however long the text is.
        if (value > limit)
            return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

std::optional<std::uint32_t> ParseIPv4(std::string_view text) {
    return ParseDottedQuad(text, LeadingZeros::Allowed);
}

// The words fit the latest Connect only: they draw on the refusal and destination it left, and on
// the host and port as they are now.
std::string TcpClient::DescribeError(int socketError) const {
    if (m_refused == Refusal::Address && socketError == m_api.NoAddressError()) {
        if (m_host.empty())
            return "no TV address given";
        if (m_lastDestination) // 0.0.0.0
            return Concat({"'", Printable(m_host), "' is no TV address"});
        if (IsAsciiDigit(m_host.front()))
            return Concat({"'", Printable(m_host), "' is not an IPv4 address"});
        return "unknown host '" + Printable(m_host) + "'";
    }
    if (m_refused == Refusal::Port && socketError == m_api.BadPortError())
        return m_port.empty() ? "no TV port given"
                              : "port '" + Printable(m_port) + "' is outside 1 to 65535";
    std::string where = m_lastDestination ? m_lastDestination->ToString() + ": " : std::string();
    if (socketError == m_api.TimeoutError())
        return where + "no answer within " +
               std::to_string(std::chrono::duration_cast<std::chrono::seconds>(m_timeout).count()) +
               " s";
    std::string text = m_api.ErrorText(socketError);
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return where + text;
}

// Disconnecting comes first, so an error handler it triggers still sees the host the connection
// was made to.
void TcpClient::SetRemoteHost(std::string host) {
    if (m_connected)
        Disconnect();
    m_host = std::move(host);
}

void TcpClient::SetRemotePort(std::string port) {
    if (m_connected)
        Disconnect();
    m_port = std::move(port);
}

void TcpClient::Error(int code) {
    if (OnError)
        OnError(*this, code);
}

// Zero means no destination and an empty result means the host could not be resolved. Connect
// refuses both alike; DescribeError tells them apart by whether m_lastDestination was set.
std::optional<std::uint32_t> TcpClient::ResolveHost() const {
    if (m_host.empty())
        return 0u; // 0.0.0.0: no destination
    if (IsAsciiDigit(m_host.front()))
        return ParseIPv4(m_host); // numeric only, never looked up as a name
    return m_api.LookupHost(m_host);
}

// The number may lie outside 1 to 65535; Connect checks the range. Text such as 0x1F90 is not
// digits alone, so it is tried as a service name before being read as 8080.
std::int32_t TcpClient::ResolvePort() const {
    if (m_port.empty())
        return 0;
    // A service name holds at least one letter (RFC 6335), so a text of
    // digits alone is never looked up in the services database.
    const bool digitsOnly = AllDigits(m_port);
    if (!digitsOnly)
        if (std::optional<std::uint16_t> service = m_api.LookupService(m_port))
            return *service;
    if (std::optional<std::int32_t> number = ParseInteger(m_port))
        return *number;
    throw ConversionError(m_port);
}

bool TcpClient::Connect() {
    if (m_socket != kNoSocket)
        Disconnect();
    m_lastDestination.reset();
    m_refused = Refusal::None;
    if (int err = m_api.OpenStream(m_socket)) {
        m_socket = kNoSocket;
        Error(err);
        return false;
    }
    // A ConversionError passes through to the caller here. The opened socket stays in m_socket,
    // where the next Connect or Disconnect closes it.
    const std::int32_t port = ResolvePort();
    const std::optional<std::uint32_t> address = ResolveHost();
    // The cast wraps a port that is too large (65537 becomes 1), so the range check below must use
    // port and not the stored destination.
    if (address)
        m_lastDestination = Ipv4Endpoint{*address, static_cast<std::uint16_t>(port)};

    // 0.0.0.0 and port 0 would reach this machine's own services: no destination.
    int err = 0;
    if (!address || *address == 0) {
        err = m_api.NoAddressError();
        m_refused = Refusal::Address;
    } else if (port < 1 || port > 0xFFFF) {
        err = m_api.BadPortError();
        m_refused = Refusal::Port;
    } else
        err = m_api.Connect(m_socket, *m_lastDestination, m_timeout);
    if (err != 0) {
        Error(err);
        return false;
    }
    // Set before OnConnect, so a handler may already release or disconnect; Connect returns true
    // even then.
    m_connected = true;
    if (OnConnect)
        OnConnect(*this);
    return true;
}

void TcpClient::SendLine(std::string_view text, std::string_view lineEnd) {
    if (m_socket == kNoSocket)
        return;
    std::string line;
    line.reserve(text.size() + lineEnd.size());
    line.append(text).append(lineEnd);
    if (int err = m_api.Send(m_socket, line))
        Error(err);
}

// The caller owns the returned socket and must close it. m_socket is emptied before the shutdown,
// so neither an error handler nor a later Disconnect can close it too. A failed shutdown is
// reported, but the socket is still handed over.
SocketHandle TcpClient::ReleaseForAnswer() {
    if (!m_connected) {
        Disconnect();
        return kNoSocket;
    }
    m_connected = false;
    const SocketHandle socket = m_socket;
    m_socket = kNoSocket;
    if (int err = m_api.ShutdownSend(socket))
        Error(err);
    return socket;
}

// Each state is cleared before the call that may fail, so an OnError handler that calls Disconnect
// again cannot shut down or close the socket twice.
void TcpClient::Disconnect() {
    if (m_connected) {
        m_connected = false;
        if (int err = m_api.ShutdownBoth(m_socket))
            Error(err);
    }
    if (m_socket != kNoSocket) {
        SocketHandle socket = m_socket;
        m_socket = kNoSocket;
        if (int err = m_api.Close(socket))
            Error(err);
    }
}

} // namespace rimbota
