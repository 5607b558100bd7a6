// The remote at a device pixel ratio of 2 (this test runs with
// QT_SCALE_FACTOR=2): keys paint their 2x pictures, with the same logical
// sizes, shapes and click areas as at 1x.

#include "app/main_window.h"
#include "app/remote_pictures.h"
#include "controls/image_button.h"
#include "controls/picture_shape.h"
#include "testing/recording_remote.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace rimbota;

class TestHiDpi : public QObject {
    Q_OBJECT
private slots:
    void keysAreSharpAtTwiceTheDensity() {
        test::RecordingRemote seams("[Samsung_TV]\r\nRemoteHost=127.0.0.1\r\n");
        TfrmMain window(seams.Services());
        window.ShowRimbota1Click();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.devicePixelRatioF(), 2.0);
        QCOMPARE(window.size(), QSize(470, 287)); // logical, as at 1x

        auto* power = window.findChild<TImageButton*>("ImageButton15");
        QCOMPARE(power->size(), QSize(49, 33));
        // The shape (and so what a click hits) is the 1x picture's.
        QCOMPARE(power->mask(), OpaqueRegion(WithSeeThrough(KeyPicture("power"))));
        const QImage shot = power->grab().toImage();
        QCOMPARE(shot.size(), QSize(98, 66));
        // Every pixel inside the shape is the 2x picture's own, not a 1x
        // pixel doubled.
        const QImage sharp = KeyPicture2x("power").convertToFormat(QImage::Format_RGB32);
        int inside = 0;
        int same = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (power->mask().contains(QPoint(x / 2, y / 2))) {
                    ++inside;
                    same += (shot.pixel(x, y) & 0xFFFFFF) == (sharp.pixel(x, y) & 0xFFFFFF);
                }
        QVERIFY(inside > 2000);
        QVERIFY2(same > inside * 95 / 100, qPrintable(QString("%1 of %2").arg(same).arg(inside)));

        // The hover picture, made at the first hover, is the sharp one too.
        QEnterEvent enter(QPointF(20, 15), QPointF(20, 15), power->mapToGlobal(QPointF(20, 15)));
        QCoreApplication::sendEvent(power, &enter);
        const QImage over = power->grab().toImage();
        const QImage sharpOver = KeyPicture2x("power", true).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(over.pixel(49, 33) & 0xFFFFFF, sharpOver.pixel(49, 33) & 0xFFFFFF);
        QVERIFY(over != shot);

        QDir().mkpath(ARTIFACT_DIR);
        window.grab().save(QString(ARTIFACT_DIR) + "/remote@2x.png");
    }

    // The program's icon reads a size's file only when asked for it, and
    // serves every size: its own ones exactly, others from the next larger, and
    // none larger than its largest.
    void programIconServesEverySize() {
        const QIcon icon = ProgramIcon();
        QCOMPARE(icon.availableSizes().size(), 7);
        for (const int edge : {16, 22, 32, 40, 48, 64, 100, 128, 256, 512}) {
            const QPixmap picture = icon.pixmap(QSize(edge, edge), 1.0);
            QVERIFY2(!picture.isNull(), qPrintable(QString::number(edge)));
            QCOMPARE(picture.size(), QSize(std::min(edge, 256), std::min(edge, 256)));
        }
        const QImage own =
            QImage(":/pictures/rimbota_48.png").convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(icon.pixmap(QSize(48, 48), 1.0).toImage().convertToFormat(QImage::Format_ARGB32),
                 own);
        QVERIFY(!icon.pixmap(QSize(32, 32), 1.0, QIcon::Disabled).isNull());
    }
};

QTEST_MAIN(TestHiDpi)
#include "test_hidpi.moc"
