/*
 * Keeps one TV's channel usable over many sends, on a connection and a store that it only refers
 * to and that must outlive it. The constructor loads what the store knows of a TLS TV into the
 * target; Open hands that target to the connection, and Keep writes back what is new, in the store
 * and in the target alike. Messages go only while m_open is set, and a failed send clears it, so
 * the caller must Open again before the next one.
 */
#include "remote/ws_session.h"

#include "remote/tv_address.h"

#include <algorithm>

namespace rimbota {

WsSession::WsSession(WsConnection& connection, CredentialStore& store, WsTarget target,
                     SocketApi* names)
    : m_connection(connection), m_store(store), m_target(std::move(target)), m_names(names),
      m_tv(m_target.host + ":" + std::to_string(m_target.port)) {
    // Read once: later opens use the copy in m_target, which Keep brings up to date.
    if (m_target.tls) {
        const TvCredentials kept = m_store.Read(m_tv);
        m_target.token = kept.token;
        m_target.pinnedCertificate = kept.certificate;
    }
}

WsOpened WsSession::Open(std::chrono::milliseconds connectTimeout,
                         std::chrono::milliseconds decisionWait,
                         const std::function<void()>& onWaiting) {
    // This result carries no token or certificate, as nothing is exchanged with the TV.
    if (m_open) {
        WsOpened already;
        already.outcome = WsOpened::Outcome::Allowed;
        already.connected = true;
        return already;
    }
    if (IsTvHostName(m_target.host)) {
        // Looked up here, through the caller's sockets, at each open.
        m_target.address =
            m_names ? ResolveTvAddress(*m_names, m_target.host) : std::optional<std::uint32_t>();
        // A host name without a SocketApi to look it up on ends here as well, before the
        // connection is touched.
        if (!m_target.address) {
            WsOpened unknown;
            unknown.error = "unknown host '" + m_target.host + "'";
            return unknown;
        }
    }
    WsOpened opened = m_connection.Open(m_target, connectTimeout, decisionWait, onWaiting);
    // Done for every outcome, so a certificate seen at first contact is kept even when the TV then
    // denies the channel.
    Keep(opened);
    m_open = opened.outcome == WsOpened::Outcome::Allowed;
    return opened;
}

std::optional<std::string> WsSession::Send(std::string_view message) {
    if (!m_open)
        return std::string("the channel is not open");
    std::optional<std::string> failed = m_connection.Send(message);
    if (failed) {
        // The message is not sent again; the next Open starts a new channel.
        m_open = false;
        m_connection.Close();
    }
    return failed;
}

bool WsSession::SendNow(std::string_view message, std::optional<std::string>& failed) {
    failed.reset();
    if (!m_open)
        return false;
    if (m_connection.SendNow(message, failed))
        return true;
    // Without a reason in failed, the message merely could not go at once: the channel stays open
    // and Send may still be used.
    if (failed) {
        m_open = false;
        m_connection.Close();
    }
    return false;
}

void WsSession::Close() {
    if (m_open)
        m_connection.Close();
    m_open = false;
}

std::optional<std::string> WsSession::Finish() {
    if (!m_open)
        return std::nullopt;
    // Cleared first, so the session counts as closed whatever Finish reports, and a second call
    // does nothing.
    m_open = false;
    return m_connection.Finish();
}

bool IsKeepableToken(std::string_view token) {
    // Bytes above 0x7F fail whether char is signed (negative, so below the blank) or unsigned
    // (above '\x7f').
    return !token.empty() && token.size() <= kMaxTokenLength &&
           std::all_of(token.begin(), token.end(), [](char c) { return c > ' ' && c < '\x7f'; });
}

// Never shown: the token and certificate go to the store only. Nothing
// that goes wrong here stops the command: it is told, and the TV is paired
// again next time.
void WsSession::Keep(const WsOpened& opened) {
    const auto told = [this](const std::string& why) {
        // Calling an empty std::function would throw, so the callback may be left unset.
        if (OnKeepFailed)
            OnKeepFailed(why);
    };
    try {
        if (m_target.tls && !opened.certificate.empty() && !m_target.pinnedCertificate &&
            opened.outcome != WsOpened::Outcome::CertificateChanged) {
            // Written only while none is pinned. The store comes first: if it throws, the target
            // stays unpinned and the next open tries again.
            m_store.WriteCertificate(m_tv, opened.certificate);
            m_target.pinnedCertificate = opened.certificate;
        }
        // A plain channel is never offered a token back: none is kept.
        if (m_target.tls && opened.token && opened.token != m_target.token) {
            if (!IsKeepableToken(*opened.token))
                return told("the TV gave a token this program cannot keep");
            // Same order as for the certificate: a failed write leaves the old token in m_target,
            // so the new one still counts as unsaved.
            m_store.WriteToken(m_tv, *opened.token);
            m_target.token = opened.token;
        }
    } catch (const SettingsWriteError& e) {
        told(std::string(e.what()) + (e.Reason().empty() ? "" : ": " + e.Reason()) +
             " (what the TV gave is not kept)");
    } catch (const std::exception& e) {
        told(std::string(e.what()) + " (what the TV gave is not kept)");
    }
}

std::string CertificateChangedAdvice(std::string_view how) {
    return "if the TV was changed or reset, forget it with " + std::string(how) + " and pair again";
}

} // namespace rimbota
