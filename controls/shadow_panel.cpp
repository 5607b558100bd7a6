#include "controls/shadow_panel.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <algorithm>

namespace rimbota {
namespace {

// Edges of a rectangle; right and bottom exclusive.
struct Edges {
    int left, top, right, bottom;
};

// One pixel-wide line from a to b, axis-aligned, leaving out b's pixel (as
// a pen draws a polyline), in either direction.
void Line(QPainter& p, QPoint a, QPoint b, const QColor& colour) {
    if (a == b)
        return;
    const QPoint last = a.x() == b.x() ? QPoint(a.x(), b.y() + (b.y() > a.y() ? -1 : 1))
                                       : QPoint(b.x() + (b.x() > a.x() ? -1 : 1), a.y());
    p.fillRect(QRect(QPoint(std::min(a.x(), last.x()), std::min(a.y(), last.y())),
                     QPoint(std::max(a.x(), last.x()), std::max(a.y(), last.y()))),
               colour);
}

// A 3-D frame of width w on r: from the bottom-left corner up to the
// top-left and on to the top-right corner in top, then down to the
// bottom-right and back to (and including) the bottom-left corner in
// bottom; r then shrinks by w on every side. The lines are drawn whatever r
// has become, also when its edges have crossed.
void Frame3D(QPainter& p, Edges& r, const QColor& top, const QColor& bottom, int w) {
    --r.right;
    --r.bottom;
    for (int i = 0; i < w; ++i) {
        const QPoint topLeft(r.left, r.top), topRight(r.right, r.top);
        const QPoint bottomRight(r.right, r.bottom), bottomLeft(r.left, r.bottom);
        Line(p, bottomLeft, topLeft, top);
        Line(p, topLeft, topRight, top);
        Line(p, topRight, bottomRight, bottom);
        Line(p, bottomRight, QPoint(r.left - 1, r.bottom), bottom);
        ++r.left;
        ++r.top;
        --r.right;
        --r.bottom;
    }
    ++r.right;
    ++r.bottom;
}

void Bevel(QPainter& p, Edges& r, TBevelCut cut, int w) {
    const bool lowered = cut == TBevelCut::bvLowered;
    const QColor light = SystemColors::BtnHighlight();
    const QColor dark = SystemColors::BtnShadow();
    Frame3D(p, r, lowered ? dark : light, lowered ? light : dark, w);
}

} // namespace

QColor SystemColors::BtnFace() {
    return QApplication::palette().color(QPalette::Button);
}
QColor SystemColors::BtnHighlight() {
    return QApplication::palette().color(QPalette::Light);
}
QColor SystemColors::BtnShadow() {
    return QApplication::palette().color(QPalette::Dark);
}

TZibPanel::TZibPanel(QWidget* parent) : QFrame(parent), m_color(SystemColors::BtnFace()) {
    setFrameShape(QFrame::NoFrame);
    QPalette own = palette();
    own.setColor(backgroundRole(), m_color);
    setPalette(own);
}

void TZibPanel::SetColor(const QColor& color) {
    QPalette own = palette();
    own.setColor(backgroundRole(), color);
    setPalette(own); // keys and panels that follow their parent's colour follow this one
    Repaint(m_color, color);
}

QColor TZibPanel::ParentBackground() const {
    const QWidget* parent = parentWidget();
    return parent ? parent->palette().color(parent->backgroundRole()) : SystemColors::BtnFace();
}

void TZibPanel::Paint(QPainter& p) const {
    const Edges r0{0, 0, width(), height()};
    p.fillRect(rect(), ParentBackground());

    Edges r = r0;
    if (m_panelType == TPanelType::DropShadow) {
        p.fillRect(QRect(r0.left + m_xOffSet, r0.top + m_yOffSet, width(), height()),
                   m_shadowColor);
        if (m_xOffSet < 0)
            r.left = r0.left - m_xOffSet;
        else
            r.right = r0.right - m_xOffSet;
        if (m_yOffSet < 0)
            r.top = r0.top - m_yOffSet;
        else
            r.bottom = r0.bottom - m_yOffSet;
    }
    if (r.right > r.left && r.bottom > r.top)
        p.fillRect(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top), m_color);

    if (m_bevelOuter != TBevelCut::bvNone)
        Bevel(p, r, m_bevelOuter, m_bevelWidth);
    Frame3D(p, r, m_color, m_color, m_borderWidth);
    if (m_bevelInner != TBevelCut::bvNone)
        Bevel(p, r, m_bevelInner, m_bevelWidth);

    if (!m_caption.isEmpty()) {
        p.setFont(font());
        p.setPen(palette().color(QPalette::WindowText));
        const int h = p.fontMetrics().height();
        const int top = (r.bottom + r.top - h) / 2;
        p.drawText(QRect(r.left, top, r.right - r.left, h),
                   static_cast<int>(m_captionAlignment | Qt::AlignVCenter | Qt::TextExpandTabs),
                   m_caption);
    }
}

QImage TZibPanel::Render() const {
    QImage image(size(), QImage::Format_RGB32);
    QPainter p(&image);
    Paint(p);
    return image;
}

void TZibPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    Paint(p);
}

void TZibPanel::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
        update();
}

void TZibPanel::contextMenuEvent(QContextMenuEvent* event) {
    if (m_popupMenu) {
        m_popupMenu->popup(event->globalPos());
        event->accept();
    } else {
        QFrame::contextMenuEvent(event);
    }
}

} // namespace rimbota
