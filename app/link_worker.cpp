#include "app/link_worker.h"

#include "remote/ws_loader.h"

#include <QMetaObject>

namespace rimbota {
namespace {

QString Text(const std::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

} // namespace

LinkWorker::LinkWorker(std::function<std::unique_ptr<WsConnection>()> makeConnection,
                       SocketApi* sockets, QObject* parent)
    : QObject(parent), m_make(std::move(makeConnection)),
      m_ownSockets(sockets ? nullptr : CreateSystemSocketApi()),
      m_sockets(sockets ? sockets : m_ownSockets.get()), m_worker([this] { Work(); }) {
    if (!m_make)
        m_make = [] { return LoadWsConnection(); };
    m_idle.setSingleShot(true);
    // The timer runs from the first command of a spell of use; when it
    // ends, the channel goes if no command came for the whole time.
    connect(&m_idle, &QTimer::timeout, this, [this] {
        const auto since = std::chrono::steady_clock::now() - m_lastUse;
        if (since >= m_idleAfter)
            CloseChannel();
        else
            m_idle.start(
                std::chrono::duration_cast<std::chrono::milliseconds>(m_idleAfter - since));
    });
}

LinkWorker::~LinkWorker() {
    CloseChannel();
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        // Whatever the worker waits for ends now: closing never waits on a TV.
        if (m_link)
            m_link->Cancel();
        else if (m_connection)
            m_connection->Cancel();
    }
    m_wake.notify_one();
    m_worker.join();
}

bool LinkWorker::Send(const Tv& tv, const QString& label, TvCommand command) {
    // Armed only once the remote is used: an idle remote has no timer.
    m_lastUse = std::chrono::steady_clock::now();
    if (!m_idle.isActive())
        m_idle.start(m_idleAfter);
    {
        // With the worker idle and the channel to this TV open, a command its
        // socket takes at once goes from here: no hand-over to the worker,
        // which holds nothing while it is idle.
        std::lock_guard lock(m_mutex);
        if (m_pending == 0 && m_link && m_tv && *m_tv == tv && m_link->SendNow(command)) {
            Sent(TvSent::Outcome::Sent, label); // the log's line after the bytes are out
            return true;
        }
    }
    // Anything else (the channel to open, or opened again after a failed
    // send) in order, on the worker.
    Post([this, tv, label, command = std::move(command)] { Deliver(tv, label, command); });
    return false;
}

void LinkWorker::CloseChannel() {
    m_idle.stop();
    // What the store holds is read again at the next command: a TV
    // forgotten meanwhile pairs anew.
    Post([this] {
        std::unique_ptr<TvLink> link;
        {
            std::lock_guard lock(m_mutex);
            link = std::move(m_link);
            m_tv.reset();
        }
        if (link)
            link->Close();
    });
}

bool LinkWorker::Busy() const {
    std::lock_guard lock(m_mutex);
    return m_pending > 0;
}

void LinkWorker::Post(std::function<void()> run) {
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(run));
        ++m_pending;
    }
    m_wake.notify_one();
}

void LinkWorker::Work() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
            if (m_jobs.empty())
                break; // stopping, and nothing left
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        try {
            job();
        } catch (const std::exception& e) { // nothing leaves the worker
            Happened(TvLinkEvent::Error, {}, e.what());
        } catch (...) {
            Happened(TvLinkEvent::Error, {}, tr("an unexpected failure").toStdString());
        }
        std::lock_guard lock(m_mutex);
        --m_pending;
    }
    if (m_link)
        m_link->Close();
}

void LinkWorker::Sent(TvSent::Outcome outcome, const QString& label, const std::string& why) {
    QMetaObject::invokeMethod(
        this, [this, outcome, label, why = Text(why)] { emit sent(outcome, label, why); },
        Qt::QueuedConnection);
}

void LinkWorker::Happened(TvLinkEvent event, const QString& label, const std::string& detail) {
    QMetaObject::invokeMethod(
        this, [this, event, label, detail = Text(detail)] { emit happened(event, label, detail); },
        Qt::QueuedConnection);
}

void LinkWorker::FetchApps(const Tv& tv) {
    Post([this, tv] {
        std::vector<TvApp> apps;
        std::string why;
        bool ok = false;
        try {
            if (std::optional<std::vector<TvApp>> got = LinkTo(tv).Apps(why)) {
                apps = std::move(*got);
                ok = true;
            }
        } catch (const std::exception& e) {
            why = e.what();
        }
        QMetaObject::invokeMethod(
            this,
            [this, tv, apps = std::move(apps), ok, why = Text(why)] {
                emit appsFetched(tv, apps, ok, why);
            },
            Qt::QueuedConnection);
    });
}

void LinkWorker::Launch(const Tv& tv, const QString& label, TvApp app, std::string metaTag) {
    Post([this, tv, label, app = std::move(app), metaTag = std::move(metaTag)] {
        try {
            m_label = label;
            const TvSent s = LinkTo(tv).Launch(app, metaTag);
            Sent(s.outcome, label, s.why);
        } catch (const std::exception& e) {
            Sent(TvSent::Outcome::Failed, label, e.what());
        }
    });
}

TvLink& LinkWorker::LinkTo(const Tv& tv) {
    if (!m_connection) {
        std::unique_ptr<WsConnection> made = m_make();
        std::lock_guard lock(m_mutex);
        m_connection = std::move(made);
        if (m_stop)
            m_connection->Cancel();
    }
    if (!m_link || !m_tv || !(*m_tv == tv)) { // another TV since: the old channel goes
        if (m_link)
            m_link->Close();
        m_settings.emplace(tv.settingsPath);
        m_identity.DisplayName = tv.displayName;
        m_store = std::make_unique<CredentialStore>(tv.settingsPath);
        m_store->OnDistrust = [this](const std::string& why) {
            Happened(TvLinkEvent::NotKept, {}, why);
        };
        TvLinkParts parts;
        parts.settings = &*m_settings;
        parts.identity = &m_identity;
        parts.hostOverride = tv.host;
        parts.portOverride = tv.port;
        parts.ws = m_connection.get();
        parts.store = m_store.get();
        parts.sockets = m_sockets;
        std::unique_ptr<TvLink> link = CreateTvLink(tv.kind, parts);
        link->OnEvent = [this](TvLinkEvent event, const std::string& words) {
            // The TV's question and its answer go with the command that
            // asked; what is not kept goes on a line of its own.
            Happened(event, event == TvLinkEvent::NotKept ? QString() : m_label, words);
        };
        std::lock_guard lock(m_mutex);
        m_link = std::move(link);
        m_tv = tv;
        if (m_stop)
            m_link->Cancel();
    }
    return *m_link;
}

void LinkWorker::Deliver(const Tv& tv, const QString& label, const TvCommand& command) {
    try {
        TvLink& link = LinkTo(tv);
        m_label = label;
        const bool wasOpen = link.IsOpen();
        const TvSent s = link.Send(command);
        if (!wasOpen && link.IsOpen())
            QMetaObject::invokeMethod(
                this, [this] { emit opened(); }, Qt::QueuedConnection);
        Sent(s.outcome, label, s.why);
    } catch (const std::exception& e) { // the command gets its line all the same
        Sent(TvSent::Outcome::Failed, label, e.what());
    }
}

} // namespace rimbota
