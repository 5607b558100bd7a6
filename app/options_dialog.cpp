#include "app/options_dialog.h"

#include "app/classic_font.h"
#include "controls/dialog_keys.h"
#include "controls/shadow_panel.h"
#include "settings/settings_schema.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStatusBar>
#include <QStyle>
#include <algorithm>

namespace rimbota {
namespace {

// A label of the size of its text: a child that was never given a size
// takes it as it is first shown (laying out the text needs its glyphs, which
// the remote's first frame does not).
QLabel* Label(QWidget* parent, const char* name, const QString& text, int x, int y) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->move(x, y);
    return label;
}

QLineEdit* Edit(QWidget* parent, const char* name, const QString& text, int x, int y, int width) {
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(name);
    edit->setGeometry(x, y, width, 21);
    return edit;
}

} // namespace

TfrmOptions::TfrmOptions(QWidget* parent)
    // A tool window with a sizing border and a close box, and no other
    // buttons from the window manager.
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName("frmOptions");
    setWindowTitle(tr("Samsung Tv Options"));
    setFont(ClassicFont());
    QPalette face = palette();
    face.setColor(QPalette::Window, SystemColors::BtnFace());
    setPalette(face);
    // The TV kind row lies between the group boxes and the buttons.
    constexpr int kRow = 36;
    resize(469, 212 + kRow);

    Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    Panel1->setGeometry(0, 0, 469, 193 + kRow);
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Raised);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName("StatusBar1");
    StatusBar1->setGeometry(0, 193 + kRow, 469, 19);
    StatusBar1->setSizeGripEnabled(true);

    GroupBox1 = new QGroupBox(tr("Samsung TV"), Panel1);
    GroupBox1->setObjectName("GroupBox1");
    GroupBox1->setGeometry(8, 16, 209, 129);
    Label1 = Label(GroupBox1, "Label1", tr("TV RemoteHost :"), 8, 32);
    Edit1 = Edit(GroupBox1, "Edit1", QString::fromLatin1(kDefaultTvHost.data()), 96, 24, 97);
    Label2 = Label(GroupBox1, "Label2", tr("TV RemotePort :"), 8, 64);
    Edit2 = Edit(GroupBox1, "Edit2", QString::fromLatin1(kDefaultTvPort.data()), 96, 56, 97);
    Label4 = Label(GroupBox1, "Label4", tr("TV Model :"), 8, 96);
    Edit4 = Edit(GroupBox1, "Edit4", QString::fromLatin1(kDefaultTvModel.data()), 96, 88, 97);

    GroupBox2 = new QGroupBox(tr("Remote PC"), Panel1);
    GroupBox2->setObjectName("GroupBox2");
    GroupBox2->setGeometry(224, 16, 233, 129);
    Label6 = Label(GroupBox2, "Label6", tr("PC Name :"), 16, 24);
    Edit6 = Edit(GroupBox2, "Edit6", "", 104, 16, 121);
    Label3 = Label(GroupBox2, "Label3", tr("PC RemoteHost :"), 16, 48);
    Edit3 = Edit(GroupBox2, "Edit3", "192.168.1.34", 104, 48, 121);
    // "MacAdress" is the dialog's own spelling, kept on purpose (and the
    // translations' key).
    Label5 = Label(GroupBox2, "Label5", tr("PC MacAdress :"), 16, 80);
    Edit5 = Edit(GroupBox2, "Edit5", "", 104, 80, 121);

    // Each label names its field, for screen readers and Alt+letter alike.
    for (auto [label, edit] : {std::pair{Label1, Edit1},
                               {Label2, Edit2},
                               {Label4, Edit4},
                               {Label6, Edit6},
                               {Label3, Edit3},
                               {Label5, Edit5}})
        label->setBuddy(edit);

    Button1 = new QPushButton(tr("Cancel"), Panel1);
    Button1->setObjectName("Button1");
    Button1->setGeometry(256, 152 + kRow, 97, 25);
    Button2 = new QPushButton(tr("Ok"), Panel1);
    Button2->setObjectName("Button2");
    Button2->setGeometry(368, 152 + kRow, 89, 25);
    for (QPushButton* b : {Button1, Button2}) {
        b->setAutoDefault(false); // neither is the default or the cancel button
        b->setDefault(false);
    }
    CheckBox1 = new QCheckBox(tr("Windows Acıldıgında Başlat"), Panel1);
    CheckBox1->setObjectName("CheckBox1");
    CheckBox1->setGeometry(8, 160 + kRow, 185, 17);
    CheckBox1->setEnabled(false);
    connect(CheckBox1, &QCheckBox::clicked, this, &TfrmOptions::CheckBox1Click);
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button2, &QPushButton::clicked, this, &QDialog::accept);

    // Tab order: the TV fields, the PC fields, then the buttons.
    setTabOrder(Edit1, Edit2);
    setTabOrder(Edit2, Edit4);
    setTabOrder(Edit4, Edit3);
    setTabOrder(Edit3, Edit5);
    setTabOrder(Edit5, Edit6);
    setTabOrder(Edit6, Button1);
    setTabOrder(Button1, Button2);

    // What is typed is kept as it is; what the TV could not take is marked.
    connect(Edit1, &QLineEdit::textChanged, this, [this](const QString& text) {
        Warn(Edit1, m_hostMark,
             IsTvAddress(text.toStdString())
                 ? QString()
                 : tr("Neither an IPv4 address (such as 192.168.1.33) nor a host name"));
    });
    connect(Edit2, &QLineEdit::textChanged, this, [this](const QString& text) {
        Warn(Edit2, m_portMark,
             IsTvPortNumber(text.toStdString()) ? QString()
                                                : tr("The port is a whole number from 1 to 65535"));
    });

    new DialogKeys(this);
}

void TfrmOptions::Warn(QLineEdit* field, QAction*& mark, const QString& why) {
    if (why.isEmpty()) {
        if (mark)
            mark->setVisible(false);
        return;
    }
    if (!mark) {
        mark = field->addAction(style()->standardIcon(QStyle::SP_MessageBoxWarning),
                                QLineEdit::TrailingPosition);
        mark->setObjectName(QString(field->objectName()) + "Warning");
    }
    mark->setToolTip(why);
    mark->setVisible(true);
}

void TfrmOptions::FitLabels() {
    if (m_labelsFitted)
        return;
    m_labelsFitted = true;
    constexpr int kGap = 4;
    // How far field must move right for label's whole text.
    const auto need = [](const QLabel* label, const QWidget* field) {
        return std::max(0, label->x() + label->sizeHint().width() + kGap - field->x());
    };
    const int tv = std::max({need(Label1, Edit1), need(Label2, Edit2), need(Label4, Edit4)});
    const int pc = std::max({need(Label6, Edit6), need(Label3, Edit3), need(Label5, Edit5)});
    const int kind = Label7 ? need(Label7, ComboBox1) : 0;
    const int wider = tv + pc;
    if (wider == 0 && kind == 0)
        return; // the labels fit, as in English
    for (QWidget* w :
         {static_cast<QWidget*>(Edit1), static_cast<QWidget*>(Edit2), static_cast<QWidget*>(Edit4)})
        w->move(w->x() + tv, w->y());
    for (QWidget* w :
         {static_cast<QWidget*>(Edit6), static_cast<QWidget*>(Edit3), static_cast<QWidget*>(Edit5)})
        w->move(w->x() + pc, w->y());
    GroupBox1->resize(GroupBox1->width() + tv, GroupBox1->height());
    GroupBox2->setGeometry(GroupBox2->x() + tv, GroupBox2->y(), GroupBox2->width() + pc,
                           GroupBox2->height());
    const int shift = std::max(wider, kind);
    if (ComboBox1)
        ComboBox1->move(ComboBox1->x() + kind, ComboBox1->y());
    for (QWidget* w : {static_cast<QWidget*>(Button1), static_cast<QWidget*>(Button2),
                       static_cast<QWidget*>(Button3)})
        if (w)
            w->move(w->x() + shift, w->y());
    Panel1->resize(Panel1->width() + shift, Panel1->height());
    StatusBar1->resize(StatusBar1->width() + shift, StatusBar1->height());
    resize(width() + shift, height());
}

// The TV kind row, made when the dialog is first used rather than with the
// dialog: the remote's start does not need it.
void TfrmOptions::MakeKindRow() {
    if (ComboBox1)
        return;
    // Which TV it is: how commands go to it.
    Label7 = Label(Panel1, "Label7", tr("TV kind :"), 16, 160);
    ComboBox1 = new QComboBox(Panel1);
    ComboBox1->setObjectName("ComboBox1");
    ComboBox1->addItems({tr("Automatic"), tr("2016 and later"), tr("2010\u20132015")});
    ComboBox1->setGeometry(104, 152, 113, 23);
    Label7->setBuddy(ComboBox1);
    Button3 = new QPushButton(tr("Forget this TV"), Panel1);
    Button3->setObjectName("Button3");
    Button3->setToolTip(tr("Drops the pairing token and the certificate kept for this TV"));
    Button3->setGeometry(256, 151, 201, 25);
    connect(Button3, &QPushButton::clicked, this, &TfrmOptions::forgetTvRequested);
    Button3->setAutoDefault(false);
    Label7->show();
    ComboBox1->show();
    Button3->show();
    // In tab order after the PC fields, before the buttons.
    setTabOrder(Edit6, ComboBox1);
    setTabOrder(ComboBox1, Button3);
    setTabOrder(Button3, Button1);
}

void TfrmOptions::ShowTv(const QString& name) {
    GroupBox1->setTitle(name.isEmpty() ? tr("Samsung TV") : tr("Samsung TV: %1").arg(name));
    StatusBar1->clearMessage();
}

void TfrmOptions::Load(const Values& values) {
    MakeKindRow();
    Edit1->setText(values.tvHost);
    Edit2->setText(values.tvPort);
    Edit4->setText(values.tvModel);
    Edit6->setText(values.pcName);
    Edit3->setText(values.pcAddress);
    Edit5->setText(values.pcId);
    ComboBox1->setCurrentIndex(static_cast<int>(values.tvKind));
}

void TfrmOptions::ShowStatus(const QString& text) {
    StatusBar1->showMessage(text);
}

TfrmOptions::Values TfrmOptions::Current() {
    MakeKindRow();
    return {Edit1->text(),
            Edit2->text(),
            Edit4->text(),
            Edit6->text(),
            Edit3->text(),
            Edit5->text(),
            static_cast<TvKind>(std::max(0, ComboBox1->currentIndex()))};
}

void TfrmOptions::PlaceOnce(const QRect& mainWindow) {
    if (!m_placed)
        m_placeOver = mainWindow;
}

void TfrmOptions::showEvent(QShowEvent* event) {
    MakeKindRow();
    FitLabels();
    QDialog::showEvent(event);
    if (m_placed || !m_placeOver)
        return;
    // Once the dialog has its frame: centred over the main window, halves
    // truncated, never above or left of the screen's origin.
    m_placed = true;
    const QRect over = *m_placeOver;
    const QSize size = frameGeometry().size();
    move(std::max(0, over.left() + (over.width() - size.width()) / 2),
         std::max(0, over.top() + (over.height() - size.height()) / 2));
}

void TfrmOptions::keyPressEvent(QKeyEvent* event) {
    // Return and Escape typed in an edit line do not close the dialog.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace rimbota
