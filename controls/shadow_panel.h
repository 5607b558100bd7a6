#pragma once

// A container panel that paints its body with a flat shadow offset behind
// it, inside a 3-D bevel and border like a classic desktop panel.

#include <QColor>
#include <QFrame>
#include <QMenu>
#include <QPointer>

namespace rimbota {

enum class TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
enum class TPanelType { Plain = 0, DropShadow = 1 };

// The classic system colours the panel and the window are drawn in.
struct SystemColors {
    static QColor BtnFace();
    static QColor BtnHighlight();
    static QColor BtnShadow();
};

class TZibPanel : public QFrame {
    Q_OBJECT
public:
    explicit TZibPanel(QWidget* parent = nullptr);

    // Writing any of these repaints, even with the value it already has.
    QColor ShadowColor() const { return m_shadowColor; }
    void SetShadowColor(const QColor& color) { Repaint(m_shadowColor, color); }
    TPanelType PanelType() const { return m_panelType; }
    void SetPanelType(TPanelType type) { Repaint(m_panelType, type); }
    int XOffSet() const { return m_xOffSet; }
    void SetXOffSet(int offset) { Repaint(m_xOffSet, offset); }
    int YOffSet() const { return m_yOffSet; }
    void SetYOffSet(int offset) { Repaint(m_yOffSet, offset); }

    // Settings of the base panel.
    TBevelCut BevelInner() const { return m_bevelInner; }
    void SetBevelInner(TBevelCut cut) { Repaint(m_bevelInner, cut); }
    TBevelCut BevelOuter() const { return m_bevelOuter; }
    void SetBevelOuter(TBevelCut cut) { Repaint(m_bevelOuter, cut); }
    int BevelWidth() const { return m_bevelWidth; }
    void SetBevelWidth(int width) { Repaint(m_bevelWidth, width); }
    int BorderWidth() const { return m_borderWidth; }
    void SetBorderWidth(int width) { Repaint(m_borderWidth, width); }
    QColor Color() const { return m_color; }
    // Also the background its children see as their parent's colour.
    void SetColor(const QColor& color);
    QString Caption() const { return m_caption; }
    void SetCaption(const QString& caption) { Repaint(m_caption, caption); }
    // Kept for the base panel's sake; the caption is always centred.
    Qt::Alignment Alignment() const { return m_alignment; }
    void SetAlignment(Qt::Alignment alignment) { m_alignment = alignment; }

    // The menu a right click on the panel (or on a child that has none) opens.
    QMenu* PopupMenu() const { return m_popupMenu; }
    void SetPopupMenu(QMenu* menu) { m_popupMenu = menu; }

    // The panel as it paints itself.
    QImage Render() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Every write stores the value and repaints, equal or not.
    template <typename T> void Repaint(T& field, const T& value) {
        field = value;
        update();
    }
    void Paint(QPainter& painter) const;
    QColor ParentBackground() const;

    const Qt::Alignment m_captionAlignment = Qt::AlignHCenter;
    QColor m_shadowColor = QColor(128, 128, 128);
    TPanelType m_panelType = TPanelType::DropShadow;
    int m_xOffSet = 5;
    int m_yOffSet = 5;
    TBevelCut m_bevelInner = TBevelCut::bvNone;
    TBevelCut m_bevelOuter = TBevelCut::bvRaised;
    int m_bevelWidth = 1;
    int m_borderWidth = 10;
    QColor m_color;
    QString m_caption;
    Qt::Alignment m_alignment = Qt::AlignHCenter;
    QPointer<QMenu> m_popupMenu;
};

} // namespace rimbota
