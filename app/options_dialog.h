#pragma once

// The options dialog: this PC's name, address and id as looked up, and the
// TV's address, port, model and kind, and a way to forget what a newer TV
// gave this PC.

#include <QDialog>
#include <QString>
#include <optional>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;

namespace rimbota {

class TfrmOptions : public QDialog {
    Q_OBJECT
public:
    explicit TfrmOptions(QWidget* parent = nullptr);

    // What the TV kind choice offers.
    enum class TvKind { Automatic, Since2016, Until2015 };

    // What the six fields and the TV kind hold.
    struct Values {
        QString tvHost;
        QString tvPort;
        QString tvModel;
        QString pcName;
        QString pcAddress;
        QString pcId;
        TvKind tvKind = TvKind::Automatic;
    };
    // Fills the fields.
    void Load(const Values& values);
    // Names the TV the dialog edits in its TV group's caption (empty: the
    // [Samsung_TV] one, "Samsung TV"), and clears what the status bar said
    // last time.
    void ShowTv(const QString& name);
    // What the fields hold now, as the user left them.
    Values Current();

    // Puts the dialog over the main window's rectangle the first time it is
    // shown; later showings keep the position it last had.
    void PlaceOnce(const QRect& mainWindow);

    // Says in the status bar what came of a request.
    void ShowStatus(const QString& text);

signals:
    // "Forget this TV" was pressed: its token and pinned certificate go.
    void forgetTvRequested();

public slots:
    void CheckBox1Click() {}

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QFrame* Panel1;
    QStatusBar* StatusBar1;
    QGroupBox* GroupBox1;
    QLabel* Label1;
    QLineEdit* Edit1; // TV address
    QLabel* Label2;
    QLineEdit* Edit2; // TV port
    QLabel* Label4;
    QLineEdit* Edit4; // TV model
    QGroupBox* GroupBox2;
    QLabel* Label6;
    QLineEdit* Edit6; // PC host name
    QLabel* Label3;
    QLineEdit* Edit3; // PC address
    QLabel* Label5;
    QLineEdit* Edit5;     // PC id
    QPushButton* Button1; // Cancel
    QPushButton* Button2; // Ok
    QCheckBox* CheckBox1;
    // The TV kind row, made at the dialog's first use.
    void MakeKindRow();
    QLabel* Label7 = nullptr;
    QComboBox* ComboBox1 = nullptr; // TV kind
    QPushButton* Button3 = nullptr; // Forget this TV

    // Labels whose text needs more room than the dialog's own layout gives
    // it (as in Turkish) push their fields, the group boxes and the dialog
    // wider, once they are laid out at the first show.
    void FitLabels();
    bool m_labelsFitted = false;
    // A warning mark inside the field, with why as its tip; none when why
    // is empty (made at the first warning).
    void Warn(QLineEdit* field, QAction*& mark, const QString& why);
    QAction* m_hostMark = nullptr;
    QAction* m_portMark = nullptr;

    bool m_placed = false;
    std::optional<QRect> m_placeOver;
};

} // namespace rimbota
