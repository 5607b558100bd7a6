#include "app/remote_pictures.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace rimbota {

QImage KeyPicture(const QString& name, bool hover) {
    return QImage(QStringLiteral(":/pictures/key_%1%2.bmp").arg(name, hover ? "_over" : ""));
}

QImage KeyPicture2x(const QString& name, bool hover) {
    return QImage(QStringLiteral(":/pictures/key_%1%2@2x.png").arg(name, hover ? "_over" : ""));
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

QIcon LogImage(int index) {
    static const char* names[] = {"log_error", "log_ok",     "log_arrow",
                                  "log_lock",  "log_search", "log_warning"};
    if (index < 0 || index > 5)
        return {};
    return QIcon(QStringLiteral(":/pictures/%1.png").arg(names[index]));
}

QIcon ProgramIcon() {
    QIcon icon;
    for (int size : {16, 22, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/pictures/rimbota_%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace rimbota
