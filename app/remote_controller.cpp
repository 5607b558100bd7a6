#include "app/remote_controller.h"

#include "app/answer_watcher.h"
#include "app/link_worker.h"
#include "app/translation.h"
#include "app/tv_waker.h"
#include "base/numbers.h"
#include "base/text.h"
#include "identity/host_info.h"
#include "identity/host_system.h"
#include "remote/key_names.h"
#include "remote/tv_address.h"
#include "remote/tv_credentials.h"
#include "remote/tv_kind.h"
#include "remote/tv_probe.h"
#include "remote/wake_on_lan.h"
#include "remote/ws_loader.h"
#include "settings/file_system.h"
#include "settings/settings_location.h"
#include "settings/settings_schema.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <utility>

namespace rimbota {
namespace {

std::string ToBytes(const QString& text) {
    return text.toLocal8Bit().toStdString();
}
QString FromBytes(const std::string& bytes) {
    return QString::fromLocal8Bit(bytes.data(), qsizetype(bytes.size()));
}

} // namespace

RemoteController::RemoteController(const RemoteServices& services, QObject* parent)
    : QObject(parent), m_services(services),
      m_ownHostSystem(m_services.hostSystem ? nullptr : CreateSystemHostSystem()),
      m_hostSystem(m_services.hostSystem ? *m_services.hostSystem : *m_ownHostSystem),
      m_ownSockets(m_services.sockets ? nullptr : CreateSystemSocketApi()),
      m_sockets(m_services.sockets ? *m_services.sockets : *m_ownSockets), m_tcpClient1(m_sockets) {
    m_tcpClient1.OnError = [this](TcpClient& sender, int error) {
        if (OnTcpError)
            OnTcpError(sender, error);
    };
}

RemoteController::~RemoteController() {
    // What the worker waits for ends first; what it had queued to this
    // controller goes with it.
    m_worker.reset();
}

void RemoteController::Start() {
    // The settings file, and the link that reads the TV from it.
    std::shared_ptr<FileSystem> files = CreateSystemFileSystem();
    SettingsLocation where{m_services.settingsPath, false};
    if (where.path.empty())
        where = LocateSettings(*files);
    m_settings.emplace(where.path, std::move(files));
    m_settings->MakeFolderOnWrite(where.inConfigFolder);
    // The TV chosen last time, while it is still in the file.
    if (const std::string chosen = CurrentTvName(*m_settings); !chosen.empty())
        if (TvHostInFile(*m_settings, NamedTvSection(chosen)))
            m_tvName = chosen;
    // A settings file that is there but cannot be read: commands go to the
    // default TV until it can be; say so once.
    if (const std::optional<std::string> why = m_settings->ReadProblem())
        Log(WindowText("Settings unreadable: %1").arg(FromBytes(*why)), false);
    // This PC's identity.
    ApplyStartupIdentity(m_identity, m_hostSystem);
}

bool RemoteController::NeedsTvAddress() const {
    return !TvHostGiven(*m_settings);
}

void RemoteController::TakeFirstAddress(const std::optional<QString>& address,
                                        const QString& foundKind) {
    WriteTvHost(*m_settings, address ? ToBytes(*address) : std::string(kDefaultTvHost));
    if (const std::optional<TvProtocol> kind = ParseTvProtocol(ToBytes(foundKind));
        kind && IsNewerTv(*kind))
        WriteTvProtocol(*m_settings, *kind);
    SendCommand(kKeyVolumeUp);
}

std::string RemoteController::Section() const {
    return TvSectionOf(m_tvName);
}

std::vector<std::string> RemoteController::NamedTvNames() const {
    std::vector<std::string> names;
    const std::string prefix = std::string(kTvSection) + " ";
    for (const std::string& section : m_settings->SectionNames())
        if (section.size() > prefix.size() &&
            SameAsciiName(section.substr(0, prefix.size()), prefix))
            names.push_back(section.substr(prefix.size()));
    return names;
}

std::vector<RemoteController::TvChoice> RemoteController::Tvs() const {
    std::vector<std::string> names = NamedTvNames();
    names.insert(names.begin(), std::string());
    std::vector<TvChoice> out;
    for (std::string& name : names) {
        const TvEntry tv = ReadTvEntry(*m_settings, TvSectionOf(name));
        out.push_back({std::move(name), FromBytes(tv.host), FromBytes(tv.port),
                       tv.protocol && IsNewerTv(*tv.protocol)});
    }
    return out;
}

bool RemoteController::SeveralTvs() const {
    return !m_tvName.empty() || !NamedTvNames().empty();
}

void RemoteController::ChooseTv(const std::string& name) {
    if (name == m_tvName)
        return;
    m_tvName = name;
    m_answer.reset();
    m_legacy.reset(); // made again for the new TV's section
    m_lastNotice.clear();
    if (m_worker)
        m_worker->CloseChannel();
    emit tvChanged();
    emit line(2, WindowText("TV"),
              name.empty() ? WindowText("Sending to the Samsung TV")
                           : WindowText("Sending to %1").arg(FromBytes(name)));
    WriteCurrentTvName(*m_settings, name);
}

// "Forget this TV": the token and pinned certificate of the remote's TV go,
// and its channel with them.
QString RemoteController::ForgetTv() {
    const std::string tv = KeptTvKeyOf(*m_settings, Section());
    if (m_worker)
        m_worker->CloseChannel();
    CredentialStore store(m_settings->Path());
    return store.Forget(tv)
               ? WindowText("Forgot %1: pair it again at the next key").arg(FromBytes(tv))
               : WindowText("Nothing was kept for %1").arg(FromBytes(tv));
}

void RemoteController::Log(const QString& message, bool ok) {
    emit line(ok ? 1 : 0, ok ? WindowText("Ok") : WindowText("Error"), message);
}

// What the user has to act on: the log's line, and once (until the TV
// allows this PC, or another TV is chosen) a notification as well, since
// the two-line log cuts long lines and shows its tooltips only on hovering.
void RemoteController::TellUser(const QString& message) {
    emit line(5, WindowText("TV"), message);
    if (message == m_lastNotice)
        return;
    m_lastNotice = message;
    emit notice(message);
}

void RemoteController::SendText(const QString& text) {
    if (const std::optional<bool> ok = SendCommand(ToBytes(text), true, "TEXT"))
        Log("TEXT", *ok);
}

void RemoteController::SendLoggedKey(std::string_view name) {
    if (name == KeyNames[1] && NewerTv()) {
        PowerKey(); // on or off, the TV says first
        return;
    }
    const QString label = QString::fromLatin1(name.data(), qsizetype(name.size()));
    const std::optional<bool> ok = SendCommand(name, false, label);
    if (!ok)
        return; // logged as the channel reports it
    Log(label, *ok);
    if (!*ok && name == KeyNames[1]) // the power key, and no TV answered
        WakeIfKnown();
}

std::optional<bool> RemoteController::SendCommand(std::string_view value, bool text,
                                                  const QString& label) {
    m_answer.reset();
    const TvEntry tv = ReadTvEntry(*m_settings, Section());
    if (!tv.protocol) {
        emit line(5, WindowText("Settings"),
                  WindowText("'%1' is not a TV kind (legacy, ws or wss)")
                      .arg(FromBytes(tv.protocolText)));
        return false;
    }
    if (IsNewerTv(*tv.protocol)) {
        if (!SendOverWorker(tv, value, text, label))
            return false;
        return std::nullopt;
    }
    if (!m_legacy) {
        TvLinkParts parts;
        parts.settings = &*m_settings;
        parts.identity = &m_identity;
        parts.section = Section();
        parts.tcp = &m_tcpClient1;
        parts.keepAnswers = true;
        m_legacy = CreateTvLink(*tv.protocol, parts);
    }
    const TvSent sent = m_legacy->Send({text, std::string(value)});
    if (sent.outcome == TvSent::Outcome::Unsendable)
        Log(WindowText("Too long for one message: nothing sent"), false);
    if (std::unique_ptr<AnswerReader> reader = m_legacy->TakeAnswer()) {
        m_answer =
            std::make_unique<AnswerWatcher>(std::move(reader), m_services.answerMilliseconds);
        connect(m_answer.get(), &AnswerWatcher::said, this, [this](TvDecision decision) {
            if (const std::optional<TvLinkEvent> event = EventOf(decision))
                TvSaid(*event);
            else if (decision == TvDecision::Unknown)
                m_tvAsked = false; // whatever it said, it is not asking now
        });
    }
    return sent.ok();
}

bool RemoteController::AwaitingAnswer() const {
    return m_answer && m_answer->Waiting();
}

LinkWorker& RemoteController::MadeWorker() {
    if (!m_worker) {
        m_worker = std::make_unique<LinkWorker>(m_services.wsConnection, &m_sockets);
        connect(m_worker.get(), &LinkWorker::sent, this, &RemoteController::WorkerSent);
        connect(m_worker.get(), &LinkWorker::happened, this, &RemoteController::WorkerHappened);
        connect(m_worker.get(), &LinkWorker::appsFetched, this,
                [this](const LinkWorker::Tv& tv, const std::vector<TvApp>& apps, bool ok,
                       const QString& why) {
                    if (ok)
                        m_apps[KeptTvKey(tv.host, tv.port)] = apps;
                    emit appsReady(ok, why);
                });
    }
    return *m_worker;
}

LinkWorker::Tv RemoteController::WorkerTv(const TvEntry& tv) const {
    return {*tv.protocol, tv.host, tv.port, m_settings->Path(), m_identity.DisplayName};
}

bool RemoteController::SendOverWorker(const TvEntry& entry, std::string_view value, bool text,
                                      const QString& label, std::string_view action) {
    if (!ParseDecimal(entry.port, 1, 65535) || entry.host.empty()) {
        Log("Connect", false);
        return false;
    }
    MadeWorker().Send(WorkerTv(entry), label, {text, std::string(value), action});
    return true;
}

bool RemoteController::NewerTv() const {
    const TvEntry tv = ReadTvEntry(*m_settings, Section());
    return tv.protocol && IsNewerTv(*tv.protocol);
}

void RemoteController::PressKey(std::string_view name) {
    if (NewerTv())
        SendOverWorker(ReadTvEntry(*m_settings, Section()), name, false, {}, "Press");
}

void RemoteController::ReleaseKey(std::string_view name) {
    if (NewerTv())
        SendOverWorker(ReadTvEntry(*m_settings, Section()), name, false,
                       QString::fromLatin1(name.data(), qsizetype(name.size())), "Release");
}

const std::vector<TvApp>* RemoteController::KnownApps() const {
    const TvEntry tv = ReadTvEntry(*m_settings, Section());
    const auto found = m_apps.find(KeptTvKey(tv.host, tv.port));
    return found == m_apps.end() ? nullptr : &found->second;
}

void RemoteController::FetchApps() {
    const TvEntry tv = ReadTvEntry(*m_settings, Section());
    if (!tv.protocol || !IsNewerTv(*tv.protocol) || !ParseDecimal(tv.port, 1, 65535) ||
        tv.host.empty()) {
        emit appsReady(false, WindowText("no TV of 2016 or later to ask"));
        return;
    }
    MadeWorker().FetchApps(WorkerTv(tv));
}

void RemoteController::LaunchApp(const TvApp& app) {
    const TvEntry tv = ReadTvEntry(*m_settings, Section());
    if (!tv.protocol || !IsNewerTv(*tv.protocol) || !ParseDecimal(tv.port, 1, 65535))
        return;
    MadeWorker().Launch(WorkerTv(tv),
                        QString::fromUtf8(app.name.data(), qsizetype(app.name.size())), app);
}

// What a newer TV's channel reports: the lines of the port-55000 TVs.
void RemoteController::WorkerSent(TvSent::Outcome outcome, const QString& label,
                                  const QString& why) {
    switch (outcome) {
    case TvSent::Outcome::Sent:
        if (!label.isEmpty())
            Log(label, true);
        return;
    case TvSent::Outcome::NotConnected:
        // The power key to a newer TV that is off and can be woken: the
        // wake is the answer, with no error lines before it.
        if (label == QLatin1String(KeyNames[1].data()) && WakeIfKnown())
            return;
        Log("Connect", false);
        emit lineExplained(why);
        if (!label.isEmpty())
            Log(label, false);
        return;
    case TvSent::Outcome::Failed:
    case TvSent::Outcome::Undecided:
    case TvSent::Outcome::Refused:
    case TvSent::Outcome::Unsendable:
        if (!label.isEmpty()) {
            Log(label, false);
            emit lineDetailed(why);
        } else if (!why.isEmpty()) {
            emit line(5, WindowText("TV"), why);
        }
        return;
    }
}

void RemoteController::WorkerHappened(TvLinkEvent event, const QString&, const QString& detail) {
    switch (event) {
    case TvLinkEvent::Asking:
    case TvLinkEvent::Allowed:
    case TvLinkEvent::Denied:
    case TvLinkEvent::TimedOut:
        TvSaid(event);
        return;
    case TvLinkEvent::CertificateChanged:
        TellUser(WindowText("The TV's certificate changed: if the TV was reset, use Forget this TV "
                            "in Options"));
        return;
    case TvLinkEvent::NotKept:
    case TvLinkEvent::Error:
        emit line(5, WindowText("TV"), detail);
        return;
    case TvLinkEvent::Closed:
        return; // opened again for the command
    }
}

// What the TV said after a command, where the user has something to do.
void RemoteController::TvSaid(TvLinkEvent event) {
    switch (event) {
    case TvLinkEvent::Asking:
        m_tvAsked = true;
        emit line(3, WindowText("TV"), WindowText("Allow this PC on the TV"));
        return;
    case TvLinkEvent::Allowed:
        m_lastNotice.clear(); // the next trouble is news again
        // The padlock line is not left as the last word.
        if (std::exchange(m_tvAsked, false))
            emit line(1, WindowText("TV"), WindowText("The TV allows this PC"));
        return;
    case TvLinkEvent::Denied:
        m_tvAsked = false;
        TellUser(WindowText("The TV refuses this PC: allow it in the TV's settings"));
        return;
    case TvLinkEvent::TimedOut:
        m_tvAsked = false;
        TellUser(WindowText("The TV's question was not answered"));
        return;
    default:
        m_tvAsked = false;
        return;
    }
}

void RemoteController::PowerKey() {
    const TvEntry tv = ReadTvEntry(*m_settings, Section());
    LinkWorker& worker = MadeWorker();
    worker.Run([this, &worker, tv, path = m_settings->Path(), key = KeptTvKey(tv.host, tv.port),
                wait = std::chrono::milliseconds(m_services.tvInfoMilliseconds)] {
        // Where the TV says what it is: its own port in its own protocol
        // (https with its pinned certificate for a TLS TV), then 8001.
        std::optional<std::string> pinned;
        if (IsTlsTv(*tv.protocol))
            pinned = CredentialStore(path).Read(key).certificate;
        const std::optional<TvDeviceInfo> info = AskTvInfo(
            m_sockets, tv.host,
            TvInfoPlaces(*tv.protocol, tv.port, m_services.tvInfoPort, std::move(pinned)),
            m_services.wsConnection ? m_services.wsConnection : [] { return LoadWsConnection(); },
            wait, nullptr, &worker.Stopping());
        if (worker.Stopping())
            return;
        const std::string state = !info                      ? "off"
                                  : info->powerState.empty() ? "on"
                                                             : info->powerState;
        QMetaObject::invokeMethod(
            this, [this, key, state] { PowerStateKnown(key, state); }, Qt::QueuedConnection);
    });
}

void RemoteController::PowerStateKnown(const std::string& tv, const std::string& state) {
    m_powerStates[tv] = state;
    emit tvChanged(); // the tray tip says it
    // On: switched off with the key these TVs take for it. Off or in
    // standby: woken, the wake being the answer; where it cannot be, the
    // key goes all the same, and says what became of it.
    if (state == "on" || !WakeIfKnown())
        SendCommand(kKeyPower, false, QString::fromLatin1(kKeyPower.data()));
}

std::string RemoteController::PowerState() const {
    const TvEntry tv = ReadTvEntry(*m_settings, Section());
    const auto found = m_powerStates.find(KeptTvKey(tv.host, tv.port));
    return found == m_powerStates.end() ? std::string() : found->second;
}

bool RemoteController::Waking() const {
    return m_resolvingWake || (m_waker && m_waker->Waking());
}

// The power key found no TV: wakes it where its MAC address is known. True
// when a wake started.
bool RemoteController::WakeIfKnown() {
    const std::string section = Section();
    const std::optional<MacAddress> mac = ParseMacAddress(TvMac(*m_settings, section));
    if (!mac || Waking())
        return false;
    const TvEntry tv = ReadTvEntry(*m_settings, section);
    const std::optional<long> port = ParseDecimal(tv.port, 1, 65535);
    if (!port)
        return false;
    const auto tvPort = static_cast<std::uint16_t>(*port);
    if (IsTvHostName(tv.host)) {
        // A name is looked up on the worker: the window does not wait for
        // the resolver. The wake starts when it is known.
        m_resolvingWake = true;
        MadeWorker().Run([this, host = tv.host, mac = *mac, tvPort] {
            const std::optional<std::uint32_t> address = ResolveTvAddress(m_sockets, host);
            QMetaObject::invokeMethod(
                this,
                [this, host, mac, tvPort, address] {
                    m_resolvingWake = false;
                    if (!address)
                        TellUser(WindowText("The TV could not be woken: %1")
                                     .arg(WindowText("no address for %1").arg(FromBytes(host))));
                    else
                        StartWake(mac, {*address, tvPort});
                },
                Qt::QueuedConnection);
        });
        return true;
    }
    const std::optional<std::uint32_t> address = ResolveTvAddress(m_sockets, tv.host);
    if (!address)
        return false;
    return StartWake(*mac, {*address, tvPort});
}

bool RemoteController::StartWake(const MacAddress& mac, const Ipv4Endpoint& tv) {
    if (!m_waker) {
        WakeNetwork* network = m_services.wakeNetwork;
        if (!network) {
            m_ownWake = CreateSystemWakeNetwork();
            network = m_ownWake.get();
        }
        m_waker = std::make_unique<TvWaker>(m_sockets, *network);
        connect(m_waker.get(), &TvWaker::finished, this, [this](bool up) {
            if (up)
                emit line(1, WindowText("TV"), WindowText("The TV is on"));
            else
                TellUser(WindowText("The TV did not wake"));
        });
    }
    std::string why;
    if (!m_waker->Start(mac, tv, why)) {
        TellUser(WindowText("The TV could not be woken: %1").arg(FromBytes(why)));
        return false;
    }
    emit line(2, WindowText("TV"),
              WindowText("Waking the TV… (up to %1 s)")
                  .arg(std::chrono::duration_cast<std::chrono::seconds>(TvWaker::kWait).count()));
    return true;
}

RemoteController::OptionsValues RemoteController::OptionsFor(OptionsValues shown) const {
    // The PC fields, from fresh look-ups.
    std::string hostName;
    std::string address;
    if (GetLocalHostInfo(m_hostSystem, hostName, address)) {
        shown.pcName = FromBytes(hostName);
        shown.pcAddress = FromBytes(address);
        shown.pcId = FromBytes(GetMacAddress(m_hostSystem));
    }
    // The TV fields show what the settings file holds for the remote's TV.
    const std::string section = Section();
    const TvEntry tv = ReadTvEntry(*m_settings, section);
    shown.tvHost = FromBytes(tv.host);
    shown.tvPort = FromBytes(tv.port);
    shown.tvModel = FromBytes(TvModel(*m_settings, section));
    switch (StoredKindChoice(*m_settings, section)) {
    case TvKindChoice::Automatic:
        shown.tvKind = TvKind::Automatic;
        break;
    case TvKindChoice::Until2015:
        shown.tvKind = TvKind::Until2015;
        break;
    case TvKindChoice::Since2016:
        shown.tvKind = TvKind::Since2016;
        break;
    }
    return shown;
}

void RemoteController::TakeOptions(const OptionsValues& confirmed) {
    const std::string section = Section();
    // The kind the section had, read before anything is written.
    const TvKindChoice choice = confirmed.tvKind == TvKind::Until2015   ? TvKindChoice::Until2015
                                : confirmed.tvKind == TvKind::Since2016 ? TvKindChoice::Since2016
                                                                        : TvKindChoice::Automatic;
    const std::string host = ToBytes(confirmed.tvHost);
    const bool pinned = choice != TvKindChoice::Until2015 &&
                        CredentialStore(m_settings->Path()).HasCertificateFor(host);
    const TvKindQuestion question = PlanTvKind(*m_settings, section, choice, pinned);
    // Stored: six values in order; a failed write stops the rest.
    WriteTvHost(*m_settings, host, section);
    WriteTvPort(*m_settings, ToBytes(confirmed.tvPort), section);
    WriteTvModel(*m_settings, ToBytes(confirmed.tvModel), section);
    WritePcAddress(*m_settings, ToBytes(confirmed.pcAddress));
    WritePcId(*m_settings, ToBytes(confirmed.pcId));
    WritePcName(*m_settings, ToBytes(confirmed.pcName));
    // Taken into the identity: the PC address and id every later command
    // carries.
    m_identity.PcAddress = ToBytes(confirmed.pcAddress);
    m_identity.PcId = ToBytes(confirmed.pcId);
    const std::string port = ToBytes(confirmed.tvPort);
    const auto take = [this, section, question, port](TvProtocol found) {
        if (StoreTvKind(*m_settings, section, question, found, port) && m_worker)
            m_worker->CloseChannel();
        emit tvKindTaken();
    };
    if (!question.Asks()) {
        take(KindFound(question, std::nullopt));
        return;
    }
    // Asked of the TV itself, on the worker.
    m_askingKind = true;
    LinkWorker& worker = MadeWorker();
    worker.Run([this, &worker, take, question, host, infoPort = m_services.tvInfoPort,
                wait = std::chrono::milliseconds(m_services.tvInfoMilliseconds)] {
        const std::optional<TvDeviceInfo> info =
            ProbeTvInfo(m_sockets, host, infoPort, wait, &worker.Stopping());
        if (worker.Stopping())
            return;
        const TvProtocol found = KindFound(question, info);
        const bool answered = info.has_value();
        QMetaObject::invokeMethod(
            this,
            [this, take, question, found, answered] {
                m_askingKind = false;
                if (question.choice == TvKindChoice::Automatic)
                    emit line(
                        4, WindowText("TV"),
                        answered ? WindowText("A TV of 2016 or later answered (%1)")
                                       .arg(QString::fromLatin1(TvProtocolName(found).data()))
                        : IsNewerTv(found)
                            ? WindowText("The TV did not answer: it stays a TV of 2016 or later")
                            : WindowText("No newer TV answered: a 2010\u20132015 TV"));
                take(found);
            },
            Qt::QueuedConnection);
    });
}

} // namespace rimbota
