// The program's own bitmap reader against Qt's: every picture the program
// carries reads the same with both, and a file it does not take is left to
// Qt's reader rather than read wrong.

#include "app/bitmap_reader.h"
#include "app/remote_pictures.h"

#include <QBuffer>
#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QTest>
#include <cstring>

using namespace rimbota;

// Lets a function travel in a QTest data column, as notTaken_data needs.
Q_DECLARE_METATYPE(std::function<void(QByteArray&)>)

namespace {

// Names the format instead of letting Qt detect it; a failed read gives a null image.
QImage QtReads(const QByteArray& data) {
    QBuffer buffer;
    buffer.setData(data);
    QImageReader reader(&buffer, "bmp");
    return reader.read();
}

// A small 24-bit bitmap, bottom-up, with a padded row (width 3).
QByteArray SmallBitmap() {
    // Six different colours, so swapped rows, columns or channels would show. A row is 3 x 3 = 9
    // bytes padded to 12, which makes the file 54 + 2 x 12 = 78 bytes.
    QImage image(3, 2, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(255, 0, 0));
    image.setPixel(1, 0, qRgb(0, 255, 0));
    image.setPixel(2, 0, qRgb(0, 0, 255));
    image.setPixel(0, 1, qRgb(1, 2, 3));
    image.setPixel(1, 1, qRgb(250, 251, 252));
    image.setPixel(2, 1, qRgb(128, 64, 32));
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP");
    return data;
}

// The same with a palette of 20 colours, 8 bits a pixel.
QByteArray SmallPalettedBitmap() {
    QImage image(3, 2, QImage::Format_Indexed8);
    QList<QRgb> colours = {qRgb(255, 0, 0), qRgb(0, 128, 0), qRgb(1, 2, 3)};
    // The fillers carry their own index as red: entry 3 is (3, 7, 9) and entry 19 is (19, 7, 9).
    while (colours.size() < 20)
        colours.append(qRgb(int(colours.size()), 7, 9));
    image.setColorTable(colours);
    // Index 19 uses the last palette entry, the highest one that is still valid.
    const uchar indexes[2][3] = {{0, 1, 2}, {19, 2, 0}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            image.setPixel(x, y, indexes[y][x]);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return data;
}

// Overwrites four bytes in place, lowest byte first as bitmap headers store them. The unsigned
// cast gives negative values their two's complement bytes: -2 becomes FE FF FF FF.
void Put32(QByteArray& data, int at, qint32 value) {
    for (int i = 0; i < 4; ++i)
        data[at + i] = char((quint32(value) >> (8 * i)) & 0xFF);
}

} // namespace

// Each test either compares ReadPlainBitmap with Qt's reader on the same bytes, or damages a good
// bitmap and expects no result. The damage is done at fixed header offsets: 10 for where the
// pixels start, 14 for the header size, 18 and 22 for width and height, 28 for bits a pixel, 30
// for compression and 46 for the number of colours.
class TestBitmapReader : public QObject {
    Q_OBJECT
private slots:
    void everyProgramBitmapReadsAsQtReadsIt() {
        int bitmaps = 0;
        QDirIterator it(":/pictures", {"*.bmp"}, QDir::Files);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray data = file.readAll();
            const QImage qt = QtReads(data);
            const std::optional<QImage> ours = ReadPlainBitmap(data);
            QVERIFY2(ours, qPrintable(path));
            // Format, size and palette come first so that a failure tells what differs. The
            // resolution needs its own check below, because comparing two QImages does not look at
            // it.
            QCOMPARE(ours->format(), qt.format());
            QCOMPARE(ours->size(), qt.size());
            QCOMPARE(ours->colorTable(), qt.colorTable());
            QVERIFY2(*ours == qt, qPrintable(path));
            QCOMPARE(ours->dotsPerMeterX(), qt.dotsPerMeterX());
            ++bitmaps;
            // And the way the remote reads it: from where it lies.
            QVERIFY2(ReadPicture(path) == qt, qPrintable(path));
        }
        // Without this, a resource folder with no bitmaps would pass with nothing compared.
        QVERIFY(bitmaps > 0);
    }

    void smallAndTopDown() {
        const QByteArray bottomUp = SmallBitmap();
        const std::optional<QImage> ours = ReadPlainBitmap(bottomUp);
        QVERIFY(ours);
        QCOMPARE(*ours, QtReads(bottomUp));
        // Checks against the colour SmallBitmap set, not only against what Qt makes of the file.
        QCOMPARE(ours->pixel(2, 1), qRgb(128, 64, 32));
        // The same rows stored top first, as a negative height says.
        QByteArray topDown = bottomUp;
        Put32(topDown, 22, -2);
        // The pixels follow a 14-byte file header and a 40-byte info header, 14 + 40 = 54. Both
        // rows are copied from bottomUp, since swapping them inside topDown would overwrite one
        // before it was moved.
        const int at = 54;
        const int stride = 12;
        std::memcpy(topDown.data() + at, bottomUp.constData() + at + stride, stride);
        std::memcpy(topDown.data() + at + stride, bottomUp.constData() + at, stride);
        const std::optional<QImage> flipped = ReadPlainBitmap(topDown);
        QVERIFY(flipped);
        QCOMPARE(*flipped, *ours);
    }

    void smallPaletted() {
        const QByteArray data = SmallPalettedBitmap();
        // Makes sure Qt saved 8 bits a pixel; otherwise the palette path would go untested.
        QCOMPARE(data[28], char(8));
        const std::optional<QImage> ours = ReadPlainBitmap(data);
        QVERIFY(ours);
        const QImage qt = QtReads(data);
        QCOMPARE(ours->format(), QImage::Format_Indexed8);
        QCOMPARE(ours->colorTable(), qt.colorTable());
        QCOMPARE(*ours, qt);
        QCOMPARE(ours->pixel(1, 0), qRgb(0, 128, 0));
    }

    // A palette that does not fit before the pixels, or a pixel of a colour
    // it lacks: left to Qt's reader.
    void palettedNotTaken() {
        QByteArray data = SmallPalettedBitmap();
        // The low two bytes are enough for 20 colours. The quint8 casts keep a byte above 127 from
        // turning negative where char is signed.
        const qint32 colours = qint32(quint8(data[46]) | quint8(data[47]) << 8);
        QByteArray tooMany = data;
        // 220 colours is still within 256, so it is the space that fails: they need 220 x 4 = 880
        // bytes, while only 20 x 4 = 80 lie between the headers and the pixels.
        Put32(tooMany, 46, colours + 200);
        QVERIFY(!ReadPlainBitmap(tooMany));
        QByteArray over256 = data;
        // One more than an 8-bit index can address.
        Put32(over256, 46, 257);
        QVERIFY(!ReadPlainBitmap(over256));
        QByteArray lacking = data;
        const qint32 pixelsAt = qint32(quint8(data[10]) | quint8(data[11]) << 8);
        // The palette has entries 0 to 19, so a pixel of 20 points just past it.
        lacking[pixelsAt] = char(colours); // one past the last colour
        QVERIFY(!ReadPlainBitmap(lacking));
    }

    // What is not a whole plain 24-bit bitmap is not read here.
    void notTaken_data() {
        QTest::addColumn<std::function<void(QByteArray&)>>("spoil");
        QTest::newRow("not BM") << std::function<void(QByteArray&)>(
            [](QByteArray& d) { d[0] = 'X'; });
        QTest::newRow("header only")
            << std::function<void(QByteArray&)>([](QByteArray& d) { d.truncate(54); });
        // The lost byte is only padding, yet a row must be there in full, padding included.
        QTest::newRow("last row cut")
            << std::function<void(QByteArray&)>([](QByteArray& d) { d.chop(1); });
        QTest::newRow("too short for a header")
            << std::function<void(QByteArray&)>([](QByteArray& d) { d.truncate(20); });
        QTest::newRow("32 bits") << std::function<void(QByteArray&)>(
            [](QByteArray& d) { d[28] = 32; });
        QTest::newRow("compressed")
            << std::function<void(QByteArray&)>([](QByteArray& d) { Put32(d, 30, 1); });
        // 108 is the size of the longer V4 header; the plain one has 40.
        QTest::newRow("other header")
            << std::function<void(QByteArray&)>([](QByteArray& d) { Put32(d, 14, 108); });
        QTest::newRow("zero width")
            << std::function<void(QByteArray&)>([](QByteArray& d) { Put32(d, 18, 0); });
        QTest::newRow("negative width")
            << std::function<void(QByteArray&)>([](QByteArray& d) { Put32(d, 18, -3); });
        QTest::newRow("zero height")
            << std::function<void(QByteArray&)>([](QByteArray& d) { Put32(d, 22, 0); });
        // At 12 bytes a row, this height overflows a 32-bit size calculation.
        QTest::newRow("huge height")
            << std::function<void(QByteArray&)>([](QByteArray& d) { Put32(d, 22, 0x7FFFFFFF); });
        // This value has no positive counterpart in 32 bits, so simply flipping its sign would
        // overflow.
        QTest::newRow("most negative height") << std::function<void(QByteArray&)>(
            [](QByteArray& d) { Put32(d, 22, std::numeric_limits<qint32>::min()); });
        // Adding the 24 bytes of pixels to this offset exceeds the largest qint32, so a 32-bit sum
        // could wrap and seem to fit.
        QTest::newRow("pixels past the end")
            << std::function<void(QByteArray&)>([](QByteArray& d) { Put32(d, 10, 0x7FFFFFF0); });
        QTest::newRow("pixels inside the header")
            << std::function<void(QByteArray&)>([](QByteArray& d) { Put32(d, 10, 20); });
    }
    void notTaken() {
        QFETCH(std::function<void(QByteArray&)>, spoil);
        QByteArray data = SmallBitmap();
        // The undamaged bitmap must be accepted first, so that the refusal below can only come
        // from the damage.
        QVERIFY(ReadPlainBitmap(data));
        spoil(data);
        QVERIFY(!ReadPlainBitmap(data));
    }
};

// QImage and its readers work without a GUI application, so the test needs no display.
QTEST_GUILESS_MAIN(TestBitmapReader)
#include "test_bitmap_reader.moc"
