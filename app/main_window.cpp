#include "app/main_window.h"

#include "app/apps_menu.h"
#include "app/classic_font.h"
#include "app/error_box.h"
#include "app/held_keys.h"
#include "app/keyboard_commands.h"
#include "app/options_dialog.h"
#include "app/remote_pictures.h"
#include "app/tv_address_box.h"
#include "base/text.h"
#include "controls/dialog_keys.h"
#include "controls/image_button.h"
#include "controls/shadow_panel.h"
#include "controls/tray_icon.h"
#include "remote/key_names.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <QWindow>
#include <functional>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

namespace rimbota {
namespace {

// Runs then once widget has been painted for the first time, after that
// frame: for what the first frame does not need.
void AfterFirstPaint(QWidget* widget, std::function<void()> then) {
    class Watch final : public QObject {
    public:
        Watch(QWidget* widget, std::function<void()> then)
            : QObject(widget), m_then(std::move(then)) {}
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint && m_then) {
                watched->removeEventFilter(this);
                QTimer::singleShot(0, parent(), std::exchange(m_then, nullptr));
                deleteLater();
            }
            return false;
        }

    private:
        std::function<void()> m_then;
    };
    widget->installEventFilter(new Watch(widget, std::move(then)));
}

constexpr int kBorder = 5;
constexpr QSize kClientSize(460, 277);

struct PictureKey {
    int number;
    int tag;
    QRect geometry; // relative to the panel
    const char* picture;
    const char* spoken; // its name for screen readers
};

// In tab order.
constexpr PictureKey kButtons[] = {
    {1, 22, {304, 123, 81, 81}, "enter", QT_TRANSLATE_NOOP("rimbota::TfrmMain", "Enter")},
    {2, 24, {304, 200, 81, 57}, "down", QT_TRANSLATE_NOOP("rimbota::TfrmMain", "Down")},
    {3, 20, {304, 75, 73, 50}, "up", QT_TRANSLATE_NOOP("rimbota::TfrmMain", "Up")},
    {4, 23, {384, 125, 49, 73}, "right", QT_TRANSLATE_NOOP("rimbota::TfrmMain", "Right")},
    {5, 21, {256, 125, 43, 81}, "left", QT_TRANSLATE_NOOP("rimbota::TfrmMain", "Left")},
    {6, 10, {16, 112, 57, 35}, "red", QT_TRANSLATE_NOOP("rimbota::TfrmMain", "Red")},
    {7, 11, {75, 112, 57, 35}, "green", QT_TRANSLATE_NOOP("rimbota::TfrmMain", "Green")},
    {8, 12, {136, 112, 57, 35}, "yellow", QT_TRANSLATE_NOOP("rimbota::TfrmMain", "Yellow")},
    {9, 13, {200, 112, 57, 35}, "cyan", QT_TRANSLATE_NOOP("rimbota::TfrmMain", "Cyan")},
    {10, 6, {248, 72, 50, 50}, "tools", QT_TRANSLATE_NOOP("rimbota::TfrmMain", "Tools")},
    {11, 8, {384, 72, 50, 50}, "info", QT_TRANSLATE_NOOP("rimbota::TfrmMain", "Info")},
    {12, 7, {248, 200, 50, 50}, "return", QT_TRANSLATE_NOOP("rimbota::TfrmMain", "Return")},
    {13, 9, {384, 200, 50, 50}, "exit", QT_TRANSLATE_NOOP("rimbota::TfrmMain", "Exit")},
    {14, 4, {136, 75, 57, 35}, "mute", QT_TRANSLATE_NOOP("rimbota::TfrmMain", "Mute")},
    {15, 1, {384, 24, 49, 33}, "power", QT_TRANSLATE_NOOP("rimbota::TfrmMain", "Power off")},
    {16, 3, {75, 75, 57, 33}, "source", QT_TRANSLATE_NOOP("rimbota::TfrmMain", "Source")},
    {17, 14, {12, 144, 45, 35}, "rewind", QT_TRANSLATE_NOOP("rimbota::TfrmMain", "Rewind")},
    {18, 15, {48, 144, 40, 33}, "pause", QT_TRANSLATE_NOOP("rimbota::TfrmMain", "Pause")},
    {19, 16, {88, 144, 41, 35}, "play", QT_TRANSLATE_NOOP("rimbota::TfrmMain", "Play")},
    {20, 18, {168, 144, 41, 35}, "rec", QT_TRANSLATE_NOOP("rimbota::TfrmMain", "Record")},
    {21, 17, {128, 144, 40, 35}, "stop", QT_TRANSLATE_NOOP("rimbota::TfrmMain", "Stop")},
    {22, 19, {208, 144, 49, 35}, "ff", QT_TRANSLATE_NOOP("rimbota::TfrmMain", "Fast forward")},
    {24, 5, {192, 72, 57, 41}, "menu", QT_TRANSLATE_NOOP("rimbota::TfrmMain", "Menu")},
    {25, 2, {20, 72, 49, 41}, "smart", QT_TRANSLATE_NOOP("rimbota::TfrmMain", "Smart Hub")},
    {23, 0, {232, 16, 113, 41}, "sendtext", QT_TRANSLATE_NOOP("rimbota::TfrmMain", "Send text")},
};

QString FromBytes(const std::string& bytes) {
    return QString::fromLocal8Bit(bytes.data(), qsizetype(bytes.size()));
}

} // namespace

TfrmMain::TfrmMain(RemoteServices services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_services(std::move(services)), m_controller(m_services) {
    setObjectName("frmMain");
    setWindowTitle("Rimbota");
    setAttribute(Qt::WA_ShowWithoutActivating); // shown top-most, not activated
    BuildPanel();
    // The window icon goes to the window system with every size drawn (seven
    // pictures to decode): given after the first frame, which does not need
    // it. (An icon given before the window first shows is sent as it shows.)
    AfterFirstPaint(m_content, [this] { setWindowIcon(ProgramIcon()); });
    BuildKeys();
    BuildLog();
    BuildMenu();
    BuildTray();
    BuildKeyboard();
    // Why a settings write failed, beyond the error box's words, is logged.
    SetReasonLog([this](const QString& reason) { AddLogLine(5, tr("Settings"), reason); });
    FormCreate();
}

TfrmMain::~TfrmMain() {
    SetReasonLog(nullptr);
}

void TfrmMain::SetOptionsDialog(TfrmOptions* dialog) {
    m_frmOptions = dialog;
    if (dialog)
        connect(dialog, &TfrmOptions::forgetTvRequested, this, [this] {
            RunGuarded([this] {
                const QString said = m_controller.ForgetTv();
                if (m_frmOptions)
                    m_frmOptions->ShowStatus(said);
            });
        });
}

void TfrmMain::BuildPanel() {
    setFont(ClassicFont());
    QPalette face = palette();
    face.setColor(QPalette::Window, SystemColors::BtnFace());
    face.setColor(QPalette::Button, SystemColors::BtnFace());
    setPalette(face);
    setFixedSize(kClientSize + QSize(2 * kBorder, 2 * kBorder));

    m_content = new QWidget(this);
    m_content->setGeometry(rect());
    m_content->setAutoFillBackground(true);

    ZibPanel1 = new TZibPanel(m_content);
    ZibPanel1->setObjectName("ZibPanel1");
    ZibPanel1->setGeometry(QRect(QPoint(kBorder, kBorder), kClientSize));
    ZibPanel1->SetBevelInner(TBevelCut::bvRaised);
    ZibPanel1->SetBevelOuter(TBevelCut::bvNone);
    ZibPanel1->SetBorderWidth(10);
    ZibPanel1->SetPanelType(TPanelType::DropShadow);
    ZibPanel1->SetShadowColor(QColor(128, 128, 128));
    ZibPanel1->setFocusPolicy(Qt::NoFocus); // the active control, but no tab stop
}

// The picture keys and the text box, in tab order.
void TfrmMain::BuildKeys() {
    m_heldKeys = new HeldKeys(m_controller, this);
    QWidget* previous = nullptr;
    auto chain = [&previous](QWidget* w) {
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    };
    for (const PictureKey& key : kButtons) {
        auto* button = new TImageButton(ZibPanel1);
        button->setObjectName(QString("ImageButton%1").arg(key.number));
        button->setGeometry(key.geometry);
        button->Tag = key.tag;
        // Edges smoothed against the panel as it is (a dark scheme's, say).
        const QColor panel = ZibPanel1->Color();
        button->SetPicture(KeyPictureOn(key.picture, panel));
        // The hover pictures wait for the first hover: the first frame needs none.
        const QString name = key.picture;
        const bool dense = devicePixelRatioF() > 1.0; // sharper pictures for dense screens only
        button->SetPictureOverLater([name, panel] { return KeyPictureOn(name, panel, true); },
                                    dense ? TImageButton::PictureSource([name, panel] {
                                        return KeyPictureOn(name, panel, true, true);
                                    })
                                          : TImageButton::PictureSource());
        if (dense)
            button->SetPicture2x(KeyPictureOn(key.picture, panel, false, true));
        button->OnClick = [this](TImageButton* sender) {
            if (m_heldKeys->EndsHold(sender))
                return; // let go after a hold: that was the key's whole press
            RunGuarded([&] { ImageButton23Click(sender); });
        };
        // Held down on a TV of 2016 and later: pressed, then let go.
        if (key.tag != 0)
            m_heldKeys->Watch(button);
        // The button tells the second press of a quick pair as a double
        // click, not a click; on a remote it is a press all the same (Vol+
        // twice is two steps).
        button->OnDblClick = button->OnClick;
        button->setToolTip(QString(KeyNames[std::size_t(key.tag)].data()));
        button->setAccessibleName(tr(key.spoken));
        if (key.number == 17)
            button->SetAllowAllUp(true);
        ImageButtons[std::size_t(key.number)] = button;
        chain(button);
    }
    ImageButtons[23]->setToolTip(tr("SEND TEXT"));

    // The font comes before the text, which is laid out once, in it.
    Edit1 = new QLineEdit(ZibPanel1);
    Edit1->setObjectName("Edit1");
    Edit1->setAccessibleName(tr("Text to send"));
    Edit1->setGeometry(24, 24, 209, 32);
    Edit1->setFont(ClassicFont(19, true));
    // No limit of the box's own (QLineEdit's is 32,767): the text is sent as
    // it stands, and one too long for a message fails with its reason.
    Edit1->setMaxLength(std::numeric_limits<int>::max());
    Edit1->setText("develop");
    chain(Edit1);
}

// The two-line log, after the text box in tab order.
void TfrmMain::BuildLog() {
    for (int i = 0; i < 6; ++i)
        ImageList1[std::size_t(i)] = LogImage(i);
    ListView1 = new QTableWidget(0, 2, ZibPanel1);
    ListView1->setObjectName("ListView1");
    ListView1->setAccessibleName(tr("Log"));
    ListView1->setGeometry(24, 184, 217, 73);
    ListView1->setHorizontalHeaderLabels({tr("Mode"), tr("Messages")});
    ListView1->verticalHeader()->hide();
    ListView1->verticalHeader()->setDefaultSectionSize(17);
    ListView1->horizontalHeader()->setFixedHeight(19);
    ListView1->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ListView1->setColumnWidth(0, 75);
    ListView1->horizontalHeader()->setStretchLastSection(true);
    ListView1->setShowGrid(true);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setIconSize(QSize(16, 16));
    ListView1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QWidget::setTabOrder(Edit1, ListView1);
}

void TfrmMain::BuildMenu() {
    m_popupMenu = std::make_unique<QMenu>();
    PopupMenu1 = m_popupMenu.get();
    PopupMenu1->setObjectName("PopupMenu1");
    ShowRimbota1 = PopupMenu1->addAction(tr("Show Rimbota"));
    HideRimbota1 = PopupMenu1->addAction(tr("Hide Rimbota"));
    PopupMenu1->addSeparator(); // N1
    Secenekler1 = PopupMenu1->addAction(tr("Options"));
    PopupMenu1->addSeparator(); // N2
    CloseRimbota1 = PopupMenu1->addAction(tr("Close Rimbota"));
    ShowRimbota1->setObjectName("ShowRimbota1");
    HideRimbota1->setObjectName("HideRimbota1");
    Secenekler1->setObjectName("Secenekler1");
    CloseRimbota1->setObjectName("CloseRimbota1");
    auto guard = [this](void (TfrmMain::*handler)()) {
        return [this, handler] { RunGuarded([&] { (this->*handler)(); }); };
    };
    connect(ShowRimbota1, &QAction::triggered, this, guard(&TfrmMain::ShowRimbota1Click));
    connect(HideRimbota1, &QAction::triggered, this, guard(&TfrmMain::HideRimbota1Click));
    connect(Secenekler1, &QAction::triggered, this, guard(&TfrmMain::Secenekler1Click));
    connect(CloseRimbota1, &QAction::triggered, this, guard(&TfrmMain::CloseRimbota1Click));
    ZibPanel1->SetPopupMenu(PopupMenu1);
}

// The tray icon enters the notification area while the window is made.
void TfrmMain::BuildTray() {
    ZIBTRAYICON1 =
        new TZIBTRAYICON(this, this, m_services.trayPlatform ? m_services.trayPlatform() : nullptr);
    ZIBTRAYICON1->setObjectName("ZIBTRAYICON1");
    ZIBTRAYICON1->SetIcon(ProgramIcon());
    ZIBTRAYICON1->SetVisible(true);
    ZIBTRAYICON1->SetPopupMenu(PopupMenu1);
    ZIBTRAYICON1->SetHideTaskBtn(true);
    ZIBTRAYICON1->SetLeftBtnPopup(true);
    // Without a notification area nothing could bring a hidden remote back:
    // hiding waits until the desktop has one.
    auto followTray = [this] {
        const bool tray = ZIBTRAYICON1->Platform().TrayAvailable();
        HideRimbota1->setEnabled(tray);
        ZIBTRAYICON1->SetHideTaskBtn(tray);
    };
    followTray();
    connect(PopupMenu1, &QMenu::aboutToShow, this, followTray);
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] {
        RunGuarded([this] {
            BuildTvMenu();
            if (!m_appsMenu)
                m_appsMenu = new AppsMenu(PopupMenu1, Secenekler1, m_controller);
            m_appsMenu->Follow();
        });
    });
}

// The TVs of the settings file: [Samsung_TV] and every named one, the
// remote's own checked. Shown only where there is a choice.
void TfrmMain::BuildTvMenu() {
    if (!m_tvMenu) { // made at the first showing: the start does not need it
        m_tvMenu = new QMenu(tr("TV"), PopupMenu1);
        m_tvMenu->setObjectName("TvMenu");
        m_tvMenuAction = PopupMenu1->insertMenu(Secenekler1, m_tvMenu);
    }
    m_tvMenu->clear();
    for (QActionGroup* old : m_tvMenu->findChildren<QActionGroup*>())
        delete old;
    const std::vector<RemoteController::TvChoice> tvs = m_controller.Tvs();
    m_tvMenuAction->setVisible(tvs.size() > 1);
    auto* group = new QActionGroup(m_tvMenu);
    for (const RemoteController::TvChoice& tv : tvs) {
        // Where it is and what kind it is: two TVs on one address differ by port.
        const QString where =
            tr("%1:%2, %3")
                .arg(tv.host, tv.port, tv.newer ? tr("2016 and later") : tr("2010\u20132015"));
        const QString name = QString::fromLocal8Bit(tv.name.data(), qsizetype(tv.name.size()));
        QAction* a = m_tvMenu->addAction(tv.name.empty() ? tr("Samsung TV (%1)").arg(where)
                                                         : tr("%1 (%2)").arg(name, where));
        a->setCheckable(true);
        a->setChecked(SameAsciiName(tv.name, CurrentTv()));
        a->setActionGroup(group);
        connect(a, &QAction::triggered, this,
                [this, name = tv.name] { RunGuarded([&] { ChooseTv(name); }); });
    }
}

// The tray tip names the TV keys go to where there are several to choose
// from; with one TV it is the program's name alone.
void TfrmMain::ShowTvName() {
    const std::string& tv = CurrentTv();
    const std::string state = m_controller.PowerState();
    const QString name =
        tv.empty() ? tr("Samsung TV") : QString::fromLocal8Bit(tv.data(), qsizetype(tv.size()));
    // The power state, once a newer TV said it, whatever the TVs.
    if (!state.empty()) {
        const QString said = state == "on"        ? tr("on")
                             : state == "standby" ? tr("standby")
                                                  : tr("off");
        ZIBTRAYICON1->SetHint(QString("Rimbota: %1, %2").arg(name, said));
        return;
    }
    ZIBTRAYICON1->SetHint(!m_controller.SeveralTvs() ? QString("Rimbota")
                          : tv.empty()               ? tr("Rimbota: Samsung TV")
                                                     : QString("Rimbota: %1").arg(name));
}

// Key preview and the TCP client's events.
void TfrmMain::BuildKeyboard() {
    m_dialogKeys = new DialogKeys(this);
    m_dialogKeys->KeyPreview = [this](QKeyEvent* e) {
        RunGuarded([&] {
            FormKeyDown(e->key());
            ExtraKey(*e);
        });
    };

    m_controller.OnTcpError = [this](TcpClient& sender, int error) {
        TcpClient1Error(sender, error);
    };
    // What the remote says goes into the log, and to the tray where the user
    // has something to do.
    connect(&m_controller, &RemoteController::line, this, &TfrmMain::AddLogLine);
    connect(&m_controller, &RemoteController::lineExplained, this, &TfrmMain::ExplainLastLine);
    connect(&m_controller, &RemoteController::lineDetailed, this, [this](const QString& detail) {
        if (QTableWidgetItem* item = ListView1->item(ListView1->rowCount() - 1, 1))
            item->setToolTip(detail);
    });
    connect(&m_controller, &RemoteController::notice, this, [this](const QString& message) {
        ZIBTRAYICON1->Notify(QStringLiteral("Rimbota"), message);
    });
    connect(&m_controller, &RemoteController::tvChanged, this, &TfrmMain::ShowTvName);
    connect(&m_controller, &RemoteController::tvKindTaken, this, &TfrmMain::tvKindTaken);
}

QPoint TfrmMain::Placement(const QRect& workArea, const QSize& outerSize) {
    const int right = workArea.x() + workArea.width();
    const int bottom = workArea.y() + workArea.height();
    return {right - outerSize.width() - 18, bottom - outerSize.height()};
}

void TfrmMain::FormCreate() {
    // The settings file, the TV chosen last time and this PC's identity.
    m_controller.Start();
    // With one TV the tray icon keeps the tip it was made with.
    if (m_controller.SeveralTvs())
        ShowTvName();
    // The place: bottom right of the work area.
    PlaceInCorner();
    // The first run: the TV's address is asked for, stored, and one key
    // is sent there.
    if (!m_controller.NeedsTvAddress())
        return;
    RunGuarded([this] {
        std::optional<TvAddressAnswer> answer;
        if (m_services.askTvAddress) {
            if (std::optional<QString> address = m_services.askTvAddress(this))
                answer = TvAddressAnswer{*address, {}};
        } else {
            answer = AskTvAddress(this, m_services.discoverProgram);
        }
        m_controller.TakeFirstAddress(answer ? std::optional(answer->address) : std::nullopt,
                                      answer ? answer->kind : QString());
    });
}

void TfrmMain::ImageButton23Click(TImageButton* sender) {
    const int tag = sender->Tag;
    if (tag == 0)
        m_controller.SendText(Edit1->text());
    else if (tag >= 1 && tag <= 24)
        m_controller.SendLoggedKey(KeyNames[std::size_t(tag)]);
}

void TfrmMain::FormKeyDown(int qtKey) {
    const std::string_view name = TvKeyFor(qtKey, KeyRole::Shortcut, Edit1->hasFocus());
    if (!name.empty())
        m_controller.SendLoggedKey(name);
}

// Keys the picture has none for. Volume, channels and digits only while the
// text box is not being typed in; the keyboard's media keys always.
void TfrmMain::ExtraKey(const QKeyEvent& event) {
    const std::string_view name = TvKeyFor(event.key(), KeyRole::Extra, Edit1->hasFocus());
    if (!name.empty())
        m_controller.SendLoggedKey(name);
}

void TfrmMain::wheelEvent(QWheelEvent* event) {
    // High-resolution wheels report parts of a notch (120): add them up.
    m_wheelTurn += event->angleDelta().y();
    event->accept();
    RunGuarded([&] {
        while (m_wheelTurn >= 120) {
            m_wheelTurn -= 120;
            m_controller.SendLoggedKey(kKeyVolumeUp);
        }
        while (m_wheelTurn <= -120) {
            m_wheelTurn += 120;
            m_controller.SendLoggedKey(kKeyVolumeDown);
        }
    });
}

void TfrmMain::AddLog(const QString& message, bool ok) {
    AddLogLine(ok ? 1 : 0, ok ? tr("Ok") : tr("Error"), message);
}

void TfrmMain::AddLogLine(int image, const QString& mode, const QString& message) {
    int row = ListView1->rowCount();
    if (row >= 2) {
        while (ListView1->rowCount() > 2)
            ListView1->removeRow(0);
        // The older line goes and the newer moves up, in the rows there are.
        for (int column = 0; column < 2; ++column)
            ListView1->setItem(0, column, ListView1->takeItem(1, column));
        row = 1;
    } else {
        ListView1->insertRow(row);
    }
    auto* modeItem = new QTableWidgetItem(ImageList1[std::size_t(image)], mode);
    auto* messageItem = new QTableWidgetItem(message);
    // The column may cut a long line: the whole of it on hovering.
    modeItem->setToolTip(message);
    messageItem->setToolTip(message);
    ListView1->setItem(row, 0, modeItem);
    ListView1->setItem(row, 1, messageItem);
    ListView1->scrollToItem(ListView1->item(row, 0));
    emit logged(mode, message);
}

void TfrmMain::TcpClient1Error(TcpClient& sender, int socketError) {
    AddLog("Connect", false);
    ExplainLastLine(FromBytes(sender.DescribeError(socketError)));
}

// The last line's tooltip: why a connection could not be made, and what to do.
void TfrmMain::ExplainLastLine(const QString& why) {
    const QString text = tr("%1: check the TV's address in Options").arg(why);
    for (int column = 0; column < 2; ++column)
        if (QTableWidgetItem* item = ListView1->item(ListView1->rowCount() - 1, column))
            item->setToolTip(text);
}

void TfrmMain::InvalidateTree(QWidget* control) {
    for (QObject* child : control->children())
        if (auto* w = qobject_cast<QWidget*>(child); w && !w->isWindow())
            InvalidateTree(w);
    control->update();
}

void TfrmMain::Slide(bool in) {
    const int h = height();
    // The window stays in place; its content moves and the part not yet
    // uncovered is cut away.
    auto place = [this, h](int offset) {
        offset = std::clamp(offset, 0, h - 1);
        m_content->move(0, offset);
        if (offset == 0)
            clearMask();
        else
            setMask(QRegion(0, offset, width(), h - offset));
    };
    if (m_services.slideMilliseconds <= 0) {
        setVisible(in);
        return;
    }
    if (in) {
        place(h);
        show();
    }
    QVariantAnimation animation;
    animation.setDuration(m_services.slideMilliseconds);
    animation.setStartValue(in ? h : 0);
    animation.setEndValue(in ? 0 : h);
    connect(&animation, &QVariantAnimation::valueChanged, this,
            [&](const QVariant& v) { place(v.toInt()); });
    QEventLoop loop;
    connect(&animation, &QVariantAnimation::finished, &loop, &QEventLoop::quit);
    animation.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents); // input waits for the slide
    if (!in)
        hide();
    place(0);
}

// Bottom right of the work area as it is now: a panel that appeared or
// grew since the last showing is not covered.
void TfrmMain::PlaceInCorner() {
    QRect area;
    if (m_services.workArea)
        area = m_services.workArea();
    else if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
        area = s->availableGeometry();
    move(Placement(area, frameGeometry().size()));
}

void TfrmMain::FormShow() {
    PlaceInCorner();
    Slide(true);
    InvalidateTree(this);
    emit formShown();
}

void TfrmMain::FormHide() {
    Slide(false);
    InvalidateTree(this);
    emit formHidden();
}

void TfrmMain::ShowRimbota1Click() {
    if (!m_shown) {
        m_shown = true;
        FormShow();
        ZibPanel1->setFocus();
    } else if (!isVisible()) {
        // Minimised to the tray: the window still counts as shown, so no
        // show handler runs; bringing it to the front puts it back on screen.
        showNormal();
    }
    raise(); // to the front
}

void TfrmMain::HideRimbota1Click() {
    if (!m_shown || !HideRimbota1->isEnabled())
        return;
    m_shown = false;
    FormHide();
}

void TfrmMain::Secenekler1Click() {
    if (!m_frmOptions)
        return;
    TfrmOptions& dialog = *m_frmOptions;
    using Kind = RemoteController::TvKind;
    const TfrmOptions::Values current = dialog.Current();
    const RemoteController::OptionsValues values =
        m_controller.OptionsFor({current.tvHost, current.tvPort, current.tvModel, Kind::Automatic,
                                 current.pcName, current.pcAddress, current.pcId});
    // The PC fields, from fresh look-ups, come first.
    TfrmOptions::Values refreshed = current;
    refreshed.pcName = values.pcName;
    refreshed.pcAddress = values.pcAddress;
    refreshed.pcId = values.pcId;
    dialog.Load(refreshed);
    if (dialog.isVisible())
        throw std::logic_error("Cannot make a visible window modal");
    // The TV fields show what the settings file holds for the remote's TV.
    dialog.Load({values.tvHost, values.tvPort, values.tvModel, values.pcName, values.pcAddress,
                 values.pcId,
                 values.tvKind == Kind::Until2015   ? TfrmOptions::TvKind::Until2015
                 : values.tvKind == Kind::Since2016 ? TfrmOptions::TvKind::Since2016
                                                    : TfrmOptions::TvKind::Automatic});
    // Which TV it edits: the one keys go to.
    dialog.ShowTv(QString::fromLocal8Bit(CurrentTv().data(), qsizetype(CurrentTv().size())));
    // Shown modal; anything but Ok stops here. Modal to the remote, not to
    // the whole program: the tray icon's menu stays usable meanwhile.
    dialog.PlaceOnce(frameGeometry());
    dialog.setWindowModality(Qt::WindowModal);
    dialog.winId();
    if (QWindow* handle = dialog.windowHandle())
        handle->setTransientParent(windowHandle());
    if (dialog.exec() != QDialog::Accepted || m_closing || !m_frmOptions)
        return;
    const TfrmOptions::Values c = dialog.Current();
    m_controller.TakeOptions({c.tvHost, c.tvPort, c.tvModel,
                              c.tvKind == TfrmOptions::TvKind::Until2015   ? Kind::Until2015
                              : c.tvKind == TfrmOptions::TvKind::Since2016 ? Kind::Since2016
                                                                           : Kind::Automatic,
                              c.pcName, c.pcAddress, c.pcId});
}

void TfrmMain::CloseRimbota1Click() {
    close();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    m_closing = true;
    if (m_frmOptions && m_frmOptions->isVisible())
        m_frmOptions->reject(); // the modal wait ends with Cancel
    event->accept();
    if (m_services.quit)
        m_services.quit();
    else
        QCoreApplication::quit();
}

} // namespace rimbota
