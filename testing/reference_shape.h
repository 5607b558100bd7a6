#pragma once

// The plain way to build a picture's opaque region: one 1 x 1 rectangle
// joined per opaque pixel. Slow; the reference the fast build is checked and
// measured against.

#include <QImage>
#include <QRegion>

namespace rimbota::test {

QRegion OpaqueRegionPerPixel(const QImage& seeThrough);

} // namespace rimbota::test
