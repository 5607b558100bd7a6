// The options dialog's hints: a warning mark beside a TV address or port
// the TV could not take (what OK writes stays what was typed), and labels
// that get the room their text needs in a longer language.

#include "app/options_dialog.h"
#include "app/translation.h"

#include <QAction>
#include <QApplication>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace rimbota;

namespace {

TfrmOptions::Values Typed(const QString& host, const QString& port) {
    return {host,
            port,
            "UE40D5500",
            "pc",
            "127.0.0.1",
            "00-1A-2B-3C-4D-5E",
            TfrmOptions::TvKind::Automatic};
}

bool Warned(TfrmOptions& dialog, const char* field) {
    auto* mark = dialog.findChild<QAction*>(QString(field) + "Warning");
    return mark && mark->isVisible() && !mark->toolTip().isEmpty();
}

// Every label ends before its field starts, and every field lies inside its
// group box.
void CheckLabelsFit(TfrmOptions& dialog) {
    const std::pair<const char*, const char*> pairs[] = {{"Label1", "Edit1"}, {"Label2", "Edit2"},
                                                         {"Label4", "Edit4"}, {"Label6", "Edit6"},
                                                         {"Label3", "Edit3"}, {"Label5", "Edit5"}};
    for (const auto& [labelName, fieldName] : pairs) {
        auto* label = dialog.findChild<QLabel*>(labelName);
        auto* field = dialog.findChild<QLineEdit*>(fieldName);
        QVERIFY(label && field);
        QVERIFY2(label->x() + label->sizeHint().width() < field->x(),
                 qPrintable(label->text() + " runs under its field"));
        QVERIFY2(field->geometry().right() < field->parentWidget()->width(),
                 qPrintable(QString(fieldName) + " leaves its group box"));
    }
    auto* one = dialog.findChild<QGroupBox*>("GroupBox1");
    auto* two = dialog.findChild<QGroupBox*>("GroupBox2");
    QVERIFY(one->geometry().right() < two->x());
    QVERIFY(two->geometry().right() < dialog.width());
}

} // namespace

class TestOptionsDialog : public QObject {
    Q_OBJECT
private slots:
    void hints_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("hostWarned");
        QTest::addColumn<bool>("portWarned");
        QTest::newRow("the defaults") << "192.168.1.33"
                                      << "55000" << false << false;
        QTest::newRow("a host name") << "tv.lan"
                                     << "1" << false << false;
        QTest::newRow("the highest port") << "living-room-tv"
                                          << "65535" << false << false;
        QTest::newRow("port 0") << "10.0.0.2"
                                << "0" << false << true;
        QTest::newRow("port too high") << "10.0.0.2"
                                       << "65536" << false << true;
        QTest::newRow("port not a number") << "10.0.0.2"
                                           << "abc" << false << true;
        QTest::newRow("port with a blank") << "10.0.0.2"
                                           << " 55000" << false << true;
        QTest::newRow("empty port") << "10.0.0.2"
                                    << "" << false << true;
        QTest::newRow("address out of range") << "127.0.0.300"
                                              << "55000" << true << false;
        QTest::newRow("address of three parts") << "127.0.1"
                                                << "55000" << true << false;
        QTest::newRow("no address") << "0.0.0.0"
                                    << "55000" << true << false;
        QTest::newRow("a blank in the name") << "living room"
                                             << "55000" << true << false;
        QTest::newRow("a hyphen ends a label") << "tv-.lan"
                                               << "55000" << true << false;
        QTest::newRow("two dots") << "tv..lan"
                                  << "55000" << true << false;
        QTest::newRow("empty address") << ""
                                       << "55000" << true << false;
    }
    void hints() {
        QFETCH(QString, host);
        QFETCH(QString, port);
        QFETCH(bool, hostWarned);
        QFETCH(bool, portWarned);
        TfrmOptions dialog;
        dialog.Load(Typed("192.168.1.33", "55000"));
        dialog.Load(Typed(host, port));
        QCOMPARE(Warned(dialog, "Edit1"), hostWarned);
        QCOMPARE(Warned(dialog, "Edit2"), portWarned);
        // What is written is what was typed, warned of or not.
        QCOMPARE(dialog.Current().tvHost, host);
        QCOMPARE(dialog.Current().tvPort, port);
        // Mended by typing, the mark goes.
        dialog.findChild<QLineEdit*>("Edit2")->setText("55000");
        QVERIFY(!Warned(dialog, "Edit2"));
    }

    // In English, with the narrow face the windows fall back to (DejaVu
    // Sans Condensed, which scripts/setup installs), the dialog keeps its own
    // layout; with a wider face it makes way as for any long label. In
    // Turkish "TV Bağlantı Noktası :" and "Bilgisayar MAC Adresi :" are
    // wider than their room, and the fields, boxes and dialog make way.
    void labelsFit() {
        {
            TfrmOptions dialog;
            bool roomEnough = true; // in the layout as made, before the first show
            for (const auto& [label, field] : {std::pair{"Label1", "Edit1"},
                                               {"Label2", "Edit2"},
                                               {"Label4", "Edit4"},
                                               {"Label6", "Edit6"},
                                               {"Label3", "Edit3"},
                                               {"Label5", "Edit5"}}) {
                const auto* l = dialog.findChild<QLabel*>(label);
                roomEnough = roomEnough && l->x() + l->sizeHint().width() + 4 <=
                                               dialog.findChild<QLineEdit*>(field)->x();
            }
            dialog.show();
            if (roomEnough || QFontInfo(dialog.findChild<QLabel*>("Label1")->font()).family() ==
                                  "DejaVu Sans Condensed") {
                QCOMPARE(dialog.findChild<QLineEdit*>("Edit1")->x(), 96);
                QCOMPARE(dialog.findChild<QLineEdit*>("Edit5")->x(), 104);
                QCOMPARE(dialog.width(), 469);
            } else {
                QVERIFY(dialog.width() > 469);
            }
            CheckLabelsFit(dialog);
        }
        QVERIFY(InstallTranslation(*qApp, QLocale(QLocale::Turkish, QLocale::Turkey)));
        TfrmOptions dialog;
        dialog.show();
        QCOMPARE(dialog.findChild<QLabel*>("Label2")->text(), QString("TV Bağlantı Noktası :"));
        QVERIFY(dialog.width() > 469);
        CheckLabelsFit(dialog);
    }
};

QTEST_MAIN(TestOptionsDialog)
#include "test_options_dialog.moc"
