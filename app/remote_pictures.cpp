#include "app/remote_pictures.h"

#include "app/bitmap_reader.h"

#include <QApplication>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QResource>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace rimbota {

QImage ReadPicture(const QString& file) {
    const qsizetype dot = file.lastIndexOf(u'.');
    const QByteArray format = dot < 0 ? QByteArray() : file.mid(dot + 1).toLatin1();
    // A bitmap kept unpacked among the resources is read where it lies.
    if (format == "bmp") {
        const QResource resource(file);
        if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression)
            if (std::optional<QImage> image = ReadPlainBitmap(QByteArrayView(
                    reinterpret_cast<const char*>(resource.data()), resource.size())))
                return *image;
    }
    // Our own pictures are of the format their name ends in: the reader is
    // told so, or it would load every image-format plugin to ask each
    // whether it knows the file better.
    QImageReader reader(file, format);
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

QImage KeyPicture(const QString& name, bool hover) {
    return ReadPicture(QStringLiteral(":/pictures/key_%1%2.bmp").arg(name, hover ? "_over" : ""));
}

QImage KeyPicture2x(const QString& name, bool hover) {
    return ReadPicture(
        QStringLiteral(":/pictures/key_%1%2@2x.png").arg(name, hover ? "_over" : ""));
}

QImage KeyCover(const QString& name, bool hover, bool dense) {
    return ReadPicture(QStringLiteral(":/pictures/cover/key_%1%2%3.png")
                           .arg(name, hover ? "_over" : "", dense ? "@2x" : ""));
}

namespace {

bool DrawnOn(const QColor& panel) {
    const QRgb drawnOn = kKeysDrawnOn.rgb();
    return std::abs(qRed(panel.rgb()) - qRed(drawnOn)) +
               std::abs(qGreen(panel.rgb()) - qGreen(drawnOn)) +
               std::abs(qBlue(panel.rgb()) - qBlue(drawnOn)) <
           6;
}

} // namespace

QImage EdgesAgainst(const QImage& picture, const QImage& cover, const QColor& panel) {
    if (picture.isNull() || DrawnOn(panel) || cover.size() != picture.size())
        return picture;
    const QImage share = cover.convertToFormat(QImage::Format_Grayscale8);
    QImage out = picture.convertToFormat(QImage::Format_RGB32);
    const int w = out.width();
    const int h = out.height();
    const QRgb clear = out.pixel(0, h - 1); // the see-through colour
    const int shift[3] = {panel.red() - kKeysDrawnOn.red(), panel.green() - kKeysDrawnOn.green(),
                          panel.blue() - kKeysDrawnOn.blue()};
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        const uchar* covered = share.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            if (covered[x] == 255 || line[x] == clear)
                continue;
            // Where the key covers a pixel in part, the rest of it showed the
            // grey: that rest now shows panel.
            const int open = 255 - covered[x];
            auto moved = [&](int channel, int by) {
                return std::clamp(channel + (by * open + (by < 0 ? -127 : 127)) / 255, 0, 255);
            };
            QRgb mixed = qRgb(moved(qRed(line[x]), shift[0]), moved(qGreen(line[x]), shift[1]),
                              moved(qBlue(line[x]), shift[2]));
            if (mixed == clear) // never the see-through colour: the shape stays
                mixed ^= 1;
            line[x] = mixed;
        }
    }
    out.setDevicePixelRatio(picture.devicePixelRatio());
    return out;
}

QImage KeyPictureOn(const QString& name, const QColor& panel, bool hover, bool dense) {
    QImage picture = dense ? KeyPicture2x(name, hover) : KeyPicture(name, hover);
    if (DrawnOn(panel))
        return picture; // as drawn: no cover to read
    return EdgesAgainst(picture, KeyCover(name, hover, dense), panel);
}

namespace {

// One icon drawn at several sizes, one file each, where a file is read only
// when a size it serves is first asked for: the window and the tray ask for
// one or two of the seven, and QIcon::addFile would decode all of them.
class SizedFilesIconEngine final : public QIconEngine {
public:
    using Files = std::vector<std::pair<int, QString>>; // edge in pixels, smallest first

    explicit SizedFilesIconEngine(Files files)
        : m_files(std::move(files)), m_read(m_files.size()) {}

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        if (m_files.empty() || size.isEmpty())
            return {};
        const std::size_t serving = Serving(size);
        QPixmap& picture = m_read[serving];
        if (picture.isNull())
            picture = QPixmap::fromImage(ReadPicture(m_files[serving].second));
        // Made smaller to fit, never larger (as Qt's own icons do).
        QPixmap out = picture.width() <= size.width() && picture.height() <= size.height()
                          ? picture
                          : picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (mode != QIcon::Normal && mode != QIcon::Active && QApplication::style()) {
            QStyleOption option;
            option.palette = QGuiApplication::palette();
            const QPixmap styled = QApplication::style()->generatedIconPixmap(mode, out, &option);
            if (!styled.isNull())
                out = styled;
        }
        return out;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap picture = pixmap(rect.size() * ratio, mode, state);
        picture.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect, picture);
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        if (m_files.empty())
            return {};
        const int edge = m_files[Serving(size)].first;
        return QSize(edge, edge).boundedTo(size);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (const auto& [edge, file] : m_files)
            sizes.append(QSize(edge, edge));
        return sizes;
    }

    QIconEngine* clone() const override { return new SizedFilesIconEngine(*this); }
    QString key() const override { return QStringLiteral("RimbotaSizedFiles"); }

private:
    // The smallest file at least as large as size, else the largest.
    std::size_t Serving(const QSize& size) const {
        const int want = std::max(size.width(), size.height());
        for (std::size_t i = 0; i < m_files.size(); ++i)
            if (m_files[i].first >= want)
                return i;
        return m_files.size() - 1;
    }

    Files m_files;
    std::vector<QPixmap> m_read; // beside m_files; null until read
};

} // namespace

QIcon LogImage(int index) {
    static const char* names[] = {"log_error", "log_ok",     "log_arrow",
                                  "log_lock",  "log_search", "log_warning"};
    if (index < 0 || index > 5)
        return {};
    // Read when the log first shows one.
    return QIcon(
        new SizedFilesIconEngine({{16, QStringLiteral(":/pictures/%1.png").arg(names[index])}}));
}

QIcon ProgramIcon() {
    SizedFilesIconEngine::Files files;
    for (int size : {16, 22, 32, 48, 64, 128, 256})
        files.emplace_back(size, QStringLiteral(":/pictures/rimbota_%1.png").arg(size));
    return QIcon(new SizedFilesIconEngine(std::move(files)));
}

} // namespace rimbota
