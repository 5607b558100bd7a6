#include "controls/picture_shape.h"

#include <vector>

namespace rimbota {

bool IsUsable(const QImage& picture) {
    return !picture.isNull() && picture.width() > 0 && picture.height() > 0;
}

QImage WithSeeThrough(const QImage& picture) {
    if (!IsUsable(picture))
        return {};
    if (picture.hasAlphaChannel())
        return picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A two-colour bitmap is see-through in white; any other, in the colour
    // of its bottom-left pixel. Every pixel is opaque here, so the
    // premultiplied form holds the same values, and a see-through one is 0.
    const bool twoColour = picture.depth() == 1;
    QImage image = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int width = image.width();
    const int height = image.height();
    const QRgb key = twoColour ? qRgb(255, 255, 255) : image.pixel(0, height - 1);
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(bits + stride * y);
        for (int x = 0; x < width; ++x)
            if (line[x] == key)
                line[x] = 0;
    }
    return image;
}

QRegion OpaqueRegion(const QImage& seeThrough) {
    // Runs of opaque pixels per row; a row with the same runs as the row
    // above makes that band one pixel taller, as a region stores them.
    std::vector<QRect> rects;
    std::size_t bandStart = 0;
    const int width = seeThrough.width();
    const int height = seeThrough.height();
    const uchar* bits = seeThrough.constBits();
    const qsizetype stride = seeThrough.bytesPerLine();
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(bits + stride * y);
        const std::size_t rowStart = rects.size();
        for (int x = 0; x < width;) {
            while (x < width && qAlpha(line[x]) == 0)
                ++x;
            const int start = x;
            while (x < width && qAlpha(line[x]) != 0)
                ++x;
            if (x > start)
                rects.emplace_back(start, y, x - start, 1);
        }
        const std::size_t count = rects.size() - rowStart;
        bool same = rowStart > bandStart && rowStart - bandStart == count &&
                    rects[bandStart].bottom() == y - 1;
        for (std::size_t i = 0; same && i < count; ++i)
            same = rects[bandStart + i].left() == rects[rowStart + i].left() &&
                   rects[bandStart + i].width() == rects[rowStart + i].width();
        if (same) {
            rects.resize(rowStart);
            for (std::size_t i = bandStart; i < rowStart; ++i)
                rects[i].setBottom(y);
        } else {
            bandStart = rowStart;
        }
    }
    QRegion region;
    region.setRects(rects.data(), static_cast<int>(rects.size()));
    return region;
}

} // namespace rimbota
