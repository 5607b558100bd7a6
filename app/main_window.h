#pragma once

// The remote window: a picture of a remote control in the bottom-right
// corner of the screen, its keys, text box and two-line log, the popup menu
// and the tray icon.

#include "app/remote_services.h"
#include "app/ws_remote.h"
#include "identity/identity.h"
#include "remote/command_sender.h"
#include "remote/tcp_client.h"
#include "settings/settings.h"

#include <QIcon>
#include <QPointer>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

class QAction;
class QLineEdit;
class QMenu;
class QTableWidget;

namespace rimbota {

class AnswerWatcher;
class TvWaker;
class WakeNetwork;
class TImageButton;
class TZibPanel;
class TZIBTRAYICON;
class TfrmOptions;
class DialogKeys;

class TfrmMain : public QWidget {
    Q_OBJECT
public:
    explicit TfrmMain(RemoteServices services = {}, QWidget* parent = nullptr);
    ~TfrmMain() override;

    void SetOptionsDialog(TfrmOptions* dialog);

    // Handlers.
    void FormCreate();
    void FormShow();
    void FormHide();
    void FormKeyDown(int qtKey);
    void ImageButton23Click(TImageButton* sender);
    void AddLog(const QString& message, bool ok);
    void TcpClient1Error(TcpClient& sender, int socketError);
    void TcpClient1Connect(TcpClient&) {}
    void ShowRimbota1Click();
    void HideRimbota1Click();
    void Secenekler1Click();
    void CloseRimbota1Click();

    // Whether the window counts as shown (minimising to the tray hides it
    // through the window system only and leaves this on).
    bool Shown() const { return m_shown; }

    // The placement rule: bottom right of the work area, 18 pixels in from its right edge.
    static QPoint Placement(const QRect& workArea, const QSize& outerSize);

    // Marks a control and everything inside it for repainting.
    static void InvalidateTree(QWidget* control);

    // Whether the TV's answer to the last command is still being waited for.
    bool AwaitingAnswer() const;

    const Settings& SettingsFile() const { return *m_settings; }

    // The TV commands go to: a named TV's name, empty for [Samsung_TV].
    const std::string& CurrentTv() const { return m_tvName; }
    // Makes name the remote's TV, and stores the choice.
    void ChooseTv(const std::string& name);
    // The channel to TVs of 2016 and later, once one was used.
    WsRemote* WsChannel() const { return m_ws.get(); }
    // Whether a Wake-on-LAN wait is under way.
    bool Waking() const;
    // Whether Options' Ok is still asking the TV what it is.
    bool AskingTvKind() const { return m_askingKind; }
    const TIdentity& Identity() const { return m_identity; }

signals:
    void formShown();  // after the show handler ran
    void formHidden(); // after the hide handler ran
    // A line came into the log (for what watches it: tests, screen readers).
    void logged(const QString& mode, const QString& message);
    // Options' TV kind is settled (after the TV was asked, where it was).
    void tvKindTaken();

protected:
    void closeEvent(QCloseEvent* event) override;
    // The mouse wheel over the remote: the volume, one step a notch.
    void wheelEvent(QWheelEvent* event) override;

private:
    // The parts of the window, made in this order.
    void BuildPanel();
    void BuildKeys();
    void BuildLog();
    void BuildMenu();
    void BuildTray();
    void BuildKeyboard();
    void Slide(bool in);
    void PlaceInCorner();
    std::optional<QString> AskTvAddress();
    // Sends a key (or the text) and watches for the TV's answer; ends the
    // wait for an earlier one first.
    // The outcome where it is known at once (port 55000); nothing when it
    // is logged later, as the channel of a newer TV reports it. label is
    // what the log calls the command (empty: no line).
    std::optional<bool> SendCommand(std::string_view value, bool text = false,
                                    const QString& label = {});
    // Over the WebSocket channel; false when the settings give no usable TV.
    bool SendOverWs(TvEntry tv, std::string_view value, bool text, const QString& label);
    void WsHappened(WsRemote::Event event, const QString& label, const QString& detail);
    // The power key found no TV: wakes it where its MAC address is known.
    // True when a wake started.
    bool WakeIfKnown();
    void BuildTvMenu();
    void ForgetTv();
    std::string Section() const;
    // The names of the named TVs, in file order.
    std::vector<std::string> NamedTvNames() const;
    void ShowTvName();
    // Sends and logs a key, as the picture keys do.
    void SendLoggedKey(std::string_view name);
    // Keys beyond the picture's: volume, channels, digits, media keys.
    void ExtraKey(const QKeyEvent& event);
    void TvSaid(TvDecision decision);
    void TakeTvKind(const std::string& section, const std::string& storedText, TvProtocol before,
                    TvProtocol now, const std::string& port);
    void AddLogLine(int image, const QString& mode, const QString& message);
    void TellUser(const QString& message);
    void ExplainLastLine(const QString& why);

    RemoteServices m_services;
    std::unique_ptr<HostSystem> m_ownHostSystem; // when the services name none
    HostSystem& m_hostSystem;
    std::unique_ptr<SocketApi> m_ownSockets; // when the services name none
    TcpClient m_tcpClient1;

    QWidget* m_content = nullptr; // everything the window shows; moves during a slide
    TZibPanel* ZibPanel1 = nullptr;
    std::array<TImageButton*, 26> ImageButtons{}; // ImageButtons[n] is ImageButtonN
    QLineEdit* Edit1 = nullptr;
    QTableWidget* ListView1 = nullptr;
    // A window of its own, not a child of the remote, so that the options
    // dialog (modal to the remote) never blocks it: the tray menu stays usable.
    std::unique_ptr<QMenu> m_popupMenu;
    QMenu* PopupMenu1 = nullptr;
    QAction* ShowRimbota1 = nullptr;
    QAction* HideRimbota1 = nullptr;
    QAction* Secenekler1 = nullptr;
    QMenu* m_tvMenu = nullptr; // the TVs to choose from, where there are several
    QAction* m_tvMenuAction = nullptr;
    QAction* CloseRimbota1 = nullptr;
    TZIBTRAYICON* ZIBTRAYICON1 = nullptr;
    std::array<QIcon, 6> ImageList1;
    DialogKeys* m_dialogKeys = nullptr;

    std::optional<Settings> m_settings;
    TIdentity m_identity;
    std::optional<CommandSender> m_sender;
    std::unique_ptr<AnswerWatcher> m_answer; // before the sockets it reads from go
    std::string m_tvName;
    std::optional<TvProtocol> m_foundProtocol; // the first run's TV, where a search found it
    std::unique_ptr<WsRemote> m_ws;            // made at the first command to a newer TV
    std::unique_ptr<WakeNetwork> m_ownWake;
    std::unique_ptr<TvWaker> m_waker;
    std::thread m_kindProbe; // Options' Ok: asks the TV what it is
    bool m_askingKind = false;
    QPointer<TfrmOptions> m_frmOptions;
    int m_wheelTurn = 0;    // what the wheel turned short of a whole notch
    bool m_tvAsked = false; // the TV said it asks its user, and has not decided
    QString m_lastNotice;   // the last notification, not shown twice in a row
    bool m_shown = false;
    bool m_closing = false;
};

} // namespace rimbota
