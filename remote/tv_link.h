#pragma once

// A TV as whatever sends to it sees it, of any kind: commands go in, and
// what the TV said comes out in one vocabulary. A TV up to 2015 takes each
// command on a connection of its own (port 55000) and may answer on it; a
// TV of 2016 and later takes them on one kept WebSocket channel, opened at
// the first command once the TV allows this PC. CreateTvLink is the one
// place that tells the kinds apart.

#include "identity/identity.h"
#include "remote/answer_reader.h"
#include "remote/tcp_client.h"
#include "remote/tv_answer.h"
#include "remote/tv_credentials.h"
#include "remote/ws_connection.h"
#include "remote/ws_messages.h"
#include "settings/settings.h"
#include "settings/settings_schema.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rimbota {

// What the TV said, or what became of the link, as it happens.
enum class TvLinkEvent {
    Asking,             // the TV asks its user whether to allow this PC
    Allowed,            // after Asking: the TV allows this PC
    Denied,             // the TV refuses this PC
    TimedOut,           // the TV's question was not answered
    CertificateChanged, // a TLS TV showed another certificate: nothing was sent
    Closed,             // the TV closed a kept channel (it is opened again when needed)
    NotKept,            // what the TV gave could not be kept (words: why)
    Error,              // something failed outside any one command (words: what)
};

// The event a port-55000 TV's answer comes to; nothing where it says
// nothing the user has to know.
std::optional<TvLinkEvent> EventOf(TvDecision decision);

struct TvCommand {
    bool isText = false;
    std::string value; // the key name, or the text
    // A key's action on a TV that holds keys: "Click", "Press" (held down)
    // or "Release" (let go).
    std::string_view action = "Click";
};

// What became of one command (or of asking the TV to allow this PC).
struct TvSent {
    enum class Outcome {
        Sent,         // delivered (pairing: the TV allows this PC)
        NotConnected, // no connection could be made (why)
        Failed,       // connected, but not delivered (why)
        Undecided,    // the TV did not say in time whether it allows this PC (why)
        Refused,      // the TV does not take this PC's commands: decision says how (why)
        Unsendable,   // nothing was dialled: no message can be made of it (why)
    };
    Outcome outcome = Outcome::Failed;
    std::string why;
    // With Refused: Denied, TimedOut or CertificateChanged.
    TvLinkEvent decision = TvLinkEvent::Denied;
    // Whether the TV allowed this PC on the way (its channel was open).
    bool allowed = false;
    bool ok() const { return outcome == Outcome::Sent; }
};

class TvLink {
public:
    virtual ~TvLink() = default;

    // "HOST:PORT" of the TV.
    virtual const std::string& Where() const = 0;
    // Whether the link keeps a channel between commands; its Send may then
    // wait for the TV's user (up to the decision wait), and a window runs
    // it off its own thread.
    virtual bool KeepsChannel() const = 0;
    // Whether keys can be held down and let go (actions Press, Release).
    virtual bool HoldsKeys() const = 0;
    // Whether a kept channel is open now.
    virtual bool IsOpen() const { return false; }

    // Sends one command, connecting (and, where it is asked, waiting for
    // the TV's decision) first. What the TV says on the way goes to OnEvent.
    virtual TvSent Send(const TvCommand& command) = 0;
    // Where a channel is open and its socket takes the command at once, sends
    // it without waiting on the network: true when it went.
    virtual bool SendNow(const TvCommand& command) {
        (void)command;
        return false;
    }
    // Asks the TV to allow this PC, and waits up to wait for its decision.
    virtual TvSent Pair(std::chrono::milliseconds wait) = 0;
    // The apps installed on the TV; nothing where it gives none (why says
    // why: a TV up to 2015 has none).
    virtual std::optional<std::vector<TvApp>> Apps(std::string& why) {
        why = "a TV up to 2015 has no apps (apps need a TV of 2016 and later: ws, wss)";
        return std::nullopt;
    }
    // Launches app, with metaTag where it opens something (an address for
    // the browser).
    virtual TvSent Launch(const TvApp& app, std::string_view metaTag = {}) {
        (void)app;
        (void)metaTag;
        std::string why;
        Apps(why);
        TvSent s;
        s.outcome = TvSent::Outcome::Unsendable;
        s.why = why;
        return s;
    }
    // The connection of the last command, kept for the TV's answer where the
    // link was asked to keep answers; nothing else.
    virtual std::unique_ptr<AnswerReader> TakeAnswer() { return nullptr; }
    // Closes a kept channel (opened again at the next command).
    virtual void Close() {}
    // Closes a kept channel once the TV has taken what was sent: why some
    // of it may not have reached the TV, where that is so.
    virtual std::optional<std::string> Finish() {
        Close();
        return std::nullopt;
    }
    // From any thread: whatever the link waits for ends at once.
    virtual void Cancel() {}

    std::function<void(TvLinkEvent event, const std::string& words)> OnEvent;

protected:
    void Tell(TvLinkEvent event, const std::string& words = {}) const {
        if (OnEvent)
            OnEvent(event, words);
    }
};

// What a link is made of. Only what the TV's kind uses must be there: the
// TCP client for a TV up to 2015, the WebSocket connection and the store
// for a newer one; each must outlive the link.
struct TvLinkParts {
    const Settings* settings = nullptr;
    const TIdentity* identity = nullptr;
    std::string section = std::string(kTvSection);
    TcpClient* tcp = nullptr;
    // Keep each command's connection for the TV's answer (TakeAnswer).
    bool keepAnswers = false;
    // Refuse, rather than dial the default TV, where the section gives no
    // address: for tools, which have no first run that asks for it.
    bool hostRequired = false;
    std::optional<std::string> hostOverride, portOverride;
    WsConnection* ws = nullptr;
    CredentialStore* store = nullptr;
    // Where a newer TV's host name is looked up.
    SocketApi* sockets = nullptr;
    std::chrono::milliseconds connectTimeout{3000};
    std::chrono::milliseconds decisionWait{35000}; // a TV asks its user for about 30 s
    // Once a newer TV refused this PC, the rest of the run is refused the same
    // way without asking it again (a tool's run); else each command asks.
    bool stopAfterRefusal = false;
};

// The link to tv, which parts.section names. A port text that is no number
// raises ConversionError, as the command sender does.
std::unique_ptr<TvLink> CreateTvLink(TvProtocol kind, const TvLinkParts& parts);

} // namespace rimbota
