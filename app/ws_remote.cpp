#include "app/ws_remote.h"

#include "remote/ws_loader.h"

#include <QMetaObject>

namespace rimbota {
namespace {

using std::chrono::milliseconds;
using Outcome = WsOpened::Outcome;

constexpr milliseconds kConnectTimeout{3000};
constexpr milliseconds kDecisionWait{35000}; // a TV asks its user for about 30 s

QString Text(const std::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

} // namespace

WsRemote::WsRemote(std::function<std::unique_ptr<WsConnection>()> makeConnection, QObject* parent)
    : QObject(parent), m_make(std::move(makeConnection)), m_worker([this] { Work(); }) {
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

WsRemote::~WsRemote() {
    CloseChannel();
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        // Whatever the worker waits for ends now: closing never waits on a TV.
        if (m_connection)
            m_connection->Cancel();
    }
    m_wake.notify_one();
    m_worker.join();
}

bool WsRemote::Send(const Tv& tv, const QString& label, std::string message) {
    // Armed only once the remote is used: an idle remote has no timer.
    m_lastUse = std::chrono::steady_clock::now();
    if (!m_idle.isActive())
        m_idle.start(m_idleAfter);
    {
        // With the worker idle and the channel to this TV open, a message its
        // socket takes at once goes from here: no hand-over to the worker,
        // which holds nothing while it is idle.
        std::lock_guard lock(m_mutex);
        std::optional<std::string> failed;
        if (m_pending == 0 && m_session && m_tv && *m_tv == tv &&
            m_session->SendNow(message, failed)) {
            Report(Event::Sent, label); // the log's line after the bytes are out
            return true;
        }
    }
    // Anything else (the channel to open, or opened again after a failed
    // send) in order, on the worker.
    Post([this, tv, label, message = std::move(message)] { Deliver(tv, label, message); });
    return false;
}

void WsRemote::CloseChannel() {
    m_idle.stop();
    // What the store holds is read again at the next command: a TV
    // forgotten meanwhile pairs anew.
    Post([this] {
        if (m_session)
            m_session->Close();
        m_session.reset();
        m_tv.reset();
    });
}

bool WsRemote::Busy() const {
    std::lock_guard lock(m_mutex);
    return m_pending > 0;
}

void WsRemote::Post(std::function<void()> run) {
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back({std::move(run)});
        ++m_pending;
    }
    m_wake.notify_one();
}

void WsRemote::Work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
            if (m_jobs.empty())
                break; // stopping, and nothing left
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        try {
            job.run();
        } catch (const std::exception& e) { // nothing leaves the worker
            Report(Event::Failed, {}, Text(e.what()));
        } catch (...) {
            Report(Event::Failed, {}, tr("an unexpected failure"));
        }
        std::lock_guard lock(m_mutex);
        --m_pending;
    }
    if (m_session)
        m_session->Close();
}

void WsRemote::Report(Event event, const QString& label, const QString& detail) {
    QMetaObject::invokeMethod(
        this, [this, event, label, detail] { emit happened(event, label, detail); },
        Qt::QueuedConnection);
}

void WsRemote::Deliver(const Tv& tv, const QString& label, const std::string& message) {
    try {
        DeliverOnce(tv, label, message);
    } catch (const std::exception& e) { // the command gets its line all the same
        Report(Event::Failed, label, Text(e.what()));
    }
}

void WsRemote::DeliverOnce(const Tv& tv, const QString& label, const std::string& message) {
    if (!m_connection) {
        std::unique_ptr<WsConnection> made = m_make();
        std::lock_guard lock(m_mutex);
        m_connection = std::move(made);
        if (m_stop)
            m_connection->Cancel();
    }
    if (!m_tv || !(*m_tv == tv)) { // another TV since: the old channel goes
        if (m_session)
            m_session->Close();
        m_session.reset();
        m_store = std::make_unique<CredentialStore>(tv.settingsPath);
        const auto notKept = [this](const std::string& why) {
            Report(Event::NotKept, {}, Text(why));
        };
        m_store->OnDistrust = notKept;
        m_session = std::make_unique<WsSession>(*m_connection, *m_store, tv.target);
        m_session->OnKeepFailed = notKept;
        m_tv = tv;
    }
    // A kept channel the TV dropped is opened again, once, for this command.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool kept = m_session->IsOpen();
        if (!kept) {
            bool asked = false;
            const WsOpened opened = m_session->Open(kConnectTimeout, kDecisionWait, [&] {
                asked = true;
                Report(Event::Waiting, label);
            });
            Event decision = Event::Failed;
            switch (opened.outcome) {
            case Outcome::Allowed:
                if (asked)
                    Report(Event::Allowed, label);
                QMetaObject::invokeMethod(
                    this, [this] { emit this->opened(); }, Qt::QueuedConnection);
                break;
            case Outcome::Failed:
                Report(opened.connected ? Event::Failed : Event::NotConnected, label,
                       Text(opened.error));
                return;
            case Outcome::Denied:
                decision = Event::Denied;
                break;
            case Outcome::TimedOut:
            case Outcome::NoDecision:
                decision = Event::TimedOut;
                break;
            case Outcome::CertificateChanged:
                decision = Event::CertificateChanged;
                break;
            }
            if (opened.outcome != Outcome::Allowed) {
                Report(decision, label, Text(opened.error));
                Report(Event::Failed, label, Text(opened.error));
                return;
            }
        }
        const std::optional<std::string> failed = m_session->Send(message);
        if (!failed) {
            Report(Event::Sent, label);
            return;
        }
        if (!kept) {
            Report(Event::Failed, label, Text(*failed));
            return;
        }
    }
}

} // namespace rimbota
