#include "cli/sender.h"

#include "cli/command_line.h"
#include "cli/exit_status.h"
#include "cli/json_line.h"
#include "cli/output.h"
#include "cli/plain_text.h"

namespace rimbota::cli {
namespace {

std::string Thousands(std::size_t n) {
    const std::string digits = std::to_string(n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (digits.size() - i) % 3 == 0)
            out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

std::string AnswerText(const AnswerReader& answer) {
    const TvDecision d = answer.Decision();
    if (d == TvDecision::None)
        return "no answer";
    if (d == TvDecision::Unknown)
        return "unknown: " + AnswerHexPrefix(answer.Bytes());
    return std::string(DecisionName(d));
}

std::string Joined(const std::vector<std::string>& reasons) {
    std::string joined;
    for (const std::string& r : reasons)
        joined += (joined.empty() ? "" : "; ") + r;
    return joined;
}

} // namespace

void Warn(const std::string& message) {
    PrintError(std::string(kSendProgram) + ": " + message + '\n');
}

Sender::Sender(const SendOptions& o, const Settings& settings, const TIdentity& identity,
               SocketApi* sockets)
    : m_o(o),
      m_client(sockets ? std::make_unique<TcpClient>(*sockets) : std::make_unique<TcpClient>()),
      m_sender(settings, identity, *m_client) {
    m_client->OnError = [this](TcpClient& client, int code) {
        const std::string reason = client.DescribeError(code);
        m_reasons.push_back(reason);
        if (!m_o.quiet && !m_o.json)
            PrintLine("Error Connect");
        Warn(Shown(reason));
    };
    if (o.tv)
        m_sender.Section = NamedTvSection(*o.tv);
    m_sender.HostRequired = true;
    m_sender.HostOverride = o.host;
    m_sender.PortOverride = o.port;
    m_sender.KeepAnswers = o.answerWait.has_value() || o.pair;
    m_sender.OnRefused = [this](const std::string& reason) { m_refusal = reason; };
}

void Sender::Send(const Command& c) {
    m_reasons.clear();
    m_refusal.reset();
    const bool ok = c.isText ? m_sender.SendText(c.value) : m_sender.SendKey(c.value);
    if (m_refusal) {
        const std::string what = c.isText ? "text" : "key name";
        const std::string reason = c.value.size() > kMaxCommandBytes
                                       ? what + " of " + Thousands(c.value.size()) +
                                             " bytes is over the limit of one message (" +
                                             Thousands(kMaxCommandBytes) + " bytes)"
                                       : *m_refusal;
        m_reasons.push_back(reason);
        Warn(Shown(reason));
    }
    std::optional<std::string> answer;
    if (std::unique_ptr<AnswerReader> reader = m_sender.TakeAnswer()) {
        reader->ReadFor(*m_o.answerWait);
        answer = AnswerText(*reader);
        m_denied = m_denied || reader->Decision() == TvDecision::Denied;
    }
    m_allDelivered = m_allDelivered && ok;
    if (m_o.quiet)
        return;
    if (m_o.json) {
        json::ObjectWriter w;
        w.Text(c.isText ? "text" : "key", c.value).Bool("ok", ok);
        if (!m_reasons.empty())
            w.Text("error", Joined(m_reasons));
        if (answer)
            w.Text("answer", *answer);
        PrintLine(w.Done());
        return;
    }
    const std::string label = c.isText ? "TEXT" : Shown(c.value);
    PrintLine((ok ? "Ok " : "Error ") + label + (answer ? " (" + *answer + ")" : std::string()));
}

void Sender::ReportPairing(std::string_view outcome, bool ok, const std::string& reason) const {
    if (!reason.empty())
        Warn(Shown(reason));
    if (m_o.quiet)
        return;
    if (m_o.json) {
        json::ObjectWriter w;
        w.Text("pair", outcome).Bool("ok", ok);
        if (!reason.empty())
            w.Text("error", reason);
        PrintLine(w.Done());
        return;
    }
    PrintLine(outcome == "error" ? std::string("Error PAIR") : std::string(outcome));
}

int Sender::Pair(std::chrono::milliseconds timeout, const std::string& name) {
    m_reasons.clear();
    m_refusal.reset();
    if (!m_sender.SendPairingRequest()) {
        if (m_refusal)
            m_reasons.push_back(*m_refusal);
        // Each failing socket call was said as it failed.
        ReportPairing("error", false, m_refusal ? *m_refusal : std::string());
        return exit_status::kNotDelivered;
    }
    std::unique_ptr<AnswerReader> reader = m_sender.TakeAnswer();
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + timeout;
    bool told = false;
    while (reader && !reader->Done()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            break;
        reader->Read(left);
        // The question and its answer may come in one read (a slow start, a
        // quick user): the question is told all the same, before the answer.
        if (!told && Asked(reader->Frames())) {
            told = true;
            if (m_o.quiet)
                continue;
            if (m_o.json)
                PrintLine(json::ObjectWriter().Text("pair", "waiting").Text("name", name).Done());
            else
                PrintLine("waiting: allow \"" + Shown(name) + "\" on the TV");
        }
    }
    const TvDecision d = reader ? reader->Decision() : TvDecision::None;
    if (d == TvDecision::Allowed) {
        ReportPairing("allowed", true, {});
        return exit_status::kOk;
    }
    if (d == TvDecision::Denied) {
        ReportPairing("denied", false, {});
        return exit_status::kDenied;
    }
    std::string why;
    if (d == TvDecision::TimedOut)
        why = "the TV's question was not answered";
    else if (!reader)
        why = "the connection was not kept for the TV's answer";
    else if (reader->Error() != 0)
        why = "the connection failed before the TV decided: " +
              m_client->DescribeError(reader->Error());
    else if (reader->ClosedByPeer())
        why = "the TV closed the connection without deciding";
    else if (reader->Full())
        why = "the TV sent " + std::to_string(kMaxAnswerBytes) + " bytes without deciding";
    else
        why = "the TV decided nothing within " + DurationText(timeout);
    if (d == TvDecision::Unknown)
        why += " (it said: " + AnswerHexPrefix(reader->Bytes()) + ")";
    ReportPairing("no decision", false, why);
    return exit_status::kNoDecision;
}

int Sender::Status() const {
    return m_denied         ? exit_status::kDenied
           : m_allDelivered ? exit_status::kOk
                            : exit_status::kNotDelivered;
}

} // namespace rimbota::cli
