#include "app/main_window.h"

#include "app/answer_watcher.h"
#include "app/classic_font.h"
#include "app/error_box.h"
#include "app/options_dialog.h"
#include "app/remote_pictures.h"
#include "app/tv_finder.h"
#include "controls/dialog_keys.h"
#include "controls/image_button.h"
#include "controls/shadow_panel.h"
#include "controls/tray_icon.h"
#include "identity/host_system.h"
#include "remote/key_names.h"
#include "settings/file_system.h"
#include "settings/settings_location.h"
#include "settings/settings_schema.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QHeaderView>
#include <QInputDialog>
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

std::string ToBytes(const QString& text) {
    return text.toLocal8Bit().toStdString();
}
QString FromBytes(const std::string& bytes) {
    return QString::fromLocal8Bit(bytes.data(), qsizetype(bytes.size()));
}

} // namespace

TfrmMain::TfrmMain(RemoteServices services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_services(std::move(services)),
      m_ownHostSystem(m_services.hostSystem ? nullptr : CreateSystemHostSystem()),
      m_hostSystem(m_services.hostSystem ? *m_services.hostSystem : *m_ownHostSystem),
      m_ownSockets(m_services.sockets ? nullptr : CreateSystemSocketApi()),
      m_tcpClient1(m_services.sockets ? *m_services.sockets : *m_ownSockets) {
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
        button->SetPicture(EdgesAgainst(KeyPicture(key.picture), panel));
        // The hover pictures wait for the first hover: the first frame needs none.
        const QString name = key.picture;
        const bool dense = devicePixelRatioF() > 1.0; // sharper pictures for dense screens only
        button->SetPictureOverLater(
            [name, panel] { return EdgesAgainst(KeyPicture(name, true), panel); },
            dense ? TImageButton::PictureSource(
                        [name, panel] { return EdgesAgainst(KeyPicture2x(name, true), panel); })
                  : TImageButton::PictureSource());
        if (dense)
            button->SetPicture2x(EdgesAgainst(KeyPicture2x(key.picture), panel));
        button->OnClick = [this](TImageButton* sender) {
            RunGuarded([&] { ImageButton23Click(sender); });
        };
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

    m_tcpClient1.OnError = [this](TcpClient& sender, int error) { TcpClient1Error(sender, error); };
    m_tcpClient1.OnConnect = [this](TcpClient& sender) { TcpClient1Connect(sender); };
}

QPoint TfrmMain::Placement(const QRect& workArea, const QSize& outerSize) {
    const int right = workArea.x() + workArea.width();
    const int bottom = workArea.y() + workArea.height();
    return {right - outerSize.width() - 18, bottom - outerSize.height()};
}

void TfrmMain::FormCreate() {
    // The settings file, and the sender that reads the TV from it.
    std::shared_ptr<FileSystem> files = CreateSystemFileSystem();
    SettingsLocation where{m_services.settingsPath, false};
    if (where.path.empty())
        where = LocateSettings(*files);
    m_settings.emplace(where.path, std::move(files));
    m_settings->MakeFolderOnWrite(where.inConfigFolder);
    m_sender.emplace(*m_settings, m_identity, m_tcpClient1);
    m_sender->KeepAnswers = true;
    m_sender->OnRefused = [this](const std::string&) {
        AddLog(tr("Too long for one message: nothing sent"), false);
    };
    // A settings file that is there but cannot be read: commands go to the
    // default TV until it can be; say so once.
    if (const std::optional<std::string> why = m_settings->ReadProblem())
        AddLog(tr("Settings unreadable: %1").arg(FromBytes(*why)), false);
    // The place: bottom right of the work area, once.
    QRect area;
    if (m_services.workArea)
        area = m_services.workArea();
    else if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
        area = s->availableGeometry();
    move(Placement(area, frameGeometry().size()));
    // This PC's identity.
    ApplyStartupIdentity(m_identity, m_hostSystem);
    // The first run: the TV's address is asked for, stored, and one key
    // is sent there.
    if (TvHostGiven(*m_settings))
        return;
    RunGuarded([this] {
        const std::optional<QString> answer =
            m_services.askTvAddress ? m_services.askTvAddress(this) : AskTvAddress();
        WriteTvHost(*m_settings, answer ? ToBytes(*answer) : std::string(kDefaultTvHost));
        SendCommand(kKeyVolumeUp);
    });
}

// The first-run question. The box is there at once with the usual address;
// meanwhile the TVs on the network are searched for, and the first one found
// takes the box's place while the user has not typed.
std::optional<QString> TfrmMain::AskTvAddress() {
    QInputDialog box(this);
    box.setWindowTitle(tr("Samsung D5500"));
    box.setLabelText(tr("Input Samsung Tv IP"));
    box.setInputMode(QInputDialog::TextInput);
    box.setTextValue(QString(kDefaultTvHost.data()));
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    QLineEdit* edit = box.findChild<QLineEdit*>();
    if (edit) {
        // Wide enough that the window manager shows the title whole, with
        // room for its buttons (the box's layout sizes the box by its field).
        edit->setMinimumWidth(
            std::max(280, box.fontMetrics().horizontalAdvance(box.windowTitle()) + 160));
        edit->setMaxLength(255);
        edit->selectAll();
    }
    TvFinder finder(m_services.discoverProgram.isEmpty()
                        ? QCoreApplication::applicationDirPath() + "/rimbota-discover"
                        : m_services.discoverProgram);
    connect(&finder, &TvFinder::found, &box, [&](const QString& address) {
        if (!edit || edit->isModified())
            return; // what the user typed is never replaced
        box.setTextValue(address);
        edit->selectAll();
        finder.Stop(); // one is enough
    });
    finder.Start();
    const bool accepted = box.exec() == QDialog::Accepted;
    finder.Stop();
    if (!accepted)
        return std::nullopt;
    return box.textValue();
}

void TfrmMain::ImageButton23Click(TImageButton* sender) {
    const int tag = sender->Tag;
    if (tag == 0) {
        const bool ok = SendCommand(ToBytes(Edit1->text()), true);
        AddLog("TEXT", ok);
    } else if (tag >= 1 && tag <= 24) {
        SendLoggedKey(KeyNames[std::size_t(tag)]);
    }
}

namespace {

// Where a key of the PC's keyboard is handled: the window's own shortcuts
// (Return, Escape, Clear and the arrows) in its key preview, the keys the
// picture has none for after them.
enum class KeyRole { Shortcut, Extra };

struct KeyboardCommand {
    int qtKey;
    std::string_view tvKey;
    KeyRole role;
    bool whileTyping; // also while the text box is being typed in
};

// Every key of the PC's keyboard that sends a TV key.
constexpr KeyboardCommand kKeyboardCommands[] = {
    {Qt::Key_Clear, kKeyPrevChannel, KeyRole::Shortcut, true},
    {Qt::Key_Return, kKeyEnter, KeyRole::Shortcut, true},
    {Qt::Key_Enter, kKeyEnter, KeyRole::Shortcut, true},
    {Qt::Key_Escape, kKeyExit, KeyRole::Shortcut, true},
    {Qt::Key_Left, kKeyLeft, KeyRole::Shortcut, true},
    {Qt::Key_Up, kKeyUp, KeyRole::Shortcut, true},
    {Qt::Key_Right, kKeyRight, KeyRole::Shortcut, true},
    {Qt::Key_Down, kKeyDown, KeyRole::Shortcut, true},
    {Qt::Key_VolumeUp, kKeyVolumeUp, KeyRole::Extra, true},
    {Qt::Key_VolumeDown, kKeyVolumeDown, KeyRole::Extra, true},
    {Qt::Key_VolumeMute, kKeyMute, KeyRole::Extra, true},
    {Qt::Key_MediaPlay, kKeyPlay, KeyRole::Extra, true},
    {Qt::Key_MediaTogglePlayPause, kKeyPlay, KeyRole::Extra, true},
    {Qt::Key_MediaPause, kKeyPause, KeyRole::Extra, true},
    {Qt::Key_MediaStop, kKeyStop, KeyRole::Extra, true},
    {Qt::Key_MediaNext, kKeyFastForward, KeyRole::Extra, true},
    {Qt::Key_MediaPrevious, kKeyRewind, KeyRole::Extra, true},
    {Qt::Key_Plus, kKeyVolumeUp, KeyRole::Extra, false},
    {Qt::Key_Minus, kKeyVolumeDown, KeyRole::Extra, false},
    {Qt::Key_PageUp, kKeyChannelUp, KeyRole::Extra, false},
    {Qt::Key_PageDown, kKeyChannelDown, KeyRole::Extra, false},
    {Qt::Key_0, kDigitKeys[0], KeyRole::Extra, false},
    {Qt::Key_1, kDigitKeys[1], KeyRole::Extra, false},
    {Qt::Key_2, kDigitKeys[2], KeyRole::Extra, false},
    {Qt::Key_3, kDigitKeys[3], KeyRole::Extra, false},
    {Qt::Key_4, kDigitKeys[4], KeyRole::Extra, false},
    {Qt::Key_5, kDigitKeys[5], KeyRole::Extra, false},
    {Qt::Key_6, kDigitKeys[6], KeyRole::Extra, false},
    {Qt::Key_7, kDigitKeys[7], KeyRole::Extra, false},
    {Qt::Key_8, kDigitKeys[8], KeyRole::Extra, false},
    {Qt::Key_9, kDigitKeys[9], KeyRole::Extra, false},
};

// The TV key qtKey sends in role; empty for none.
std::string_view TvKeyFor(int qtKey, KeyRole role, bool typing) {
    for (const KeyboardCommand& c : kKeyboardCommands)
        if (c.qtKey == qtKey && c.role == role && (c.whileTyping || !typing))
            return c.tvKey;
    return {};
}

} // namespace

void TfrmMain::FormKeyDown(int qtKey) {
    const std::string_view name = TvKeyFor(qtKey, KeyRole::Shortcut, Edit1->hasFocus());
    if (!name.empty())
        SendLoggedKey(name);
}

void TfrmMain::SendLoggedKey(std::string_view name) {
    const bool ok = SendCommand(name);
    AddLog(QString::fromLatin1(name.data(), qsizetype(name.size())), ok);
}

// Keys the picture has none for. Volume, channels and digits only while the
// text box is not being typed in; the keyboard's media keys always.
void TfrmMain::ExtraKey(const QKeyEvent& event) {
    const std::string_view name = TvKeyFor(event.key(), KeyRole::Extra, Edit1->hasFocus());
    if (!name.empty())
        SendLoggedKey(name);
}

void TfrmMain::wheelEvent(QWheelEvent* event) {
    // High-resolution wheels report parts of a notch (120): add them up.
    m_wheelTurn += event->angleDelta().y();
    event->accept();
    RunGuarded([&] {
        while (m_wheelTurn >= 120) {
            m_wheelTurn -= 120;
            SendLoggedKey(kKeyVolumeUp);
        }
        while (m_wheelTurn <= -120) {
            m_wheelTurn += 120;
            SendLoggedKey(kKeyVolumeDown);
        }
    });
}

bool TfrmMain::SendCommand(std::string_view value, bool text) {
    m_answer.reset();
    const bool ok = text ? m_sender->SendText(value) : m_sender->SendKey(value);
    if (std::unique_ptr<AnswerReader> reader = m_sender->TakeAnswer()) {
        m_answer =
            std::make_unique<AnswerWatcher>(std::move(reader), m_services.answerMilliseconds);
        connect(m_answer.get(), &AnswerWatcher::said, this, &TfrmMain::TvSaid);
    }
    return ok;
}

bool TfrmMain::AwaitingAnswer() const {
    return m_answer && m_answer->Waiting();
}

// What the TV said after a command, where the user has something to do.
void TfrmMain::TvSaid(TvDecision decision) {
    switch (decision) {
    case TvDecision::Waiting:
        AddLogLine(3, tr("TV"), tr("Allow this PC on the TV"));
        break;
    case TvDecision::Denied:
        AddLogLine(5, tr("TV"), tr("The TV refuses this PC: allow it in the TV's settings"));
        break;
    case TvDecision::TimedOut:
        AddLogLine(5, tr("TV"), tr("The TV's question was not answered"));
        break;
    case TvDecision::None:
    case TvDecision::Allowed:
    case TvDecision::Unknown:
        break;
    }
}

void TfrmMain::AddLog(const QString& message, bool ok) {
    AddLogLine(ok ? 1 : 0, ok ? tr("Ok") : tr("Error"), message);
}

void TfrmMain::AddLogLine(int image, const QString& mode, const QString& message) {
    while (ListView1->rowCount() >= 2)
        ListView1->removeRow(0);
    const int row = ListView1->rowCount();
    ListView1->insertRow(row);
    ListView1->setItem(row, 0, new QTableWidgetItem(ImageList1[std::size_t(image)], mode));
    ListView1->setItem(row, 1, new QTableWidgetItem(message));
    ListView1->scrollToItem(ListView1->item(row, 0));
}

void TfrmMain::TcpClient1Error(TcpClient&, int) {
    AddLog("Connect", false);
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

void TfrmMain::FormShow() {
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
    TfrmOptions::Values values = dialog.Current();
    // The PC fields, from fresh look-ups.
    std::string hostName;
    std::string address;
    if (GetLocalHostInfo(m_hostSystem, hostName, address)) {
        values.pcName = FromBytes(hostName);
        values.pcAddress = FromBytes(address);
        values.pcId = FromBytes(GetMacAddress(m_hostSystem));
        dialog.Load(values);
    }
    if (dialog.isVisible())
        throw std::logic_error("Cannot make a visible window modal");
    // The TV fields show what the settings file holds.
    values.tvHost = FromBytes(TvHost(*m_settings));
    values.tvPort = FromBytes(TvPort(*m_settings));
    values.tvModel = FromBytes(TvModel(*m_settings));
    dialog.Load(values);
    // Shown modal; anything but Ok stops here. Modal to the remote, not to
    // the whole program: the tray icon's menu stays usable meanwhile.
    dialog.PlaceOnce(frameGeometry());
    dialog.setWindowModality(Qt::WindowModal);
    dialog.winId();
    if (QWindow* handle = dialog.windowHandle())
        handle->setTransientParent(windowHandle());
    if (dialog.exec() != QDialog::Accepted || m_closing || !m_frmOptions)
        return;
    // Stored: six values in order; a failed write stops the rest.
    const TfrmOptions::Values confirmed = dialog.Current();
    WriteTvHost(*m_settings, ToBytes(confirmed.tvHost));
    WriteTvPort(*m_settings, ToBytes(confirmed.tvPort));
    WriteTvModel(*m_settings, ToBytes(confirmed.tvModel));
    WritePcAddress(*m_settings, ToBytes(confirmed.pcAddress));
    WritePcId(*m_settings, ToBytes(confirmed.pcId));
    WritePcName(*m_settings, ToBytes(confirmed.pcName));
    // Taken into the identity: the PC address and id every later command
    // carries.
    m_identity.PcAddress = ToBytes(confirmed.pcAddress);
    m_identity.PcId = ToBytes(confirmed.pcId);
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
