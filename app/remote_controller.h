#pragma once

// What the remote does, without its widgets: the settings file and this
// PC's identity, the TV keys go to and its link, the TV's answers, waking
// it, the first run's address, Options' values into the settings and the
// TV kind asked of the TV. The window shows what it says (its log lines and
// notices) and hands it the user's commands.

#include "app/link_worker.h"
#include "app/remote_services.h"
#include "identity/identity.h"
#include "remote/tcp_client.h"
#include "remote/tv_link.h"
#include "remote/wake_on_lan.h"
#include "settings/settings.h"

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rimbota {

class AnswerWatcher;
class HostSystem;
class LinkWorker;
class TvWaker;
class WakeNetwork;

class RemoteController : public QObject {
    Q_OBJECT
public:
    // What Options shows and takes.
    enum class TvKind { Automatic, Until2015, Since2016 };
    struct OptionsValues {
        QString tvHost, tvPort, tvModel;
        TvKind tvKind = TvKind::Automatic;
        QString pcName, pcAddress, pcId;
    };

    // A TV of the settings file, as the TV menu lists it.
    struct TvChoice {
        std::string name; // empty for [Samsung_TV]
        QString host, port;
        bool newer = false; // a TV of 2016 and later
    };

    explicit RemoteController(const RemoteServices& services, QObject* parent = nullptr);
    ~RemoteController() override;

    // Reads the settings file, the TV chosen last time and this PC's identity.
    void Start();
    // Whether the TV's address was never given: the first run asks for it.
    bool NeedsTvAddress() const;
    // The first run's answer (nothing: cancelled, the usual address) and the
    // kind of TV a search found there, stored; then one key goes to it.
    void TakeFirstAddress(const std::optional<QString>& address, const QString& foundKind);

    // Told when the connection to a port-55000 TV fails: the window's handler.
    std::function<void(TcpClient& sender, int socketError)> OnTcpError;

    // Sends a key or a text and watches for the TV's answer. The outcome
    // where it is known at once (port 55000); nothing when it is told later,
    // as a newer TV's channel reports it. label is what the log calls the
    // command (empty: no line).
    std::optional<bool> SendCommand(std::string_view value, bool text = false,
                                    const QString& label = {});
    // Sends and logs a key, as the picture keys do; the power key wakes a
    // TV that is off where it can.
    void SendLoggedKey(std::string_view name);
    // Sends and logs the text box's text.
    void SendText(const QString& text);
    bool AwaitingAnswer() const;
    bool Waking() const;

    // Whether the TV keys go to is one of 2016 and later (it has apps and
    // held keys).
    bool NewerTv() const;
    // A picture key held down, and let go (TVs of 2016 and later).
    void PressKey(std::string_view name);
    void ReleaseKey(std::string_view name);
    // The TV's apps, where they were fetched for it this run.
    const std::vector<TvApp>* KnownApps() const;
    // Asks the TV for its apps, off this thread (appsReady).
    void FetchApps();
    // Launches app, and logs the outcome under its name.
    void LaunchApp(const TvApp& app);

    // The TV commands go to: a named TV's name, empty for [Samsung_TV].
    const std::string& CurrentTv() const { return m_tvName; }
    void ChooseTv(const std::string& name);
    // [Samsung_TV] first, then every named TV in file order.
    std::vector<TvChoice> Tvs() const;
    // Whether there are several TVs to choose from.
    bool SeveralTvs() const;
    // The power state the TV keys go to last said ("on", "standby"; "off"
    // where it did not answer); empty where it was not asked.
    std::string PowerState() const;
    // Forgets the token and certificate of the TV keys go to; what to tell.
    QString ForgetTv();

    // Options' values for the TV keys go to, the PC's from fresh look-ups.
    OptionsValues OptionsFor(OptionsValues shown) const;
    // Stores what Options confirmed (six values in order; a failed write
    // stops the rest), takes the PC's into the identity, and settles the
    // TV's kind, asking the TV unless the user named it (tvKindTaken).
    void TakeOptions(const OptionsValues& confirmed);
    bool AskingTvKind() const { return m_askingKind; }

    const Settings& SettingsFile() const { return *m_settings; }
    const TIdentity& Identity() const { return m_identity; }
    LinkWorker* Worker() const { return m_worker.get(); }

signals:
    // A line for the log: its picture, mode and message.
    void line(int image, const QString& mode, const QString& message);
    // The last line's tooltip: why a connection could not be made.
    void lineExplained(const QString& why);
    // The message's tooltip of the last line: why a command failed.
    void lineDetailed(const QString& detail);
    // Something the user has to act on, not said just before.
    void notice(const QString& message);
    // Keys go to another TV now, or the TVs to choose from changed.
    void tvChanged();
    // Options' TV kind is settled (after the TV was asked, where it was).
    void tvKindTaken();
    // The TV's apps came (KnownApps), or did not (why).
    void appsReady(bool ok, const QString& why);

private:
    void Log(const QString& message, bool ok);
    void TellUser(const QString& message);
    std::string Section() const;
    std::vector<std::string> NamedTvNames() const;
    bool SendOverWorker(const TvEntry& tv, std::string_view value, bool text, const QString& label,
                        std::string_view action = "Click");
    // The worker, made at its first use.
    LinkWorker& MadeWorker();
    // Where the worker sends for tv (a TV of 2016 and later).
    LinkWorker::Tv WorkerTv(const TvEntry& tv) const;
    void WorkerSent(TvSent::Outcome outcome, const QString& label, const QString& why);
    void WorkerHappened(TvLinkEvent event, const QString& label, const QString& detail);
    void TvSaid(TvLinkEvent event);
    bool WakeIfKnown();
    bool StartWake(const MacAddress& mac, const Ipv4Endpoint& tv);
    // The power key to a TV of 2016 and later: asks it whether it is on
    // (off this thread), then switches it off, or wakes it.
    void PowerKey();
    void PowerStateKnown(const std::string& tv, const std::string& state);
    void TakeTvKind(const std::string& section, const std::string& storedText, TvProtocol before,
                    TvProtocol now, const std::string& port);

    RemoteServices m_services;
    std::unique_ptr<HostSystem> m_ownHostSystem; // when the services name none
    HostSystem& m_hostSystem;
    std::unique_ptr<SocketApi> m_ownSockets; // when the services name none
    SocketApi& m_sockets;
    TcpClient m_tcpClient1;
    std::optional<Settings> m_settings;
    TIdentity m_identity;
    std::string m_tvName;
    std::optional<TvProtocol> m_foundProtocol; // the first run's TV, where a search found it
    std::unique_ptr<TvLink> m_legacy;          // to a port-55000 TV, on this thread, once used
    std::unique_ptr<AnswerWatcher> m_answer;   // before the sockets it reads from go
    std::unique_ptr<LinkWorker> m_worker;      // made at its first job
    std::map<std::string, std::vector<TvApp>> m_apps; // by HOST:PORT: what each TV has
    std::map<std::string, std::string> m_powerStates; // by HOST:PORT: on, standby, off
    std::unique_ptr<WakeNetwork> m_ownWake;
    std::unique_ptr<TvWaker> m_waker;
    bool m_askingKind = false;
    bool m_resolvingWake = false; // a wake waits for its TV's name to be looked up
    bool m_tvAsked = false;       // the TV said it asks its user, and has not decided
    QString m_lastNotice;         // the last notification, not shown twice in a row
};

} // namespace rimbota
