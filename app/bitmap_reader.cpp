/*
 * Decodes an uncompressed Windows bitmap straight from memory into a QImage. Size, header,
 * dimensions, pixel area and palette are checked in that order before the image is allocated, so
 * the row loop can copy without testing bounds again. Numbers are put together byte by byte
 * because they are little-endian and may lie at unaligned offsets. A failed check returns nothing,
 * even halfway through the rows.
 */
#include "app/bitmap_reader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace rimbota {
namespace {

std::uint32_t Le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}
std::uint16_t Le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

constexpr std::size_t kFileHeader = 14;
constexpr std::size_t kInfoHeader = 40; // BITMAPINFOHEADER
constexpr std::int64_t kMaxEdge = 1 << 15;

} // namespace

std::optional<QImage> ReadPlainBitmap(QByteArrayView data) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
    const auto size = static_cast<std::size_t>(data.size());
    if (size < kFileHeader + kInfoHeader || bytes[0] != 'B' || bytes[1] != 'M')
        return std::nullopt;
    const std::uint8_t* info = bytes + kFileHeader;
    const std::uint32_t pixelsAt = Le32(bytes + 10);
    const std::int64_t width = static_cast<std::int32_t>(Le32(info + 4));
    // Signed, since a negative height marks rows stored top down; 64 bits leave room for the
    // absolute value of even the lowest 32-bit number.
    const std::int64_t height = static_cast<std::int32_t>(Le32(info + 8));
    const unsigned bits = Le16(info + 14);
    // Only the plain header, one plane, 24 bits or 8 with a palette, no
    // compression (BI_RGB).
    if (Le32(info) != kInfoHeader || Le16(info + 12) != 1 || (bits != 24 && bits != 8) ||
        Le32(info + 16) != 0)
        return std::nullopt;
    const std::int64_t rows = std::llabs(height);
    if (width <= 0 || rows == 0 || width > kMaxEdge || rows > kMaxEdge)
        return std::nullopt;
    const std::size_t bytesPerPixel = bits / 8;
    // Rows are padded to a multiple of four bytes: 5 pixels of 24 bits take 15, and (15 + 3) & ~3
    // gives 16.
    const std::size_t stride =
        (static_cast<std::size_t>(width) * bytesPerPixel + 3) & ~std::size_t{3};
    // Dividing by the stride, at least 4 here, avoids a product that could overflow a 32-bit
    // size_t.
    if (pixelsAt < kFileHeader + kInfoHeader || pixelsAt > size ||
        (size - pixelsAt) / stride < static_cast<std::size_t>(rows))
        return std::nullopt;
    // The palette, four bytes (blue, green, red, unused) a colour, between
    // the header and the pixels.
    QList<QRgb> palette;
    if (bits == 8) {
        const std::uint32_t used = Le32(info + 32);
        const std::size_t colours = used == 0 ? 256 : used;
        // Cannot wrap, as pixelsAt is at least 54 by now. A full palette needs pixelsAt >= 1078:
        // (1078 - 54) / 4 = 256.
        if (colours > 256 || (pixelsAt - kFileHeader - kInfoHeader) / 4 < colours)
            return std::nullopt;
        const std::uint8_t* quad = info + kInfoHeader;
        for (std::size_t i = 0; i < colours; ++i, quad += 4)
            palette.append(qRgb(quad[2], quad[1], quad[0]));
    }

    QImage image(static_cast<int>(width), static_cast<int>(rows),
                 bits == 8 ? QImage::Format_Indexed8 : QImage::Format_RGB32);
    if (image.isNull())
        return std::nullopt;
    if (bits == 8)
        image.setColorTable(palette);
    const bool bottomUp = height > 0; // the usual order: the last row first
    const std::uint8_t* pixels = bytes + pixelsAt;
    uchar* out = image.bits();
    const qsizetype outStride = image.bytesPerLine();
    for (std::int64_t y = 0; y < rows; ++y) {
        const std::uint8_t* in =
            pixels + stride * static_cast<std::size_t>(bottomUp ? rows - 1 - y : y);
        uchar* line = out + outStride * y;
        if (bits == 8) {
            // With a palette of 16 colours, index 15 passes and 16 rejects the whole picture.
            for (std::int64_t x = 0; x < width; ++x)
                if (in[x] >= palette.size()) // a colour the palette lacks
                    return std::nullopt;
            std::memcpy(line, in, static_cast<std::size_t>(width));
        } else {
            auto* rgb = reinterpret_cast<QRgb*>(line);
            // The file stores blue first; qRgb also sets the alpha byte to 255.
            for (std::int64_t x = 0; x < width; ++x, in += 3)
                rgb[x] = qRgb(in[2], in[1], in[0]);
        }
    }
    // The resolution, as Qt's reader takes it from the header.
    if (const auto dpmX = static_cast<std::int32_t>(Le32(info + 24)); dpmX > 0)
        image.setDotsPerMeterX(dpmX);
    if (const auto dpmY = static_cast<std::int32_t>(Le32(info + 28)); dpmY > 0)
        image.setDotsPerMeterY(dpmY);
    return image;
}

} // namespace rimbota
