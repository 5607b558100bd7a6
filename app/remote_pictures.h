#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

namespace rimbota {

// One of the program's own pictures, read in the format its name ends in
// (".bmp", ".png").
QImage ReadPicture(const QString& file);

// A key's normal picture, or its hover picture.
QImage KeyPicture(const QString& name, bool hover = false);
// The same drawn at twice the density.
QImage KeyPicture2x(const QString& name, bool hover = false);
// The light grey the key pictures' edges were smoothed against.
inline const QColor kKeysDrawnOn(0xEF, 0xEF, 0xEF);

// How much of each pixel of a key's picture the key itself covers, 0 to 255
// (8-bit grey): below 255 the grey it was drawn on shows through.
QImage KeyCover(const QString& name, bool hover = false, bool dense = false);

// picture laid on panel instead of the grey it was drawn on: where cover
// says the key covers a pixel only in part (its smoothed outline, the soft
// shadow, the corners of its shape), the part that showed the grey shows
// panel; what the key covers in full stays as it is. Nothing changes when
// the two greys are close or the cover does not fit the picture.
QImage EdgesAgainst(const QImage& picture, const QImage& cover, const QColor& panel);

// A key's picture (hover, twice the density) on panel; the cover is read
// only when panel is not the grey the keys were drawn on.
QImage KeyPictureOn(const QString& name, const QColor& panel, bool hover = false,
                    bool dense = false);

// The log images: 0 error, 1 ok, then arrow, padlock, magnifier, warning.
QIcon LogImage(int index);
// The program's icon, every size; each size's file is read when first needed.
QIcon ProgramIcon();

} // namespace rimbota
