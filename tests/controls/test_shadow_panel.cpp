/*
 * Checks how the drop shadow panel paints, by rendering it to an image and comparing single pixels
 * with positions worked out from its size, offsets and border. Scene supplies a 460 x 277 panel
 * inside a parent of another colour; a test sets properties first and grabs afterwards, since an
 * image holds only the state at the moment of the grab. Body, shadow and parent differ in colour,
 * so one pixel tells which layer was painted there. Default values and the colour that children
 * take from the panel are checked too.
 */
#include "controls/image_button.h"
#include "controls/shadow_panel.h"

#include <QTest>

using namespace rimbota;

namespace {

const QColor kParent(30, 60, 200); // unlike the body, so the corner checks can fail
const QColor kBody(240, 240, 240);
// Scene sets no shadow colour, so the gray checks rest on the panel's default, which defaults()
// verifies.
const QColor kGray(128, 128, 128);

// The parent owns the panel as its Qt child and deletes it, so the plain pointer must not be
// deleted separately or used once the Scene is gone.
struct Scene {
    Scene() {
        QPalette p = parent.palette();
        p.setColor(QPalette::Window, kParent);
        parent.setPalette(p);
        parent.resize(480, 300);
        panel = new TZibPanel(&parent);
        panel->resize(460, 277);
        panel->SetColor(kBody);
    }
    // grab() paints the widget into a pixmap even if its window was never shown, so a test need
    // not call show() first.
    QImage Grab() { return panel->grab().toImage(); }
    QWidget parent;
    TZibPanel* panel;
};

} // namespace

class TestShadowPanel : public QObject {
    Q_OBJECT
private slots:
    void defaults() {
        TZibPanel panel;
        QCOMPARE(panel.ShadowColor(), QColor(128, 128, 128));
        QCOMPARE(panel.PanelType(), TPanelType::DropShadow);
        QCOMPARE(panel.XOffSet(), 5);
        QCOMPARE(panel.YOffSet(), 5);
        QCOMPARE(panel.BevelInner(), TBevelCut::bvNone);
        QCOMPARE(panel.BevelOuter(), TBevelCut::bvRaised);
        QCOMPARE(panel.BorderWidth(), 10);
        QCOMPARE(panel.BevelWidth(), 1);
        QVERIFY(panel.Caption().isEmpty());
    }

    // The remote's panel: offsets 5/5, border 10, raised inner bevel, no outer.
    void remotePanelPixels() {
        Scene s;
        // The body ends at x = 460 - 5 - 1 = 454 and y = 277 - 5 - 1 = 271. A border of 10 on each
        // side then puts the inner bevel at 10 to 444 across and 10 to 261 down.
        s.panel->SetBevelInner(TBevelCut::bvRaised);
        s.panel->SetBevelOuter(TBevelCut::bvNone);
        const QImage img = s.Grab();
        const QColor light = SystemColors::BtnHighlight();
        const QColor dark = SystemColors::BtnShadow();
        QCOMPARE(img.size(), QSize(460, 277));
        // Body x 0..454, y 0..271.
        QCOMPARE(img.pixel(0, 0), kBody.rgb());
        QCOMPARE(img.pixel(454, 271), kBody.rgb());
        // The shadow starts at (5, 5) and lies under the body here, so this fails if the shadow is
        // painted last.
        QCOMPARE(img.pixel(5, 5), kBody.rgb());
        // Gray bands along the right (y 5..276) and bottom (x 5..459) edges.
        for (int y : {5, 100, 276})
            for (int x : {455, 459})
                QCOMPARE(img.pixel(x, y), kGray.rgb());
        for (int x : {5, 200, 459})
            QCOMPARE(img.pixel(x, 274), kGray.rgb());
        // The 5 x 5 corner squares keep the parent's colour.
        for (QPoint p : {QPoint(455, 0), QPoint(459, 4), QPoint(0, 272), QPoint(4, 276)})
            QCOMPARE(img.pixel(p), kParent.rgb());
        // The bevel on x 10..444, y 10..261: highlight top and left, shadow bottom and right.
        QCOMPARE(img.pixel(10, 10), light.rgb());
        QCOMPARE(img.pixel(200, 10), light.rgb());
        QCOMPARE(img.pixel(443, 10), light.rgb());
        QCOMPARE(img.pixel(444, 10), dark.rgb()); // the shadow owns the top-right corner
        QCOMPARE(img.pixel(10, 100), light.rgb());
        QCOMPARE(img.pixel(10, 261), dark.rgb()); // and the bottom-left one
        QCOMPARE(img.pixel(444, 100), dark.rgb());
        QCOMPARE(img.pixel(200, 261), dark.rgb());
        // One pixel outside and one inside the frame: with a bevel width of 1 the body colour must
        // return at once on both sides.
        QCOMPARE(img.pixel(9, 9), kBody.rgb());
        QCOMPARE(img.pixel(11, 11), kBody.rgb());
        QCOMPARE(img.pixel(445, 262), kBody.rgb());
    }

    void offsets_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("dx");
        QTest::addColumn<int>("dy");
        QTest::addColumn<QRect>("body"); // where the body colour shows
        QTest::addColumn<QList<QPoint>>("gray");
        QTest::addColumn<QList<QPoint>>("parentColour");
        QTest::newRow("no offset") << int(TPanelType::DropShadow) << 0 << 0 << QRect(0, 0, 460, 277)
                                   << QList<QPoint>{} << QList<QPoint>{};
        // The body moves by 4 and 3 to x 4..459, y 3..276, while the shadow stays at the origin
        // with the same size, x 0..455, y 0..273. That leaves gray on the left and top, and the
        // parent's colour in the bottom-left and top-right corners.
        QTest::newRow("negative offsets")
            << int(TPanelType::DropShadow) << -4 << -3 << QRect(4, 3, 456, 274)
            << QList<QPoint>{{0, 10}, {3, 273}, {10, 0}, {455, 2}}
            << QList<QPoint>{{0, 275}, {3, 276}, {456, 0}, {459, 2}};
        QTest::newRow("plain ignores offsets")
            << int(TPanelType::Plain) << 7 << 7 << QRect(0, 0, 460, 277) << QList<QPoint>{}
            << QList<QPoint>{};
    }
    void offsets() {
        QFETCH(int, type);
        QFETCH(int, dx);
        QFETCH(int, dy);
        QFETCH(QRect, body);
        QFETCH(QList<QPoint>, gray);
        QFETCH(QList<QPoint>, parentColour);
        Scene s;
        QPalette p = s.parent.palette();
        p.setColor(QPalette::Window, QColor(0, 90, 0));
        s.parent.setPalette(p);
        s.panel->SetColor(QColor(200, 200, 0));
        // Without border and bevels the body is one flat colour right to its edges, so its corner
        // pixels can be compared directly.
        s.panel->SetBorderWidth(0);
        s.panel->SetBevelOuter(TBevelCut::bvNone);
        s.panel->SetPanelType(TPanelType(type));
        s.panel->SetXOffSet(dx);
        s.panel->SetYOffSet(dy);
        const QImage img = s.Grab();
        // QRect's right and bottom are the last pixels inside it, so all four corners must show
        // the body: (459, 276) is the bottom-right one for the negative offsets.
        for (QPoint corner :
             {body.topLeft(), body.bottomRight(), body.topRight(), body.bottomLeft()})
            QCOMPARE(img.pixel(corner), QColor(200, 200, 0).rgb());
        for (QPoint g : gray)
            QCOMPARE(img.pixel(g), kGray.rgb());
        for (QPoint q : parentColour)
            QCOMPARE(img.pixel(q), QColor(0, 90, 0).rgb());
    }

    void parentColourChangeRepaintsCorners() {
        Scene s;
        s.parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&s.parent));
        QPalette p = s.parent.palette();
        p.setColor(QPalette::Window, QColor(0, 0, 160));
        s.parent.setPalette(p);
        // With offsets 5/5 these points lie in the two squares that neither body nor shadow
        // covers. The palette changed after the panel was made, so a parent colour remembered from
        // construction would fail here.
        QCOMPARE(s.Grab().pixel(459, 0), qRgb(0, 0, 160));
        QCOMPARE(s.Grab().pixel(0, 276), qRgb(0, 0, 160));
    }

    void captionIsAlwaysCentred() {
        Scene s;
        s.panel->SetBevelOuter(TBevelCut::bvNone);
        s.panel->SetCaption("W");
        const QImage centred = s.Grab();
        s.panel->SetAlignment(Qt::AlignLeft);
        QCOMPARE(s.Grab(), centred);
        // Two images without any caption would also be equal, so this looks for at least one pixel
        // that is not the body colour near the middle of the panel.
        bool inked = false;
        for (int x = 200; x < 260; ++x)
            for (int y = 110; y < 160; ++y)
                inked = inked || centred.pixel(x, y) != kBody.rgb();
        QVERIFY(inked);
    }

    // A key or panel on a panel whose Color was set takes that colour as its
    // parent's.
    void childrenFollowThePanelsColour() {
        Scene s;
        s.panel->SetColor(QColor(10, 120, 10));
        auto* inner = new TZibPanel(s.panel);
        // With the default offsets the inner body covers 0 to 34, so (39, 0) lies in the top-right
        // square and must show the outer panel's colour, not that of the scene's parent.
        inner->resize(40, 40);
        const QImage img = inner->grab().toImage();
        QCOMPARE(img.pixel(39, 0),
                 QColor(10, 120, 10).rgb()); // a corner square: the parent's colour
        auto* key = new TImageButton(s.panel);
        QCOMPARE(key->Color().rgb(), QColor(10, 120, 10).rgb());
    }

    // Frames wider than what is left of the body are drawn all the same,
    // as lines whose corners have crossed.
    void framesWiderThanTheBody() {
        QWidget parent;
        auto* panel = new TZibPanel(&parent);
        panel->resize(6, 6);
        panel->SetPanelType(TPanelType::Plain);
        panel->SetBorderWidth(0);
        panel->SetBevelInner(TBevelCut::bvNone);
        panel->SetBevelOuter(TBevelCut::bvRaised);
        // Counting from 0, ring n runs from n to 5 - n on both axes: the third from 2 to 3, the
        // fourth from 3 back to 2. The third ring's bottom-right shadow corner falls on (3, 3), so
        // a highlight there comes from the fourth.
        panel->SetBevelWidth(4);
        const QImage img = panel->grab().toImage();
        // The fourth ring's edges have crossed; its top line still lands on (3, 3).
        QCOMPARE(img.pixel(3, 3), SystemColors::BtnHighlight().rgb());
        QCOMPARE(img.pixel(2, 3), SystemColors::BtnShadow().rgb());
    }
};

QTEST_MAIN(TestShadowPanel)
#include "test_shadow_panel.moc"
