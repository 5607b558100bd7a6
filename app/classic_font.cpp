/*
 * Lists font families in order of preference, so Qt falls back to the next where one is not
 * installed.
 */
#include "app/classic_font.h"

namespace rimbota {

QFont ClassicFont(int pixelSize, bool bold) {
    QFont font;
    font.setFamilies(QStringList{"MS Sans Serif", "Microsoft Sans Serif", "Liberation Sans",
                                 "Arial", "DejaVu Sans Condensed", "DejaVu Sans"});
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

} // namespace rimbota
