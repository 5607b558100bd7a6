// Draws every picture the remote uses: the keys (normal and hover), the log
// images and the program icon. Run it to regenerate assets/pictures/:
//   rimbota-draw-assets <output folder>
// The output is committed; the build embeds it as Qt resources.

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

namespace {

// The panel colour the keys sit on: edges are smoothed towards it, then
// everything outside the key becomes white, the see-through colour.
const QColor kPanel(0xEF, 0xEF, 0xEF);

enum class Face { Grey, Dark, Blue, Red, Green, Yellow, Cyan };

struct Palette {
    QColor top, bottom, border, ink;
};

// Hover colours are worked out from the normal ones, so a new face needs one entry here. The ink
// is not changed for hover; DrawKey() does that for grey keys.
Palette ColoursOf(Face face, bool hover) {
    Palette p;
    switch (face) {
    case Face::Grey:
        p = {QColor(0xF4, 0xF5, 0xF7), QColor(0xB9, 0xBD, 0xC4), QColor(0x7C, 0x82, 0x8C),
             QColor(0x25, 0x29, 0x30)};
        break;
    case Face::Dark:
        p = {QColor(0x5A, 0x5F, 0x68), QColor(0x22, 0x25, 0x2B), QColor(0x10, 0x12, 0x16),
             QColor(0xF2, 0xF4, 0xF7)};
        break;
    case Face::Blue:
        p = {QColor(0x5B, 0x9B, 0xE8), QColor(0x1E, 0x55, 0xA8), QColor(0x12, 0x33, 0x6A),
             Qt::white};
        break;
    case Face::Red:
        p = {QColor(0xF0, 0x5A, 0x4F), QColor(0xB8, 0x1D, 0x1D), QColor(0x70, 0x10, 0x10),
             Qt::white};
        break;
    case Face::Green:
        p = {QColor(0x5C, 0xD0, 0x6A), QColor(0x1E, 0x8E, 0x33), QColor(0x0F, 0x55, 0x1C),
             Qt::white};
        break;
    case Face::Yellow:
        p = {QColor(0xFF, 0xE0, 0x5A), QColor(0xE0, 0xA8, 0x10), QColor(0x86, 0x62, 0x05),
             QColor(0x30, 0x24, 0x00)};
        break;
    case Face::Cyan:
        p = {QColor(0x52, 0xC8, 0xF0), QColor(0x10, 0x7E, 0xC8), QColor(0x0A, 0x46, 0x75),
             Qt::white};
        break;
    }
    if (hover) {
        // The same key lit in blue: a brighter face and a blue rim.
        p.top = p.top.lighter(118);
        // Each channel is averaged with the blue (0x2A, 0x8C, 0xFF), so the lit key keeps a trace
        // of its own colour: grey's (185, 189, 196) becomes (113, 164, 225).
        p.bottom = QColor::fromRgb((p.bottom.red() + 0x2A) / 2, (p.bottom.green() + 0x8C) / 2,
                                   (p.bottom.blue() + 0xFF) / 2);
        p.border = QColor(0x1E, 0x7C, 0xFF);
    }
    return p;
}

using Symbol = std::function<void(QPainter&, const QRectF& face, const QColor& ink)>;

// A key as drawn on the light grey panel, and how much of each of its pixels
// the key covers (0 to 255; 0 outside its shape): where the cover is below
// 255 the panel shows through, so the key can be laid on any other panel.
struct DrawnKey {
    QImage picture;
    QImage cover; // 8-bit grey
};

// A key: a rounded body with a soft shadow, a glossy face and its symbol.
// The key's body fills bodySize at the top left of the picture: the part of
// the picture that its button shows. The rest stays see-through.
// A key, scale times as many pixels each way (2 for screens of twice the
// density); shapes and sizes are given in the 1x pixels.
DrawnKey DrawKey(QSize size, QSize bodySize, Face face, bool hover, qreal radius,
                 const Symbol& symbol, bool oval = false, int scale = 1) {
    // The smaller of picture and body counts, as a hover picture can be lower than the body:
    // "down" has a 75 x 48 body but a 75 x 46 hover picture, which gives 72 x 42. The margins
    // leave room for the rim and, below, the shadow.
    const QRectF body = QRectF(QPointF(1.5, 1.5), QSizeF(size.boundedTo(bodySize)) - QSizeF(3, 4));
    const Palette c = ColoursOf(face, hover);
    // An oval takes its radius from the rectangle it is given, not from the radius argument, so
    // body and gloss each end in half circles: 18.5 for the "sendtext" body of 110 x 37.
    auto shape = [&](const QRectF& r) {
        QPainterPath path;
        if (oval)
            path.addRoundedRect(r, r.height() / 2, r.height() / 2);
        else
            path.addRoundedRect(r, radius, radius);
        return path;
    };
    // Run twice, over the panel colour and over nothing. Both runs must draw the same, or the
    // cover would not match the picture.
    auto paint = [&](QImage& canvas) {
        QPainter p(&canvas);
        p.scale(scale, scale);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        // Shadow under the key.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 60));
        p.drawPath(shape(body.translated(0, 1.5)));
        // Body.
        QLinearGradient g(body.topLeft(), body.bottomLeft());
        g.setColorAt(0, c.top);
        g.setColorAt(1, c.bottom);
        p.setBrush(g);
        // A pen is centred on its path, so the hover rim reaches 0.8 outside the body; the shape
        // mask below is grown by 1 to hold it.
        p.setPen(QPen(c.border, hover ? 1.6 : 1.0));
        p.drawPath(shape(body));
        // Gloss on the upper half.
        QRectF gloss = body.adjusted(2, 1.5, -2, -body.height() * 0.5);
        QLinearGradient gl(gloss.topLeft(), gloss.bottomLeft());
        gl.setColorAt(0, QColor(255, 255, 255, face == Face::Grey ? 150 : 90));
        gl.setColorAt(1, QColor(255, 255, 255, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(gl);
        p.drawPath(shape(gloss));
        symbol(p, body.adjusted(3, 3, -3, -3),
               hover && face == Face::Grey ? QColor(0x10, 0x3C, 0x90) : c.ink);
    };
    QImage image(size * scale, QImage::Format_RGB32);
    image.fill(kPanel);
    paint(image);
    // In the panel picture the key's transparency is lost in the blend; this copy keeps it, and
    // its alpha becomes the cover.
    QImage alone(size * scale, QImage::Format_ARGB32_Premultiplied);
    alone.fill(Qt::transparent);
    paint(alone);
    // See-through is decided by the key's shape, not by colour: outside it
    // every pixel becomes white, the see-through colour; inside it nothing may
    // stay pure white (white ink would let clicks fall through the letters).
    QImage shapeMask(size * scale, QImage::Format_ARGB32_Premultiplied);
    shapeMask.fill(Qt::transparent);
    {
        QPainter m(&shapeMask);
        m.scale(scale, scale);
        m.setRenderHint(QPainter::Antialiasing);
        m.setPen(Qt::NoPen);
        m.setBrush(Qt::black);
        QPainterPath path;
        // Has to follow the same radius rule as shape(), or the mask's corners would not fit the
        // key's.
        const qreal r = oval ? body.height() / 2 : radius;
        path.addRoundedRect(body.adjusted(-1, -1, 1, 1), r, r);
        path.addRoundedRect(body.translated(0, 1.5).adjusted(-1, -1, 1, 1), r, r);
        // Under the default odd-even rule the overlap, nearly the whole key, would count as
        // outside and be turned white.
        path.setFillRule(Qt::WindingFill); // the two outlines overlap
        m.drawPath(path);
    }
    QImage cover(size * scale, QImage::Format_Grayscale8);
    for (int y = 0; y < image.height(); ++y) {
        uchar* coverLine = cover.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            // The slightest touch of the mask counts as inside, so half-covered edge pixels keep
            // their panel-blended colour instead of turning white.
            const bool inside = qAlpha(shapeMask.pixel(x, y)) != 0;
            const QRgb px = image.pixel(x, y);
            // 255 on the body, 60 where only the full shadow lies, in between along smoothed
            // edges, and 0 in the mask's margin where nothing was painted.
            coverLine[x] = inside ? uchar(qAlpha(alone.pixel(x, y))) : 0;
            // Only the low 24 bits are compared, as the alpha byte of an opaque pixel is 0xFF.
            // White ink inside the key becomes (254, 254, 254), which looks the same but is not
            // taken for see-through.
            if (!inside)
                image.setPixel(x, y, qRgb(255, 255, 255));
            else if ((px & 0xFFFFFF) == 0xFFFFFF)
                image.setPixel(x, y, qRgb(254, 254, 254));
        }
    }
    return {image, cover};
}

// Pixel sizes are whole numbers, so halves round up: 7.5 gives 8 and 9.5 gives 10. They are 1x
// pixels; the painter's scale enlarges them.
QFont Font(qreal pixels, bool bold = true) {
    QFont f("DejaVu Sans");
    f.setPixelSize(static_cast<int>(std::lround(pixels)));
    f.setBold(bold);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

Symbol Text(const QString& text, qreal pixels, qreal dy = 0) {
    return [=](QPainter& p, const QRectF& r, const QColor& ink) {
        p.setFont(Font(pixels));
        p.setPen(ink);
        p.drawText(r.translated(0, dy), Qt::AlignCenter, text);
    };
}

// Symbols drawn as filled paths in the face's ink.
Symbol Path(std::function<QPainterPath(const QRectF&)> make, bool stroke = false,
            qreal width = 2.2) {
    // make is asked for the path at paint time, when the face rectangle is known. An open path
    // such as a chevron needs stroke: filling would close it into a triangle.
    return [=](QPainter& p, const QRectF& r, const QColor& ink) {
        const QPainterPath path = make(r);
        if (stroke) {
            p.setPen(QPen(ink, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
        }
        p.drawPath(path);
    };
}

// An open two-line arrow centred in r, s to each side and s deep. With s = 9 the up arrow runs
// from (-9, 4.5) over (0, -4.5) to (9, 4.5) around the centre. A dir other than 0, 1 or 2 points
// right.
QPainterPath Chevron(const QRectF& r, int dir /*0 up 1 down 2 left 3 right*/, qreal s) {
    const QPointF c = r.center();
    QPainterPath path;
    switch (dir) {
    case 0:
        path.moveTo(c + QPointF(-s, s / 2));
        path.lineTo(c + QPointF(0, -s / 2));
        path.lineTo(c + QPointF(s, s / 2));
        break;
    case 1:
        path.moveTo(c + QPointF(-s, -s / 2));
        path.lineTo(c + QPointF(0, s / 2));
        path.lineTo(c + QPointF(s, -s / 2));
        break;
    case 2:
        path.moveTo(c + QPointF(s / 2, -s));
        path.lineTo(c + QPointF(-s / 2, 0));
        path.lineTo(c + QPointF(s / 2, s));
        break;
    default:
        path.moveTo(c + QPointF(-s / 2, -s));
        path.lineTo(c + QPointF(s / 2, 0));
        path.lineTo(c + QPointF(-s / 2, s));
        break;
    }
    return path;
}

// The point lies exactly at tip, the base w behind it. For "play" the tip is 6 right of the centre
// and w is 11, so the base stands 5 left of it.
QPainterPath Triangle(QPointF tip, qreal w, qreal h, bool right) {
    QPainterPath path;
    const qreal dir = right ? 1 : -1;
    path.moveTo(tip);
    path.lineTo(tip + QPointF(-dir * w, -h / 2));
    path.lineTo(tip + QPointF(-dir * w, h / 2));
    path.closeSubpath();
    return path;
}

// Small caption under a symbol for the corner keys.
Symbol Captioned(const QString& caption, const Symbol& icon) {
    return [=](QPainter& p, const QRectF& r, const QColor& ink) {
        // Icon and caption share a thin band. On a 50 x 50 body the face is 41 x 40: the icon gets
        // the upper 24.8 pixels, the caption starts at 24 and, let out by 2 on each side, is 45
        // wide.
        const QRectF top(r.left(), r.top(), r.width(), r.height() * 0.62);
        icon(p, top, ink);
        // Longer captions are set smaller: "TOOLS" with five letters is drawn at 10 pixels,
        // "RETURN" with six at 9, after the rounding in Font().
        p.setFont(Font(caption.size() > 5 ? 8.5 : 9.5));
        p.setPen(ink);
        p.drawText(
            QRectF(r.left() - 2, r.top() + r.height() * 0.60, r.width() + 4, r.height() * 0.40),
            Qt::AlignCenter, caption);
    };
}

// One key to draw. normal and over are the picture sizes of its two states, body the part the key
// fills at the top left of both. The name goes into the file names, so it has to be unique; the
// radius does not count for an oval.
struct KeySpec {
    QString name;
    Face face;
    QSize normal, over, body;
    qreal radius;
    Symbol symbol;
    bool oval = false;
    // Only the 1x normal picture is then stored with a palette, through ToIndexed8(); hover and 2x
    // pictures are not.
    bool indexedNormal = false;
};

// The symbols have fixed sizes in 1x pixels, placed from the face's centre or top. They do not
// shrink with the key, so a smaller body needs its symbol looked at again.
QList<KeySpec> Keys() {
    const qreal r = 6;
    auto power = [](QPainter& p, const QRectF& rc, const QColor& ink) {
        // The face of a 49 x 33 body is only 40 x 23. The 13 pixel symbol hangs from its top and
        // the words get the 11 pixels from 12 downwards, so neither can grow without crowding the
        // other.
        const QRectF icon(rc.center().x() - 6.5, rc.top() - 0.5, 13, 13);
        p.setPen(QPen(QColor(0xE0, 0x22, 0x22), 2.2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawArc(icon, 130 * 16, -260 * 16);
        p.drawLine(QPointF(icon.center().x(), icon.top() - 0.5),
                   QPointF(icon.center().x(), icon.center().y()));
        p.setFont(Font(7.5));
        p.setPen(ink);
        p.drawText(QRectF(rc.left() - 3, rc.top() + 12, rc.width() + 6, rc.height() - 12),
                   Qt::AlignCenter, "Power off");
    };
    auto mute = [](QPainter& p, const QRectF& rc, const QColor& ink) {
        // Shifted left by 4 to balance the pair: the speaker then spans 11 to 1.5 left of the
        // key's centre, the cross 2 to 10 right of it.
        const QPointF c = rc.center() + QPointF(-4, 0);
        QPainterPath speaker;
        speaker.moveTo(c + QPointF(-7, -3.5));
        speaker.lineTo(c + QPointF(-3, -3.5));
        speaker.lineTo(c + QPointF(2.5, -8.5));
        speaker.lineTo(c + QPointF(2.5, 8.5));
        speaker.lineTo(c + QPointF(-3, 3.5));
        speaker.lineTo(c + QPointF(-7, 3.5));
        speaker.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawPath(speaker);
        p.setPen(QPen(QColor(0xD0, 0x1C, 0x1C), 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c + QPointF(6, -5), c + QPointF(14, 5));
        p.drawLine(c + QPointF(14, -5), c + QPointF(6, 5));
    };
    auto enter = [](QPainter& p, const QRectF& rc, const QColor& ink) {
        const QPointF c = rc.center();
        p.setPen(QPen(ink, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        QPainterPath arrow;
        arrow.moveTo(c + QPointF(11, -11));
        arrow.lineTo(c + QPointF(11, 4));
        arrow.lineTo(c + QPointF(-10, 4));
        p.drawPath(arrow);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        // The head's base is at -8, past the shaft's end at -10, so it hides the shaft's round
        // cap.
        p.drawPath(Triangle(c + QPointF(-16, 4), 8, 13, false));
        p.setPen(QPen(QColor(255, 255, 255, 60), 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, 24, 24);
    };
    auto tools = [](QPainter& p, const QRectF& rc, const QColor& ink) {
        const QPointF c = rc.center();
        p.setPen(QPen(ink, 2.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c + QPointF(-6, 6), c + QPointF(4, -4));
        p.setBrush(Qt::NoBrush);
        // drawArc() takes sixteenths of a degree, anticlockwise from three o'clock. From 200
        // degrees a sweep of 250 ends at 450, which is the top, so the gap of 110 degrees faces
        // the upper left.
        p.drawArc(QRectF(c + QPointF(1, -9), QSizeF(8, 8)), 200 * 16, 250 * 16);
    };
    auto info = [](QPainter& p, const QRectF& rc, const QColor& ink) {
        const QPointF c = rc.center();
        p.setPen(QPen(ink, 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, 8.5, 8.5);
        p.setFont(Font(12));
        p.drawText(QRectF(c.x() - 8, c.y() - 8.5, 16, 17), Qt::AlignCenter, "i");
    };
    auto back = [](QPainter& p, const QRectF& rc, const QColor& ink) {
        const QPointF c = rc.center();
        p.setPen(QPen(ink, 2.4, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // A negative sweep runs clockwise: from the top by way of right and bottom to 200 degrees,
        // a little below the left. The head sits on the arc's start.
        p.drawArc(QRectF(c.x() - 7, c.y() - 7, 14, 13), 90 * 16, -250 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawPath(Triangle(c + QPointF(-5, -7), 6, 8, false));
    };
    auto exitSym = [](QPainter& p, const QRectF& rc, const QColor& ink) {
        const QPointF c = rc.center();
        p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF(
            {c + QPointF(1, -8), c + QPointF(-7, -8), c + QPointF(-7, 8), c + QPointF(1, 8)}));
        // The shaft ends at 8, inside the head, which reaches from 5 to 11.
        p.drawLine(c + QPointF(-2, 0), c + QPointF(8, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawPath(Triangle(c + QPointF(11, 0), 6, 9, true));
    };
    auto rewind = [](QPainter& p, const QRectF& rc, const QColor& ink) {
        const QPointF c = rc.center();
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        // The second head starts where the first one ends: with tips at -9 and 0 and a width of 9
        // each, the pair fills -9 to 9, evenly about the centre.
        p.drawPath(Triangle(c + QPointF(-9, 0), 9, 12, false));
        p.drawPath(Triangle(c + QPointF(0, 0), 9, 12, false));
    };
    auto ff = [](QPainter& p, const QRectF& rc, const QColor& ink) {
        const QPointF c = rc.center();
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawPath(Triangle(c + QPointF(9, 0), 9, 12, true));
        p.drawPath(Triangle(c + QPointF(0, 0), 9, 12, true));
    };
    auto play = [](QPainter& p, const QRectF& rc, const QColor& ink) {
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawPath(Triangle(rc.center() + QPointF(6, 0), 11, 14, true));
    };
    auto pause = [](QPainter& p, const QRectF& rc, const QColor& ink) {
        const QPointF c = rc.center();
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawRoundedRect(QRectF(c.x() - 6, c.y() - 7, 4, 14), 1, 1);
        p.drawRoundedRect(QRectF(c.x() + 2, c.y() - 7, 4, 14), 1, 1);
    };
    auto stop = [](QPainter& p, const QRectF& rc, const QColor& ink) {
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawRoundedRect(QRectF(rc.center().x() - 6, rc.center().y() - 6, 12, 12), 1.5, 1.5);
    };
    // The ink is ignored: the dot is the same red in both states.
    auto rec = [](QPainter& p, const QRectF& rc, const QColor&) {
        QRadialGradient g(rc.center() + QPointF(-2, -2), 9);
        g.setColorAt(0, QColor(0xFF, 0x70, 0x70));
        g.setColorAt(1, QColor(0xD0, 0x10, 0x10));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(rc.center(), 7, 7);
    };
    auto chevron = [](int dir, qreal s) {
        return Path([=](const QRectF& rc) { return Chevron(rc, dir, s); }, true, 3.2);
    };
    // Values are matched to KeySpec by position, so swapping two sizes or the two flags still
    // compiles. A key with a palette that is not oval, such as "mute", has to spell out false
    // before its true.
    return {
        {"enter", Face::Dark, {75, 75}, {75, 75}, {75, 75}, 37, enter, true},
        {"down", Face::Dark, {75, 48}, {75, 46}, {75, 48}, 14, chevron(1, 9)},
        {"up", Face::Dark, {75, 48}, {75, 46}, {73, 48}, 14, chevron(0, 9)},
        {"right", Face::Dark, {47, 73}, {47, 73}, {47, 73}, 14, chevron(3, 9)},
        {"left", Face::Dark, {47, 73}, {47, 73}, {43, 73}, 14, chevron(2, 9)},
        {"red", Face::Red, {50, 35}, {50, 35}, {50, 35}, r, Text("A", 15)},
        {"green", Face::Green, {50, 35}, {50, 35}, {50, 35}, r, Text("B", 15)},
        {"yellow", Face::Yellow, {50, 35}, {50, 35}, {50, 35}, r, Text("C", 15)},
        {"cyan", Face::Cyan, {50, 35}, {50, 35}, {50, 35}, r, Text("D", 15)},
        {"tools", Face::Dark, {50, 53}, {50, 53}, {50, 50}, 10, Captioned("TOOLS", tools)},
        {"info", Face::Dark, {50, 53}, {50, 53}, {50, 50}, 10, Captioned("INFO", info)},
        {"return", Face::Dark, {50, 53}, {50, 53}, {50, 50}, 10, Captioned("RETURN", back)},
        {"exit", Face::Dark, {50, 53}, {50, 53}, {50, 50}, 10, Captioned("EXIT", exitSym)},
        {"mute", Face::Grey, {50, 34}, {50, 34}, {50, 34}, r, mute, false, true},
        {"power", Face::Grey, {50, 36}, {50, 36}, {49, 33}, r, power},
        {"source", Face::Grey, {50, 34}, {50, 36}, {50, 33}, r, Text("Source", 10), false, true},
        {"rewind", Face::Dark, {50, 40}, {50, 40}, {36, 33}, 8, rewind},
        {"pause", Face::Dark, {50, 40}, {50, 37}, {39, 33}, 8, pause},
        {"play", Face::Dark, {50, 40}, {50, 40}, {39, 33}, 8, play},
        {"rec", Face::Dark, {50, 38}, {50, 38}, {39, 33}, 8, rec},
        {"stop", Face::Dark, {50, 40}, {50, 40}, {39, 33}, 8, stop},
        {"ff", Face::Dark, {50, 39}, {50, 39}, {48, 33}, 8, ff},
        {"menu", Face::Blue, {50, 40}, {50, 40}, {50, 40}, 8, Text("MENU", 11)},
        {"smart", Face::Blue, {50, 40}, {50, 40}, {49, 40}, 8, Text("SMART", 9.5)},
        {"sendtext", Face::Dark, {124, 50}, {124, 50}, {113, 41}, 20, Text("SEND TEXT", 13), true},
    };
}

// The program icon: an orange radio mast sending blue waves, all of it on the
// 64 x 64 canvas (packaging/org.rimbota.Rimbota.svg is the same drawing).
QImage DrawIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // From here on everything is placed on the 64 x 64 grid: at size 16 one unit is a quarter
    // pixel.
    p.scale(size / 64.0, size / 64.0);
    const QColor orange(0xF2, 0x7A, 0x12), darkOrange(0xB8, 0x52, 0x00), blue(0x1E, 0x88, 0xE5);
    // Mast: a tapering lattice tower.
    p.setPen(QPen(darkOrange, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(orange);
    p.drawPolygon(QPolygonF({QPointF(32, 29), QPointF(42, 61), QPointF(22, 61)}));
    // Small icons get thicker rungs so that they stay visible: at 16 pixels 2.4 units make 0.6
    // pixel, where 1.6 would make 0.4.
    p.setPen(QPen(QColor(0xFF, 0xE0, 0xB0), size >= 32 ? 1.6 : 2.4));
    p.drawLine(QPointF(28.8, 40), QPointF(35.2, 40));
    p.drawLine(QPointF(26.5, 49), QPointF(37.5, 49));
    p.drawLine(QPointF(24.5, 57), QPointF(39.5, 57));
    // Antenna tip.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xE5, 0x39, 0x35));
    p.drawEllipse(QPointF(32, 26), 4.5, 4.5);
    // Waves.
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 3; ++i) {
        // Radii of 7, 13 and 19 around the antenna tip, with lines of 4, 3.4 and 2.8. The
        // outermost edge lies 26 - 19 - 1.4 = 5.6 below the top; a fourth wave would leave the
        // canvas.
        const qreal rad = 7 + i * 6;
        p.setPen(QPen(blue, 4 - i * 0.6, Qt::SolidLine, Qt::RoundCap));
        const QRectF arc(32 - rad, 26 - rad, 2 * rad, 2 * rad);
        // The two strokes of 60 degrees meet at the top and make one arc from 30 to 150.
        p.drawArc(arc, 30 * 16, 60 * 16);
        p.drawArc(arc, 90 * 16, 60 * 16);
    }
    return image;
}

// Log images: 16 x 16 with alpha.
QImage DrawLogImage(int which) {
    // which is the place of the picture's name in main()'s logNames, so both have to keep the same
    // order. A number outside 0 to 4 draws the warning.
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QPen white(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // With its 1 pixel rim centred on the circle, the disc spans exactly 0 to 16. It leaves its
    // thin rim pen set, so a sign on top has to set its own.
    auto disc = [&](QColor c) {
        p.setPen(QPen(c.darker(140), 1));
        p.setBrush(c);
        p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    };
    switch (which) {
    case 0: // error: red disc, white cross
        disc(QColor(0xE5, 0x39, 0x35));
        p.setPen(white);
        p.drawLine(QPointF(5, 5), QPointF(11, 11));
        p.drawLine(QPointF(11, 5), QPointF(5, 11));
        break;
    case 1: // ok: green disc, white tick
        disc(QColor(0x2E, 0xA0, 0x43));
        p.setPen(white);
        p.drawPolyline(QPolygonF({QPointF(4.5, 8.5), QPointF(7, 11), QPointF(11.5, 5)}));
        break;
    case 2: // blue disc with an arrow
        disc(QColor(0x1E, 0x88, 0xE5));
        p.setPen(white);
        p.drawLine(QPointF(4.5, 8), QPointF(11, 8));
        p.drawPolyline(QPolygonF({QPointF(8.5, 5), QPointF(11.5, 8), QPointF(8.5, 11)}));
        break;
    case 3: // padlock
        p.setPen(QPen(QColor(0x60, 0x60, 0x60), 1.8));
        p.setBrush(Qt::NoBrush);
        // Only the upper half of the oval is drawn, ending at height 6; the two lines carry it
        // down to 8, and the lock's body, painted last from 7.5, covers their ends.
        p.drawArc(QRectF(4.5, 1.5, 7, 9), 0, 180 * 16);
        p.drawLine(QPointF(4.5, 6), QPointF(4.5, 8));
        p.drawLine(QPointF(11.5, 6), QPointF(11.5, 8));
        p.setPen(QPen(QColor(0x8A, 0x64, 0x00), 1));
        p.setBrush(QColor(0xF2, 0xC0, 0x1E));
        p.drawRoundedRect(QRectF(2.5, 7.5, 11, 7.5), 1.5, 1.5);
        break;
    case 4: // magnifying glass
        p.setPen(QPen(QColor(0x40, 0x40, 0x48), 2));
        p.setBrush(QColor(0xBF, 0xE3, 0xFF));
        p.drawEllipse(QRectF(1.5, 1.5, 9, 9));
        p.setPen(QPen(QColor(0x40, 0x40, 0x48), 2.6, Qt::SolidLine, Qt::RoundCap));
        // Starts at the lens's rim: with its centre at 6 and a radius of 4.5, the edge on the
        // diagonal is near 9.2.
        p.drawLine(QPointF(9.5, 9.5), QPointF(14, 14));
        break;
    default: // warning triangle
        p.setPen(QPen(QColor(0x9A, 0x6A, 0x00), 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(QColor(0xFF, 0xC1, 0x07));
        p.drawPolygon(QPolygonF({QPointF(8, 1), QPointF(15.2, 14.5), QPointF(0.8, 14.5)}));
        p.setPen(QPen(Qt::black, 1.8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8, 5.5), QPointF(8, 9.5));
        p.drawPoint(QPointF(8, 12.2));
        break;
    }
    return image;
}

// An 8-bit palette picture of a key: white (entry 0) only where the key is
// see-through, every other colour rounded into the remaining 255 entries.
QImage ToIndexed8(const QImage& key) {
    const QImage rgb = key.convertToFormat(QImage::Format_RGB32);
    // The finest rounding that fits wins: the masks keep 5, 4, 3, then 2 high bits of a channel.
    // Two bits leave at most 4 x 4 x 4 = 64 colours besides white, so the last mask fits for any
    // picture. The cleared low bits also keep a rounded colour from being white: 254 becomes 248.
    for (unsigned keep : {0xF8u, 0xF0u, 0xE0u, 0xC0u}) {
        auto round = [keep](QRgb c) {
            return qRgb(int(unsigned(qRed(c)) & keep), int(unsigned(qGreen(c)) & keep),
                        int(unsigned(qBlue(c)) & keep));
        };
        QVector<QRgb> table{qRgb(255, 255, 255)};
        QHash<QRgb, int> index;
        bool fits = true;
        for (int y = 0; y < rgb.height() && fits; ++y)
            for (int x = 0; x < rgb.width() && fits; ++x) {
                const QRgb c = rgb.pixel(x, y);
                if ((c & 0xFFFFFF) == 0xFFFFFF || index.contains(round(c)))
                    continue;
                // The new colour's number is the table's size before it is appended, so these two
                // lines must keep their order.
                index.insert(round(c), int(table.size()));
                table.append(round(c));
                // An 8-bit pixel can name entries 0 to 255. A 257th colour ends both loops, and
                // the next, coarser mask is tried.
                fits = table.size() <= 256;
            }
        if (!fits)
            continue;
        QImage out(rgb.size(), QImage::Format_Indexed8);
        out.setColorTable(table);
        // Zero the padding at the end of each row too (fill() leaves it), so the
        // file is the same at every run.
        std::memset(out.bits(), 0, static_cast<std::size_t>(out.sizeInBytes()));
        for (int y = 0; y < rgb.height(); ++y)
            for (int x = 0; x < rgb.width(); ++x) {
                const QRgb c = rgb.pixel(x, y);
                // setPixel() takes an entry number here, not a colour. White is tested before
                // rounding, which would turn 255 and 254 both into 248 and so mix see-through with
                // white ink.
                out.setPixel(x, y, (c & 0xFFFFFF) == 0xFFFFFF ? 0u : uint(index.value(round(c))));
            }
        return out;
    }
    return rgb.convertToFormat(QImage::Format_Indexed8);
}

bool Save(const QImage& image, const QString& path) {
    if (!image.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // Text cannot be drawn without a QGuiApplication. It also takes the options it knows out of
    // argc and argv, so the folder is read after it.
    QGuiApplication app(argc, argv);
    const QString out =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("assets/pictures");
    QDir().mkpath(out);
    bool ok = true;
    // Each key picture has its cover in cover/, under the same name.
    QDir().mkpath(out + "/cover");
    // Covers are stored as .png: "key_red.bmp" has "cover/key_red.png", while a name that already
    // ends in .png stays the same. Where the picture could not be written, its cover is not tried.
    auto saveKey = [&](const DrawnKey& key, const QImage& picture, const QString& file) {
        return Save(picture, out + "/" + file) &&
               Save(key.cover, out + "/cover/" + QString(file).replace(".bmp", ".png"));
    };
    for (const KeySpec& k : Keys()) {
        const DrawnKey normal =
            DrawKey(k.normal, k.body, k.face, false, k.radius, k.symbol, k.oval);
        // The save stands before ok, here and below, so that after a failure the remaining
        // pictures are still written; the other way round && would skip them.
        ok = saveKey(normal,
                     k.indexedNormal ? ToIndexed8(normal.picture)
                                     : normal.picture.convertToFormat(QImage::Format_RGB888),
                     "key_" + k.name + ".bmp") &&
             ok;
        const DrawnKey over = DrawKey(k.over, k.body, k.face, true, k.radius, k.symbol, k.oval);
        ok = saveKey(over, over.picture.convertToFormat(QImage::Format_RGB888),
                     "key_" + k.name + "_over.bmp") &&
             ok;
        // The same at twice the density, for HiDPI screens.
        const DrawnKey normal2x =
            DrawKey(k.normal, k.body, k.face, false, k.radius, k.symbol, k.oval, 2);
        ok = saveKey(normal2x, normal2x.picture, "key_" + k.name + "@2x.png") && ok;
        const DrawnKey over2x =
            DrawKey(k.over, k.body, k.face, true, k.radius, k.symbol, k.oval, 2);
        ok = saveKey(over2x, over2x.picture, "key_" + k.name + "_over@2x.png") && ok;
    }
    // In the order of DrawLogImage()'s cases: 0 is the error, and 5 falls to its default, the
    // warning.
    static const char* logNames[] = {"log_error", "log_ok",     "log_arrow",
                                     "log_lock",  "log_search", "log_warning"};
    for (int i = 0; i < 6; ++i)
        ok = Save(DrawLogImage(i), out + "/" + logNames[i] + ".png") && ok;
    for (int size : {16, 22, 32, 48, 64, 128, 256})
        ok = Save(DrawIcon(size), out + QString("/rimbota_%1.png").arg(size)) && ok;
    // One failed save is enough for exit status 1, which a calling script can test.
    return ok ? 0 : 1;
}
