/*
 * The three public senders differ just in their builder and meet in Transmit, which settles host
 * and port anew for each command before it connects. After sending, the socket is either closed or
 * handed to an AnswerReader.
 */
#include "remote/command_sender.h"

#include "remote/messages.h"

namespace rimbota {

// The message is built before Transmit runs, so a refusal here leaves the client and an answer not
// yet taken as they were.
template <typename Build> bool CommandSender::BuildAndTransmit(Build build) {
    std::string message;
    try {
        message = build();
    } catch (const MessageTooLong& e) {
        if (OnRefused)
            OnRefused(e.what());
        return false;
    }
    return Transmit(message);
}

bool CommandSender::SendKey(std::string_view keyName) {
    return BuildAndTransmit([&] { return BuildKeyMessage(keyName, m_identity); });
}

bool CommandSender::SendText(std::string_view text) {
    return BuildAndTransmit([&] { return BuildTextMessage(text, m_identity); });
}

bool CommandSender::SendPairingRequest() {
    return BuildAndTransmit([&] { return BuildPairingMessage(m_identity); });
}

bool CommandSender::Transmit(std::string_view message) {
    m_answer.reset();
    std::optional<std::string> host = HostOverride;
    if (!host && HostRequired) {
        host = TvHostInFile(m_settings, Section);
        if (!host) {
            if (OnRefused)
                OnRefused("no TV address (RemoteHost) in [" + Section + "] of " +
                          m_settings.Path());
            return false;
        }
    }
    m_client.SetRemoteHost(host ? *host : TvHost(m_settings, Section));
    m_client.SetRemotePort(PortOverride ? *PortOverride : TvPort(m_settings, Section));
    bool result = false;
    try {
        if (m_client.Connect()) {
            m_client.SendLine(message, "\r\n");
            result = true;
            if (KeepAnswers) {
                // The reader now owns the socket and closes it when destroyed. With kNoSocket the
                // command still reports true, so TakeAnswer can give null after a success.
                const SocketHandle socket = m_client.ReleaseForAnswer();
                if (socket != kNoSocket)
                    m_answer = std::make_unique<AnswerReader>(m_client.Api(), socket);
            }
        }
    } catch (...) {
        m_client.Disconnect();
        throw;
    }
    // Reached after a failed Connect as well; exceptions have their own Disconnect above.
    m_client.Disconnect();
    return result;
}

} // namespace rimbota
