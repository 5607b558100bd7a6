/*
 * Checks the texts shown to the user, once under the Turkish translation and once under a locale
 * that has none. A helper builds the main window and the options dialog after the install call,
 * reads ten texts from them and returns these in a fixed order, which both tests compare whole.
 * The tests share one application object and run in the order written, so the second also requires
 * that a refused install leaves no Turkish behind.
 */
#include "app/main_window.h"
#include "app/options_dialog.h"
#include "app/translation.h"
#include "controls/image_button.h"
#include "testing/recording_remote.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QMenu>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace rimbota;

namespace {

// The texts a user sees first, from a remote made under the installed
// translation.
QStringList Texts() {
    test::RecordingRemote seams("[Samsung_TV]\r\nRemoteHost=127.0.0.1\r\n");
    TfrmMain window(seams.Services());
    TfrmOptions options;
    QStringList out;
    // A QMenu is a popup window of its own, so it is listed among the top-level widgets. Its four
    // visible entries come first in the result, in menu order.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "PopupMenu1")
            for (QAction* a : static_cast<QMenu*>(w)->actions())
                if (!a->isSeparator() && a->isVisible()) // the TV menu: for several TVs
                    out << a->text();
    auto* log = window.findChild<QTableWidget*>("ListView1");
    out << log->horizontalHeaderItem(0)->text() << log->horizontalHeaderItem(1)->text();
    out << window.findChild<TImageButton*>("ImageButton15")->accessibleName();
    out << options.windowTitle() << options.findChild<QGroupBox*>("GroupBox2")->title();
    // A successful entry brings out the translated status word, read from row 0, column 0.
    window.AddLog("KEY_MUTE", true);
    out << log->item(0, 0)->text();
    return out;
}

} // namespace

class TestTranslations : public QObject {
    Q_OBJECT
private slots:
    void turkish() {
        QVERIFY(InstallTranslation(*qApp, QLocale(QLocale::Turkish, QLocale::Turkey)));
        QCOMPARE(Texts(), (QStringList{"Rimbota'yı Göster", "Rimbota'yı Gizle", "Seçenekler",
                                       "Rimbota'yı Kapat", "Durum", "İletiler", "Kapat",
                                       "Samsung TV Seçenekleri", "Uzaktan Kumanda Eden Bilgisayar",
                                       "Tamam"}));
    }

    // A language without a translation: the texts are the program's own.
    void english() {
        QVERIFY(!InstallTranslation(*qApp, QLocale(QLocale::Swahili)));
        QCOMPARE(Texts(),
                 (QStringList{"Show Rimbota", "Hide Rimbota", "Options", "Close Rimbota", "Mode",
                              "Messages", "Power off", "Samsung Tv Options", "Remote PC", "Ok"}));
    }
};

QTEST_MAIN(TestTranslations)
#include "test_translations.moc"
