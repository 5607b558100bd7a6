#include "app/main_window.h"

#include "app/answer_watcher.h"
#include "app/classic_font.h"
#include "app/error_box.h"
#include "app/options_dialog.h"
#include "app/remote_pictures.h"
#include "app/tv_finder.h"
#include "app/tv_waker.h"
#include "base/numbers.h"
#include "base/text.h"
#include "controls/dialog_keys.h"
#include "controls/image_button.h"
#include "controls/shadow_panel.h"
#include "controls/tray_icon.h"
#include "identity/host_system.h"
#include "remote/key_names.h"
#include "remote/tv_address.h"
#include "remote/tv_credentials.h"
#include "remote/tv_probe.h"
#include "remote/wake_on_lan.h"
#include "remote/ws_messages.h"
#include "settings/file_system.h"
#include "settings/settings_location.h"
#include "settings/settings_schema.h"

#include <QActionGroup>
#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QComboBox>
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
    if (m_kindProbe.joinable())
        m_kindProbe.join(); // its answer, queued to this window, goes with it
    SetReasonLog(nullptr);
}

void TfrmMain::SetOptionsDialog(TfrmOptions* dialog) {
    m_frmOptions = dialog;
    if (dialog)
        connect(dialog, &TfrmOptions::forgetTvRequested, this,
                [this] { RunGuarded([this] { ForgetTv(); }); });
}

// "Forget this TV": the token and pinned certificate of the remote's TV go,
// and its channel with them.
void TfrmMain::ForgetTv() {
    const std::string section = Section();
    const std::optional<TvProtocol> protocol =
        ParseTvProtocol(TvProtocolText(*m_settings, section));
    const std::string tv =
        TvHost(*m_settings, section) + ":" +
        TvPortFor(*m_settings, section,
                  protocol && *protocol != TvProtocol::Legacy ? *protocol : TvProtocol::Wss);
    if (m_ws)
        m_ws->CloseChannel();
    CredentialStore store(m_settings->Path());
    const bool forgot = store.Forget(tv);
    if (m_frmOptions)
        m_frmOptions->ShowStatus(
            forgot ? tr("Forgot %1: pair it again at the next key").arg(FromBytes(tv))
                   : tr("Nothing was kept for %1").arg(FromBytes(tv)));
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
            RunGuarded([&] { ImageButton23Click(sender); });
        };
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
    connect(PopupMenu1, &QMenu::aboutToShow, this,
            [this] { RunGuarded([this] { BuildTvMenu(); }); });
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
    std::vector<std::string> names = NamedTvNames();
    names.insert(names.begin(), std::string());
    m_tvMenuAction->setVisible(names.size() > 1);
    auto* group = new QActionGroup(m_tvMenu);
    for (const std::string& name : names) {
        // Where it is and what kind it is: two TVs on one address differ by port.
        const std::string section = TvSectionOf(name);
        const TvProtocol kind =
            ParseTvProtocol(TvProtocolText(*m_settings, section)).value_or(TvProtocol::Legacy);
        const QString where =
            tr("%1:%2, %3")
                .arg(FromBytes(TvHost(*m_settings, section)),
                     FromBytes(TvPortFor(*m_settings, section, kind)),
                     kind == TvProtocol::Legacy ? tr("2010\u20132015") : tr("2016 and later"));
        QAction* a = m_tvMenu->addAction(name.empty() ? tr("Samsung TV (%1)").arg(where)
                                                      : tr("%1 (%2)").arg(FromBytes(name), where));
        a->setCheckable(true);
        a->setChecked(SameAsciiName(name, m_tvName));
        a->setActionGroup(group);
        connect(a, &QAction::triggered, this,
                [this, name] { RunGuarded([&] { ChooseTv(name); }); });
    }
}

void TfrmMain::ChooseTv(const std::string& name) {
    if (name == m_tvName)
        return;
    m_tvName = name;
    m_sender->Section = Section();
    m_answer.reset();
    m_lastNotice.clear();
    if (m_ws)
        m_ws->CloseChannel();
    ShowTvName();
    AddLogLine(2, tr("TV"),
               name.empty() ? tr("Sending to the Samsung TV")
                            : tr("Sending to %1").arg(FromBytes(name)));
    WriteCurrentTvName(*m_settings, name);
}

std::vector<std::string> TfrmMain::NamedTvNames() const {
    std::vector<std::string> names;
    const std::string prefix = std::string(kTvSection) + " ";
    for (const std::string& section : m_settings->SectionNames())
        if (section.size() > prefix.size() &&
            SameAsciiName(section.substr(0, prefix.size()), prefix))
            names.push_back(section.substr(prefix.size()));
    return names;
}

std::string TfrmMain::Section() const {
    return TvSectionOf(m_tvName);
}

// The tray tip names the TV when it is a named one.
// The tray tip names the TV keys go to where there are several to choose
// from; with one TV it is the program's name alone.
void TfrmMain::ShowTvName() {
    const bool several = !m_tvName.empty() || !NamedTvNames().empty();
    ZIBTRAYICON1->SetHint(!several           ? QString("Rimbota")
                          : m_tvName.empty() ? tr("Rimbota: Samsung TV")
                                             : QString("Rimbota: %1").arg(FromBytes(m_tvName)));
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
    // The TV chosen last time, while it is still in the file.
    if (const std::string chosen = CurrentTvName(*m_settings); !chosen.empty())
        if (TvHostInFile(*m_settings, NamedTvSection(chosen))) {
            m_tvName = chosen;
            m_sender->Section = Section();
        }
    // With one TV the tray icon keeps the tip it was made with.
    if (!m_tvName.empty() || !NamedTvNames().empty())
        ShowTvName();
    m_sender->OnRefused = [this](const std::string&) {
        AddLog(tr("Too long for one message: nothing sent"), false);
    };
    // A settings file that is there but cannot be read: commands go to the
    // default TV until it can be; say so once.
    if (const std::optional<std::string> why = m_settings->ReadProblem())
        AddLog(tr("Settings unreadable: %1").arg(FromBytes(*why)), false);
    // The place: bottom right of the work area.
    PlaceInCorner();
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
        if (m_foundProtocol && *m_foundProtocol != TvProtocol::Legacy)
            WriteTvProtocol(*m_settings, *m_foundProtocol);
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
    // The TVs found, in order; the first fills the box, the others wait in a
    // list under it.
    std::vector<std::pair<QString, QString>> found; // address, protocol
    auto* others = new QComboBox(&box);
    others->setObjectName("FoundTvs");
    others->setAccessibleName(tr("TVs found"));
    others->hide();
    if (auto* layout = qobject_cast<QBoxLayout*>(box.layout()); layout && edit)
        layout->insertWidget(layout->indexOf(edit) + 1, others);
    connect(others, &QComboBox::activated, &box, [&](int index) {
        if (edit && index >= 0 && std::size_t(index) < found.size()) {
            box.setTextValue(found[std::size_t(index)].first);
            edit->selectAll();
        }
    });
    connect(&finder, &TvFinder::found, &box,
            [&](const QString& address, const QString& name, const QString& protocol) {
                for (const auto& f : found)
                    if (f.first == address)
                        return;
                found.emplace_back(address, protocol);
                others->addItem(name.isEmpty() ? address : QString("%1  %2").arg(address, name));
                if (found.size() == 2)
                    others->show();
                if (found.size() > 1 || !edit || edit->isModified())
                    return; // what the user typed is never replaced
                box.setTextValue(address);
                edit->selectAll();
            });
    finder.Start();
    const bool accepted = box.exec() == QDialog::Accepted;
    finder.Stop();
    if (!accepted)
        return std::nullopt;
    // The kind of the TV chosen goes with its address.
    for (const auto& [address, protocol] : found)
        if (address == box.textValue().trimmed())
            m_foundProtocol = ParseTvProtocol(ToBytes(protocol));
    return box.textValue();
}

void TfrmMain::ImageButton23Click(TImageButton* sender) {
    const int tag = sender->Tag;
    if (tag == 0) {
        if (const std::optional<bool> ok = SendCommand(ToBytes(Edit1->text()), true, "TEXT"))
            AddLog("TEXT", *ok);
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
    const QString label = QString::fromLatin1(name.data(), qsizetype(name.size()));
    const std::optional<bool> ok = SendCommand(name, false, label);
    if (!ok)
        return; // logged as the channel reports it
    AddLog(label, *ok);
    if (!*ok && name == KeyNames[1]) // the power key, and no TV answered
        WakeIfKnown();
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

std::optional<bool> TfrmMain::SendCommand(std::string_view value, bool text, const QString& label) {
    m_answer.reset();
    TvEntry tv = ReadTvEntry(*m_settings, Section());
    if (!tv.protocol) {
        AddLogLine(5, tr("Settings"),
                   tr("'%1' is not a TV kind (legacy, ws or wss)").arg(FromBytes(tv.protocolText)));
        return false;
    }
    if (*tv.protocol != TvProtocol::Legacy) {
        if (!SendOverWs(std::move(tv), value, text, label))
            return false;
        return std::nullopt;
    }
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

bool TfrmMain::SendOverWs(TvEntry entry, std::string_view value, bool text, const QString& label) {
    WsRemote::Tv tv;
    tv.target.host = std::move(entry.host);
    const std::optional<long> port = ParseDecimal(entry.port, 1, 65535);
    if (!port || tv.target.host.empty()) {
        AddLog("Connect", false);
        return false;
    }
    tv.target.port = static_cast<std::uint16_t>(*port);
    tv.target.tls = entry.protocol == TvProtocol::Wss;
    tv.target.displayName = m_identity.DisplayName;
    tv.settingsPath = m_settings->Path();
    if (!m_ws) {
        m_ws = std::make_unique<WsRemote>(m_services.wsConnection);
        connect(m_ws.get(), &WsRemote::happened, this,
                [this](WsRemote::Event e, const QString& l, const QString& d) {
                    RunGuarded([&] { WsHappened(e, l, d); });
                });
    }
    m_ws->Send(tv, label, text ? WsTextMessage(value) : WsKeyMessage(value));
    return true;
}

// What the channel of a newer TV reports: the lines of the port-55000 TVs.
void TfrmMain::WsHappened(WsRemote::Event event, const QString& label, const QString& detail) {
    switch (event) {
    case WsRemote::Event::Sent:
        if (!label.isEmpty())
            AddLog(label, true);
        break;
    case WsRemote::Event::NotConnected:
        // The power key to a newer TV that is off and can be woken: the
        // wake is the answer, with no error lines before it.
        if (label == QLatin1String(KeyNames[1].data()) && WakeIfKnown())
            break;
        AddLog("Connect", false);
        ExplainLastLine(detail);
        if (!label.isEmpty())
            AddLog(label, false);
        break;
    case WsRemote::Event::Failed:
        if (!label.isEmpty()) {
            AddLog(label, false);
            ListView1->item(ListView1->rowCount() - 1, 1)->setToolTip(detail);
        } else if (!detail.isEmpty()) {
            AddLogLine(5, tr("TV"), detail);
        }
        break;
    case WsRemote::Event::Waiting:
        TvSaid(TvDecision::Waiting);
        break;
    case WsRemote::Event::Allowed:
        TvSaid(TvDecision::Allowed);
        break;
    case WsRemote::Event::Denied:
        TvSaid(TvDecision::Denied);
        break;
    case WsRemote::Event::TimedOut:
        TvSaid(TvDecision::TimedOut);
        break;
    case WsRemote::Event::CertificateChanged:
        TellUser(tr("The TV's certificate changed: if the TV was reset, use Forget this TV "
                    "in Options"));
        break;
    case WsRemote::Event::NotKept:
        AddLogLine(5, tr("TV"), detail);
        break;
    }
}

bool TfrmMain::Waking() const {
    return m_waker && m_waker->Waking();
}

bool TfrmMain::WakeIfKnown() {
    const std::string section = Section();
    const std::optional<MacAddress> mac = ParseMacAddress(TvMac(*m_settings, section));
    if (!mac || Waking())
        return false;
    const std::optional<TvProtocol> protocol =
        ParseTvProtocol(TvProtocolText(*m_settings, section));
    const std::string host = TvHost(*m_settings, section);
    const std::optional<long> port = ParseDecimal(
        TvPortFor(*m_settings, section, protocol.value_or(TvProtocol::Legacy)), 1, 65535);
    SocketApi& sockets = m_services.sockets ? *m_services.sockets : *m_ownSockets;
    const std::optional<std::uint32_t> address = ResolveTvAddress(sockets, host);
    if (!address || !port)
        return false;
    if (!m_waker) {
        WakeNetwork* network = m_services.wakeNetwork;
        if (!network) {
            m_ownWake = CreateSystemWakeNetwork();
            network = m_ownWake.get();
        }
        m_waker = std::make_unique<TvWaker>(sockets, *network);
        connect(m_waker.get(), &TvWaker::finished, this, [this](bool up) {
            if (up)
                AddLogLine(1, tr("TV"), tr("The TV is on"));
            else
                TellUser(tr("The TV did not wake"));
        });
    }
    std::string why;
    if (!m_waker->Start(*mac, {*address, static_cast<std::uint16_t>(*port)}, why)) {
        TellUser(tr("The TV could not be woken: %1").arg(FromBytes(why)));
        return false;
    }
    AddLogLine(2, tr("TV"),
               tr("Waking the TV… (up to %1 s)")
                   .arg(std::chrono::duration_cast<std::chrono::seconds>(TvWaker::kWait).count()));
    return true;
}

// What the TV said after a command, where the user has something to do.
void TfrmMain::TvSaid(TvDecision decision) {
    switch (decision) {
    case TvDecision::Waiting:
        m_tvAsked = true;
        AddLogLine(3, tr("TV"), tr("Allow this PC on the TV"));
        break;
    case TvDecision::Allowed:
        m_lastNotice.clear(); // the next trouble is news again
        // The padlock line is not left as the last word.
        if (std::exchange(m_tvAsked, false))
            AddLogLine(1, tr("TV"), tr("The TV allows this PC"));
        break;
    case TvDecision::Denied:
        TellUser(tr("The TV refuses this PC: allow it in the TV's settings"));
        break;
    case TvDecision::TimedOut:
        TellUser(tr("The TV's question was not answered"));
        break;
    case TvDecision::None:
    case TvDecision::Unknown:
        break;
    }
    if (decision != TvDecision::Waiting && decision != TvDecision::None)
        m_tvAsked = false;
}

void TfrmMain::AddLog(const QString& message, bool ok) {
    AddLogLine(ok ? 1 : 0, ok ? tr("Ok") : tr("Error"), message);
}

// What the user has to act on: the log's line, and once (until the TV
// allows this PC, or another TV is chosen) a notification from the tray icon
// as well, since the two-line log cuts long lines and shows its tooltips only
// on hovering.
void TfrmMain::TellUser(const QString& message) {
    AddLogLine(5, tr("TV"), message);
    if (message == m_lastNotice)
        return;
    m_lastNotice = message;
    ZIBTRAYICON1->Notify(QStringLiteral("Rimbota"), message);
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
    // The TV fields show what the settings file holds for the remote's TV.
    const std::string section = Section();
    const std::string kind = m_settings->ReadSetting(section, kTvProtocolKey, "");
    const std::optional<TvProtocol> stored = ParseTvProtocol(kind);
    values.tvHost = FromBytes(TvHost(*m_settings, section));
    values.tvPort = FromBytes(TvPortFor(*m_settings, section, stored.value_or(TvProtocol::Legacy)));
    values.tvModel = FromBytes(TvModel(*m_settings, section));
    values.tvKind = !stored                         ? TfrmOptions::TvKind::Automatic
                    : *stored == TvProtocol::Legacy ? TfrmOptions::TvKind::Until2015
                                                    : TfrmOptions::TvKind::Since2016;
    dialog.Load(values);
    // Which TV it edits: the one keys go to.
    dialog.ShowTv(FromBytes(m_tvName));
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
    WriteTvHost(*m_settings, ToBytes(confirmed.tvHost), section);
    WriteTvPort(*m_settings, ToBytes(confirmed.tvPort), section);
    WriteTvModel(*m_settings, ToBytes(confirmed.tvModel), section);
    WritePcAddress(*m_settings, ToBytes(confirmed.pcAddress));
    WritePcId(*m_settings, ToBytes(confirmed.pcId));
    WritePcName(*m_settings, ToBytes(confirmed.pcName));
    // Taken into the identity: the PC address and id every later command
    // carries.
    m_identity.PcAddress = ToBytes(confirmed.pcAddress);
    m_identity.PcId = ToBytes(confirmed.pcId);
    // The TV's kind, asked of the TV itself (off this thread) unless the
    // user said 2010-2015. A TV the user called newer and that is on TLS,
    // or any TV whose certificate is pinned, stays on TLS whatever it
    // answers: its keys never go in the clear.
    const TvProtocol before = stored.value_or(TvProtocol::Legacy);
    const std::string port = ToBytes(confirmed.tvPort);
    if (confirmed.tvKind == TfrmOptions::TvKind::Until2015) {
        TakeTvKind(section, kind, before, TvProtocol::Legacy, port);
        return;
    }
    const std::string host = ToBytes(confirmed.tvHost);
    const bool automatic = confirmed.tvKind == TfrmOptions::TvKind::Automatic;
    const bool keepTls = CredentialStore(m_settings->Path()).HasCertificateFor(host) ||
                         (!automatic && before == TvProtocol::Wss);
    const TvProtocol silent = automatic                  ? TvProtocol::Legacy
                              : before == TvProtocol::Ws ? TvProtocol::Ws
                                                         : TvProtocol::Wss;
    if (m_kindProbe.joinable())
        m_kindProbe.join(); // bounded by the probe's time-out
    SocketApi& sockets = m_services.sockets ? *m_services.sockets : *m_ownSockets;
    m_askingKind = true;
    m_kindProbe = std::thread([this, &sockets, section, kind, before, host, port, keepTls, silent,
                               automatic, infoPort = m_services.tvInfoPort,
                               wait = std::chrono::milliseconds(m_services.tvInfoMilliseconds)] {
        const std::optional<TvDeviceInfo> info = ProbeTvInfo(sockets, host, infoPort, wait);
        const TvProtocol found = keepTls ? TvProtocol::Wss : info ? ProtocolFor(info) : silent;
        const bool answered = info.has_value();
        QMetaObject::invokeMethod(
            this,
            [this, section, kind, before, port, found, answered, automatic] {
                m_askingKind = false;
                RunGuarded([&] {
                    if (automatic)
                        AddLogLine(4, tr("TV"),
                                   answered
                                       ? tr("A TV of 2016 or later answered (%1)")
                                             .arg(QString::fromLatin1(TvProtocolName(found).data()))
                                   : found == TvProtocol::Wss
                                       ? tr("The TV did not answer: it stays a TV of 2016 or later")
                                       : tr("No newer TV answered: a 2010\u20132015 TV"));
                    TakeTvKind(section, kind, before, found, port);
                });
            },
            Qt::QueuedConnection);
    });
}

// The TV's kind into the settings, where it changes what the file says (a
// file without one reads as a 2010-2015 TV); a port left at the old kind's
// own follows the new kind.
void TfrmMain::TakeTvKind(const std::string& section, const std::string& storedText,
                          TvProtocol before, TvProtocol now, const std::string& port) {
    if (now != before && port == DefaultTvPort(before))
        WriteTvPort(*m_settings, DefaultTvPort(now), section);
    const std::optional<TvProtocol> stored = ParseTvProtocol(storedText);
    if (!(stored ? *stored == now : storedText.empty() && now == TvProtocol::Legacy))
        WriteTvProtocol(*m_settings, now, section);
    if (m_ws && now != before)
        m_ws->CloseChannel();
    emit tvKindTaken();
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
