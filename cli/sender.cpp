/*
 * Sends key names and texts to a TV over one link and turns each outcome into a line of output, a
 * warning and, at the end, an exit status. The constructor builds the TCP client and the link that
 * uses it. Send and Pair go through that link, and socket errors come back through the client's
 * OnError callback. The reasons gathered there belong to one command, while the delivered and
 * denied flags add up over the sender's life for Status.
 */
#include "cli/sender.h"

#include "cli/command_line.h"
#include "cli/exit_status.h"
#include "cli/json_line.h"
#include "cli/output.h"
#include "cli/plain_text.h"

namespace rimbota::cli {
namespace {

// A comma goes before a digit when the digits left, itself included, are a multiple of three.
// 49146 has five digits, so at i = 2 three are left and the result is 49,146. The i != 0 test
// keeps 123 from starting with a comma.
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

// o is kept by reference and read again in Send, Pair and OnError, so it must outlive the sender.
Sender::Sender(const SendOptions& o, const Settings& settings, const TIdentity& identity,
               SocketApi* sockets, TvProtocol kind)
    : m_o(o),
      m_client(sockets ? std::make_unique<TcpClient>(*sockets) : std::make_unique<TcpClient>()) {
    // The callback holds this, so a Sender must stay where it was built. The reason is stored even
    // when quiet, as Send puts it into the JSON line.
    m_client->OnError = [this](TcpClient& client, int code) {
        const std::string reason = client.DescribeError(code);
        m_reasons.push_back(reason);
        if (!m_o.quiet && !m_o.json)
            PrintLine("Error Connect");
        Warn(Shown(reason));
    };
    TvLinkParts parts;
    parts.settings = &settings;
    parts.identity = &identity;
    if (o.tv)
        parts.section = NamedTvSection(*o.tv);
    // The link gets a bare pointer. m_client is declared before m_link, so it is destroyed after
    // the link that uses it.
    parts.tcp = m_client.get();
    parts.keepAnswers = o.answerWait.has_value();
    parts.hostRequired = true;
    parts.hostOverride = o.host;
    parts.portOverride = o.port;
    m_link = CreateTvLink(kind, parts);
}

void Sender::Send(const Command& c) {
    m_reasons.clear();
    const TvSent sent = m_link->Send({c.isText, c.value});
    const bool ok = sent.ok();
    // A value over the limit gets a message with both sizes, such as "text of 50,000 bytes is over
    // the limit of one message (49,146 bytes)"; otherwise the link's own reason is passed on.
    if (sent.outcome == TvSent::Outcome::Unsendable) {
        const std::string what = c.isText ? "text" : "key name";
        const std::string reason = c.value.size() > kMaxCommandBytes
                                       ? what + " of " + Thousands(c.value.size()) +
                                             " bytes is over the limit of one message (" +
                                             Thousands(kMaxCommandBytes) + " bytes)"
                                       : sent.why;
        m_reasons.push_back(reason);
        Warn(Shown(reason));
    }
    std::optional<std::string> answer;
    if (std::unique_ptr<AnswerReader> reader = m_link->TakeAnswer()) {
        // Answers are kept only when answerWait has a value (see keepAnswers in the constructor),
        // which is what the dereference rests on.
        reader->ReadFor(*m_o.answerWait);
        answer = AnswerText(*reader);
        m_denied = m_denied || reader->Decision() == TvDecision::Denied;
    }
    // One failure or one denial sticks for the whole run. Both flags are settled before the quiet
    // check, so Status holds when nothing is printed.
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

// The reason goes to standard error even when quiet; only the outcome line is held back.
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
    m_link->OnEvent = [this, &name](TvLinkEvent event, const std::string&) {
        if (event != TvLinkEvent::Asking || m_o.quiet)
            return;
        if (m_o.json)
            PrintLine(json::ObjectWriter().Text("pair", "waiting").Text("name", name).Done());
        else
            PrintLine("waiting: allow \"" + Shown(name) + "\" on the TV");
    };
    const TvSent s = m_link->Pair(timeout);
    // Sent means here that the TV's user allowed this PC. The last three outcomes leave the switch
    // and share the error report below it.
    switch (s.outcome) {
    case TvSent::Outcome::Sent:
        ReportPairing("allowed", true, {});
        return exit_status::kOk;
    case TvSent::Outcome::Refused:
        ReportPairing("denied", false, {});
        return exit_status::kDenied;
    case TvSent::Outcome::Undecided:
        ReportPairing("no decision", false, s.why);
        return exit_status::kNoDecision;
    case TvSent::Outcome::NotConnected:
    case TvSent::Outcome::Failed:
    case TvSent::Outcome::Unsendable:
        break;
    }
    // Each failing socket call was said as it failed.
    ReportPairing("error", false, s.why);
    return exit_status::kNotDelivered;
}

int Sender::Status() const {
    // A denial outranks a failed delivery. With nothing sent yet the flags still have their first
    // values, which gives kOk.
    return m_denied         ? exit_status::kDenied
           : m_allDelivered ? exit_status::kOk
                            : exit_status::kNotDelivered;
}

} // namespace rimbota::cli
