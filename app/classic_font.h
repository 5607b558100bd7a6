#pragma once

#include <QFont>
#include <QStringList>

namespace rimbota {

// The windows' default font: 8 point "MS Sans Serif" (11 pixels at 96 dpi),
// or the nearest sans-serif font this desktop has.
QFont ClassicFont(int pixelSize = 11, bool bold = false);

} // namespace rimbota
