#pragma once

// See-through pixels of a picture and the window shape made of the others.
// A picture with an alpha channel is see-through where its alpha is 0; a
// picture without one is see-through in the colour of its bottom-left pixel,
// as transparent bitmaps are drawn; a two-colour (1-bit) one, in white.

#include <QImage>
#include <QRegion>

namespace rimbota {

// True when the picture holds a graphic of non-zero width and height.
bool IsUsable(const QImage& picture);

// The picture as premultiplied ARGB with its see-through pixels cleared.
QImage WithSeeThrough(const QImage& picture);

// The region of opaque pixels of a WithSeeThrough() image, built from runs of
// pixels in each row; empty when every pixel is see-through.
QRegion OpaqueRegion(const QImage& seeThrough);

} // namespace rimbota
