#pragma once

// A reader for the kinds of bitmap file the program's own pictures are:
// Windows BMP, uncompressed, of 24 bits a pixel or 8 with a palette. Qt's reader handles every
// kind and costs many times more per pixel; the remote reads 25 before its
// first frame.

#include <QByteArrayView>
#include <QImage>
#include <optional>

namespace rimbota {

// The picture in data as Qt's reader gives it (Format_RGB32, or
// Format_Indexed8 with the file's palette), or nothing when data is not a
// complete file of those kinds (the caller then asks Qt's reader).
std::optional<QImage> ReadPlainBitmap(QByteArrayView data);

} // namespace rimbota
