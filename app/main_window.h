#pragma once

// The remote window: a picture of a remote control in the bottom-right
// corner of the screen, its keys, text box and two-line log, the popup menu
// and the tray icon.

#include "app/remote_controller.h"
#include "app/remote_services.h"

#include <QIcon>
#include <QPointer>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>
#include <string>

class QAction;
class QLineEdit;
class QMenu;
class QTableWidget;

namespace rimbota {

class AppsMenu;
class HeldKeys;
class LinkWorker;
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

    // What the remote does behind its widgets.
    RemoteController& Controller() { return m_controller; }

    // Whether the TV's answer to the last command is still being waited for.
    bool AwaitingAnswer() const { return m_controller.AwaitingAnswer(); }
    const Settings& SettingsFile() const { return m_controller.SettingsFile(); }
    // The TV commands go to: a named TV's name, empty for [Samsung_TV].
    const std::string& CurrentTv() const { return m_controller.CurrentTv(); }
    // Makes name the remote's TV, and stores the choice.
    void ChooseTv(const std::string& name) { m_controller.ChooseTv(name); }
    // The worker of TVs of 2016 and later, once one was used.
    LinkWorker* Worker() const { return m_controller.Worker(); }
    // Whether a Wake-on-LAN wait is under way.
    bool Waking() const { return m_controller.Waking(); }
    // Whether Options' Ok is still asking the TV what it is.
    bool AskingTvKind() const { return m_controller.AskingTvKind(); }
    const TIdentity& Identity() const { return m_controller.Identity(); }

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
    void BuildTvMenu();
    void ShowTvName();
    // Keys beyond the picture's: volume, channels, digits, media keys.
    void ExtraKey(const QKeyEvent& event);
    void AddLogLine(int image, const QString& mode, const QString& message);
    void ExplainLastLine(const QString& why);

    RemoteServices m_services;
    RemoteController m_controller;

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
    AppsMenu* m_appsMenu = nullptr; // a TV of 2016 and later's apps
    QAction* CloseRimbota1 = nullptr;
    TZIBTRAYICON* ZIBTRAYICON1 = nullptr;
    std::array<QIcon, 6> ImageList1;
    DialogKeys* m_dialogKeys = nullptr;

    QPointer<TfrmOptions> m_frmOptions;
    int m_wheelTurn = 0;            // what the wheel turned short of a whole notch
    HeldKeys* m_heldKeys = nullptr; // picture keys held down
    bool m_shown = false;
    bool m_closing = false;
};

} // namespace rimbota
