/*
 * Visits each pixel and joins its square when alpha is above zero, so even a faint pixel counts as
 * opaque.
 */
#include "testing/reference_shape.h"

namespace rimbota::test {

QRegion OpaqueRegionPerPixel(const QImage& seeThrough) {
    QRegion region;
    for (int y = 0; y < seeThrough.height(); ++y)
        for (int x = 0; x < seeThrough.width(); ++x)
            if (qAlpha(seeThrough.pixel(x, y)) != 0)
                region = region.united(QRect(x, y, 1, 1));
    return region;
}

} // namespace rimbota::test
