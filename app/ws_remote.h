#pragma once

// The remote window's channel to a TV of 2016 and later. One connection is
// opened at the first command and kept while the remote is in use; it is
// closed after two minutes without a command. Everything that touches the
// network runs on a worker thread of its own, in order: the window never
// waits, even while the TV asks its user.

#include "remote/tv_credentials.h"
#include "remote/ws_connection.h"
#include "remote/ws_session.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace rimbota {

class WsRemote : public QObject {
    Q_OBJECT
public:
    // Where commands go: a TV, and the settings file its credentials lie beside.
    struct Tv {
        WsTarget target; // its token and certificate are read from the store
        std::string settingsPath;
        friend bool operator==(const Tv& a, const Tv& b) {
            return a.target.host == b.target.host && a.target.port == b.target.port &&
                   a.target.tls == b.target.tls && a.settingsPath == b.settingsPath &&
                   a.target.displayName == b.target.displayName;
        }
    };

    // What became of a command, or what the TV said meanwhile.
    enum class Event {
        Sent,               // the command was delivered
        NotConnected,       // no connection could be made (detail: why)
        Failed,             // connected, but the command was not delivered (detail: why)
        Waiting,            // the TV is asking its user
        Allowed,            // after Waiting: the TV allows this PC
        Denied,             // the TV refuses this PC
        TimedOut,           // the TV's question was not answered
        CertificateChanged, // the TV showed another certificate: nothing sent
        NotKept,            // what the TV gave could not be kept (detail: why)
    };

    static constexpr std::chrono::minutes kIdleClose{2};

    // makeConnection: the WebSocket client (where empty, the library's,
    // loaded at the first use).
    explicit WsRemote(std::function<std::unique_ptr<WsConnection>()> makeConnection = nullptr,
                      QObject* parent = nullptr);
    // Cancels what the worker waits for (the TV's question, a connect),
    // closes the channel and ends the worker.
    ~WsRemote() override;

    // Sends message to tv, and reports what came of it; label is what the
    // log calls it. On the kept channel, with its socket having room, it
    // goes at once (true); otherwise it is queued for the worker.
    bool Send(const Tv& tv, const QString& label, std::string message);
    // Closes the kept connection (queued behind what is being sent); the
    // TV's token and certificate are read from the store again after.
    void CloseChannel();
    // Whether a command is queued or on its way.
    bool Busy() const;
    // How long the channel is kept without a command (kIdleClose by default).
    void SetIdleClose(std::chrono::milliseconds after) { m_idleAfter = after; }

signals:
    // Each command gets Sent, NotConnected or Failed; the TV's decisions
    // come before it, as they happen.
    void happened(rimbota::WsRemote::Event event, const QString& label, const QString& detail);
    // A connection was opened (for tests and the log's watchers).
    void opened();

private:
    struct Job {
        std::function<void()> run;
    };
    void Post(std::function<void()> run);
    void Work();
    // On the worker.
    void Deliver(const Tv& tv, const QString& label, const std::string& message);
    void DeliverOnce(const Tv& tv, const QString& label, const std::string& message);
    void Report(Event event, const QString& label, const QString& detail = {});

    std::function<std::unique_ptr<WsConnection>()> m_make;
    QTimer m_idle;
    std::chrono::milliseconds m_idleAfter = kIdleClose;
    std::chrono::steady_clock::time_point m_lastUse;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    int m_pending = 0;
    bool m_stop = false;
    // The worker's own: the TV commands went to last, and its channel
    // (made on the worker, under m_mutex, so that it can be cancelled).
    std::unique_ptr<WsConnection> m_connection;
    std::optional<Tv> m_tv;
    std::unique_ptr<CredentialStore> m_store;
    std::unique_ptr<WsSession> m_session;
    std::thread m_worker; // last: starts once the rest is there
};

} // namespace rimbota
