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

QImage EdgesAgainst(const QImage& picture, const QColor& panel) {
    auto distance = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
               std::abs(qBlue(a) - qBlue(b));
    };
    const QRgb drawnOn = kKeysDrawnOn.rgb();
    if (picture.isNull() || distance(panel.rgb(), drawnOn) < 60)
        return picture;
    const qreal ratio = picture.devicePixelRatio();
    QImage in = picture.convertToFormat(QImage::Format_RGB32);
    const int w = in.width();
    const int h = in.height();
    const QRgb clear = in.pixel(0, h - 1); // the see-through colour
    auto isClear = [&](int x, int y) {
        return x < 0 || y < 0 || x >= w || y >= h || in.pixel(x, y) == clear;
    };
    // How far each pixel is from the see-through ones (4-neighbour steps,
    // counted up to kRings + 1): the outer kRings rings are the edge.
    constexpr int kRings = 3;
    std::vector<int> depth(std::size_t(w) * std::size_t(h), kRings + 1);
    auto at = [&](int x, int y) -> int& {
        return depth[std::size_t(y) * std::size_t(w) + std::size_t(x)];
    };
    for (int ring = 1; ring <= kRings; ++ring)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (isClear(x, y) || at(x, y) <= kRings)
                    continue;
                auto touches = [&](int nx, int ny) {
                    return ring == 1 ? isClear(nx, ny) : !isClear(nx, ny) && at(nx, ny) == ring - 1;
                };
                if (touches(x - 1, y) || touches(x + 1, y) || touches(x, y - 1) ||
                    touches(x, y + 1))
                    at(x, y) = ring;
            }
    QImage out = in;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (isClear(x, y) || at(x, y) > kRings)
                continue;
            // The key's own colour here: the nearest pixel inside the edge.
            std::optional<QRgb> key;
            int best = 1 << 30;
            for (int dy = -3; dy <= 3; ++dy)
                for (int dx = -3; dx <= 3; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (isClear(nx, ny) || at(nx, ny) <= kRings || dx * dx + dy * dy >= best)
                        continue;
                    best = dx * dx + dy * dy;
                    key = in.pixel(nx, ny);
                }
            if (!key)
                continue;
            // How much of it the pixel holds, channel by channel where the key
            // and the grey differ enough to tell.
            const QRgb c = in.pixel(x, y);
            qreal share = 0;
            int channels = 0;
            using Channel = int (*)(QRgb);
            for (Channel part : {Channel(qRed), Channel(qGreen), Channel(qBlue)}) {
                const int k = part(*key), p = part(drawnOn);
                if (std::abs(k - p) > 16) {
                    share += std::clamp(qreal(part(c) - p) / qreal(k - p), 0.0, 1.0);
                    ++channels;
                }
            }
            share = channels ? share / channels : 1.0;
            auto mix = [&](int k, int p) { return int(std::lround(share * k + (1 - share) * p)); };
            QRgb mixed = qRgb(mix(qRed(*key), panel.red()), mix(qGreen(*key), panel.green()),
                              mix(qBlue(*key), panel.blue()));
            if (mixed == clear) // never the see-through colour: the shape stays
                mixed ^= 1;
            out.setPixel(x, y, mixed);
        }
    }
    out.setDevicePixelRatio(ratio);
    return out;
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
