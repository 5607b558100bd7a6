#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

namespace rimbota {

// A key's normal picture, or its hover picture.
QImage KeyPicture(const QString& name, bool hover = false);
// The same drawn at twice the density.
QImage KeyPicture2x(const QString& name, bool hover = false);
// The log images: 0 error, 1 ok, then arrow, padlock, magnifier, warning.
QIcon LogImage(int index);
// The program's icon, every size.
QIcon ProgramIcon();

} // namespace rimbota
