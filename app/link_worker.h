#pragma once

// The remote window's worker for TV links that keep a channel (TVs of 2016
// and later). One link is made at the first command and kept while the
// remote is in use; its channel is closed after two minutes without a
// command. Everything that touches the network runs on a thread of its
// own, in order, with what else waits on a TV (Run): the window never
// waits, even while the TV asks its user.

#include "remote/tv_link.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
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

class LinkWorker : public QObject {
    Q_OBJECT
public:
    // Where commands go: a TV as the settings give it, and the settings file
    // its credentials lie beside.
    struct Tv {
        TvProtocol kind{};
        std::string host, port;
        std::string settingsPath;
        std::string displayName; // the name the TV shows for this remote
        friend bool operator==(const Tv&, const Tv&) = default;
    };

    static constexpr std::chrono::minutes kIdleClose{2};

    // makeConnection: the WebSocket client (where empty, the module's,
    // loaded at the first use); sockets: where a TV's host name is looked
    // up (where none, the system's).
    explicit LinkWorker(std::function<std::unique_ptr<WsConnection>()> makeConnection = nullptr,
                        SocketApi* sockets = nullptr, QObject* parent = nullptr);
    // Cancels what the worker waits for (the TV's question, a connect),
    // closes the channel and ends the worker.
    ~LinkWorker() override;

    // Sends command to tv, and reports what came of it; label is what the
    // log calls it. On the kept channel, with its socket having room, it
    // goes at once (true); otherwise it is queued for the worker.
    bool Send(const Tv& tv, const QString& label, TvCommand command);
    // Asks tv for its apps (appsFetched tells them, or why there are none).
    void FetchApps(const Tv& tv);
    // Launches app on tv (metaTag: what it opens); its outcome comes as a
    // command's, under label.
    void Launch(const Tv& tv, const QString& label, TvApp app, std::string metaTag = {});
    // Runs job on the worker, in order with the rest: for what else waits on
    // the network (asking a TV what it is and whether it is on). What waits
    // in it checks Stopping(), set when the worker ends.
    void Run(std::function<void()> job) { Post(std::move(job)); }
    const std::atomic<bool>& Stopping() const { return m_stop; }
    // Closes the kept channel (queued behind what is being sent); the TV's
    // token and certificate are read from the store again after.
    void CloseChannel();
    // Whether a command is queued or on its way.
    bool Busy() const;
    // How long the channel is kept without a command (kIdleClose by default).
    void SetIdleClose(std::chrono::milliseconds after) { m_idleAfter = after; }

signals:
    // Each command gets its outcome; what the TV said on the way comes
    // before it, as it happens.
    void sent(rimbota::TvSent::Outcome outcome, const QString& label, const QString& why);
    void happened(rimbota::TvLinkEvent event, const QString& label, const QString& detail);
    // A channel was opened (for tests and the log's watchers).
    void opened();
    // The apps of a TV, as FetchApps asked; ok false: none, why says why.
    void appsFetched(const rimbota::LinkWorker::Tv& tv, const std::vector<rimbota::TvApp>& apps,
                     bool ok, const QString& why);

private:
    void Post(std::function<void()> run);
    void Work();
    // On the worker.
    void Deliver(const Tv& tv, const QString& label, const TvCommand& command);
    // The link to tv, made (or made again for another TV) where needed.
    TvLink& LinkTo(const Tv& tv);
    void Sent(TvSent::Outcome outcome, const QString& label, const std::string& why = {});
    void Happened(TvLinkEvent event, const QString& label, const std::string& detail = {});

    std::function<std::unique_ptr<WsConnection>()> m_make;
    std::unique_ptr<SocketApi> m_ownSockets; // where none was given
    SocketApi* m_sockets;
    QTimer m_idle;
    std::chrono::milliseconds m_idleAfter = kIdleClose;
    std::chrono::steady_clock::time_point m_lastUse;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    int m_pending = 0;
    std::atomic<bool> m_stop{false}; // set under m_mutex; read by jobs that wait
    // The worker's own: the TV commands went to last, and its link (made on
    // the worker, under m_mutex, so that it can be cancelled).
    std::unique_ptr<WsConnection> m_connection;
    std::optional<Tv> m_tv;
    std::optional<Settings> m_settings;
    TIdentity m_identity;
    std::unique_ptr<CredentialStore> m_store;
    std::unique_ptr<TvLink> m_link;
    QString m_label;      // the command the link works on, for what it says
    std::thread m_worker; // last: starts once the rest is there
};

} // namespace rimbota
