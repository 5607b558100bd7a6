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

// picture with its outer edge (three rings of pixels: the smoothed outline and
// the soft shadow under it) smoothed against panel instead of the grey it
// was drawn on: each edge pixel keeps its share of the key's own colour (its
// inner neighbour's) and takes the rest from panel. Nothing changes when the
// two greys are close; see-through pixels stay as they are.
QImage EdgesAgainst(const QImage& picture, const QColor& panel);

// The log images: 0 error, 1 ok, then arrow, padlock, magnifier, warning.
QIcon LogImage(int index);
// The program's icon, every size; each size's file is read when first needed.
QIcon ProgramIcon();

} // namespace rimbota
