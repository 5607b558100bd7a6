/*
 * Exercises the image button from several sides: the picture shown in each state, the shape cut
 * from that picture, clicks by mouse, keyboard and dialog keys, menus, and linked actions.
 * Typically a test gives a button plain coloured pictures, shows its window, sends events straight
 * to the widget and reads back the composed image, mask, state or recorded clicks. Functions
 * ending in _data fill a table, and Qt Test runs the function of the same name once for each row.
 * The state pictures differ in colour, so a single pixel tells which one is showing.
 */
#include "controls/dialog_keys.h"
#include "controls/image_button.h"
#include "controls/picture_shape.h"
#include "controls/shadow_panel.h"
#include "testing/reference_shape.h"

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QTest>

using namespace rimbota;

namespace {

// A bitmap of one colour but for its bottom-left pixel, the see-through white.
QImage Solid(const QColor& color, QSize size = {20, 20}) {
    // RGB32 carries no alpha, so the see-through part has to come from the bottom-left pixel, (0,
    // 19) at the default size.
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    image.setPixelColor(0, size.height() - 1, Qt::white);
    return image;
}

// A 75 x 75 bitmap: white background, a dark disc in the middle.
QImage Disc() {
    QImage image(75, 75, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    // Smoothing would blend the rim into in-between colours; without it each pixel is either white
    // or the disc's colour. The disc spans 10 to 64 both ways, so (37, 37) is its middle and (2,
    // 2) is background.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBrush(QColor(40, 40, 60));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRect(10, 10, 55, 55));
    return image;
}

// The event is handled before the call returns and the real pointer stays put, so the test decides
// when a crossing happens.
void Enter(QWidget* w) {
    QEnterEvent e(QPointF(1, 1), QPointF(1, 1), w->mapToGlobal(QPointF(1, 1)));
    QCoreApplication::sendEvent(w, &e);
}
void Leave(QWidget* w) {
    QEvent e(QEvent::Leave);
    QCoreApplication::sendEvent(w, &e);
}

// What happens to a button, a letter a step: e=enter l=leave p=press
// r=release inside o=release outside x=disable E=enable.
void Steps(TImageButton* b, const QString& steps) {
    // Letters outside the list are passed over. The positions suit a 40 x 40 button: (5, 5) is
    // inside it, (100, 100) outside.
    for (QChar step : steps) {
        switch (step.toLatin1()) {
        case 'e':
            Enter(b);
            break;
        case 'l':
            Leave(b);
            break;
        case 'p':
            QTest::mousePress(b, Qt::LeftButton, {}, QPoint(5, 5));
            break;
        case 'r':
            QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(5, 5));
            break;
        case 'o':
            QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(100, 100));
            break;
        case 'x':
            b->setEnabled(false);
            break;
        case 'E':
            b->setEnabled(true);
            break;
        }
    }
}

// A window holding buttons, shown offscreen.
struct Form {
    Form() {
        window.resize(200, 200);
        keys = new DialogKeys(&window);
    }
    // The parent owns the button. Each new one lies at (0, 0), over any earlier one, unless the
    // test moves it.
    TImageButton* Button(QWidget* parent = nullptr) {
        auto* b = new TImageButton(parent ? parent : &window);
        b->resize(40, 40);
        b->OnClick = [this](TImageButton* sender) { clicks.append(sender); };
        return b;
    }
    // False when the window has not become active in time. hasFocus() is true only in the active
    // window, hence the wait for activation and not just for exposure.
    bool Show() {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }
    QWidget window;
    DialogKeys* keys;
    QList<TImageButton*> clicks;
};

const QColor kNormal(200, 0, 0), kOver(0, 0, 200), kDown(0, 150, 0), kDisabled(90, 90, 90),
    kFocus(250, 200, 0);

// (2, 2) lies inside each Solid picture and off its see-through pixel.
QColor Shown(const TImageButton* b) {
    return b->Compose().pixelColor(2, 2);
}

} // namespace

class TestImageButton : public QObject {
    Q_OBJECT
private slots:
    void defaults() {
        // No parent and no show, so these are the values the constructor leaves.
        TImageButton b;
        QCOMPARE(b.size(), QSize(35, 35));
        QVERIFY(b.TabStop());
        QCOMPARE(b.DrawState(), ibsNormal);
        QCOMPARE(b.ShapeState(), quint8(10)); // no drawing state: the shape is out of date
        QVERIFY(b.isEnabled() && !b.Down() && !b.AllowAllUp() && b.GroupIndex() == 0 &&
                b.ModalResult() == 0);
        const QString home = b.Homepage();
        // The setter has no effect: the getter still gives the address it gave before.
        b.SetHomepage("https://elsewhere.example/");
        QCOMPARE(b.Homepage(), home);
        QVERIFY(home.startsWith("https://"));
    }

    // Which picture each state shows, with and without the optional ones.
    void statePictures_data() {
        // Each row names the optional pictures that are set, the steps to play, and the colour and
        // state expected after them. A missing over or down picture falls back to Picture, so a
        // press with only an over picture shows kNormal. A missing disabled picture instead leaves
        // the picture of the current state showing.
        QTest::addColumn<bool>("over");
        QTest::addColumn<bool>("down");
        QTest::addColumn<bool>("disabled");
        QTest::addColumn<QString>(
            "steps"); // e=enter l=leave p=press r/o=release in/outside x=disable
        QTest::addColumn<QColor>("expected");
        QTest::addColumn<int>("state");
        QTest::newRow("only Picture, hovered")
            << false << false << false << "e" << kNormal << int(ibsOver);
        QTest::newRow("only Picture, pressed")
            << false << false << false << "ep" << kNormal << int(ibsDown);
        QTest::newRow("over picture") << true << false << false << "e" << kOver << int(ibsOver);
        QTest::newRow("pressed without down picture")
            << true << false << false << "ep" << kNormal << int(ibsDown);
        QTest::newRow("down picture") << true << true << false << "ep" << kDown << int(ibsDown);
        QTest::newRow("released inside") << true << true << false << "epr" << kOver << int(ibsOver);
        // The release, not the leave, ends the pressed state: after "epl" it is still ibsDown,
        // after "eplo" it is ibsNormal.
        QTest::newRow("pressed, dragged out")
            << true << true << false << "epl" << kDown << int(ibsDown);
        // Coming back with the mouse button still held gives ibsOver; the pressed look does not
        // return.
        QTest::newRow("dragged out and back")
            << true << true << false << "eple" << kOver << int(ibsOver);
        QTest::newRow("released outside")
            << true << true << false << "eplo" << kNormal << int(ibsNormal);
        QTest::newRow("left") << true << false << false << "el" << kNormal << int(ibsNormal);
        // The disabled picture covers the down picture, but the state beneath it stays ibsDown.
        QTest::newRow("disabled picture in every state")
            << true << true << true << "epx" << kDisabled << int(ibsDown);
        QTest::newRow("disabled under pointer keeps over")
            << true << false << false << "ex" << kOver << int(ibsOver);
        QTest::newRow("disabled ignores the pointer")
            << true << false << false << "exl" << kOver << int(ibsOver);
    }
    void statePictures() {
        QFETCH(bool, over);
        QFETCH(bool, down);
        QFETCH(bool, disabled);
        QFETCH(QString, steps);
        QFETCH(QColor, expected);
        QFETCH(int, state);
        Form f;
        TImageButton* b = f.Button();
        b->SetPicture(Solid(kNormal));
        // Optional pictures are left unset, so that the fallback is what gets tested.
        if (over)
            b->SetPictureOver(Solid(kOver));
        if (down)
            b->SetPictureDown(Solid(kDown));
        if (disabled)
            b->SetPictureDisabled(Solid(kDisabled));
        QVERIFY(f.Show());
        Steps(b, steps);
        QCOMPARE(Shown(b), expected);
        QCOMPARE(int(b->DrawState()), state);
    }

    // A hover picture given to be made later is made once, when first
    // needed (the first hover, or a read), and then shows and shapes the key
    // as one given at once; one given at once after it stands instead.
    void hoverPictureMadeWhenFirstNeeded() {
        Form f;
        TImageButton* b = f.Button();
        b->move(120, 120); // away from where the pointer starts
        b->SetPicture(Solid(kNormal));
        // Counts the runs of all three makers in this test, so the totals carry on: 1 after the
        // first button, 2 after the second, still 2 after the third.
        int made = 0;
        b->SetPictureOverLater([&made] {
            ++made;
            return Disc();
        });
        QVERIFY(f.Show());
        QCOMPARE(made, 0); // shown, painted: not needed yet
        Steps(b, "e");
        QCOMPARE(made, 1);
        // The button is 40 x 40, so the middle of the 75 x 75 disc still lies within it.
        QCOMPARE(b->Compose().pixelColor(37, 37), QColor(40, 40, 60));
        QCOMPARE(b->ShapeState(), quint8(ibsOver));
        QVERIFY(!b->mask().contains(QPoint(2, 2))); // the disc's see-through corner
        Steps(b, "le");
        QCOMPARE(made, 1);

        // Created after the window was shown, so it is itself still hidden; reading PictureOver()
        // is enough to run its maker.
        TImageButton* read = f.Button();
        read->SetPictureOverLater([&made] {
            ++made;
            return Solid(kOver);
        });
        QCOMPARE(read->PictureOver().pixelColor(2, 2), kOver);
        QCOMPARE(made, 2);

        TImageButton* replaced = f.Button();
        replaced->SetPicture(Solid(kNormal));
        replaced->SetPictureOverLater([&made] {
            ++made;
            return Solid(kDown);
        });
        // Drops the maker set just before. Had that one run for the hover, made would be 3.
        replaced->SetPictureOver(Solid(kOver));
        Steps(replaced, "e");
        QCOMPARE(Shown(replaced), kOver);
        QCOMPARE(made, 2);
    }

    // The picture sits at (0, 0) at its own size, cut off at the edges; the
    // button's colour shows around it until a shape exists.
    void compositionAndShape() {
        Form f;
        // A background unlike both white and the disc, so that what shows through can be told from
        // the picture. The button takes it from its window.
        f.window.setPalette(QPalette(QColor(10, 120, 10)));
        TImageButton* b = f.Button();
        // Six pixels more each way than the picture, which leaves a strip, (78, 78) among it, that
        // the picture does not cover.
        b->resize(81, 81);
        b->SetPicture(Disc());
        QVERIFY(f.Show());
        const QImage shown = b->Compose();
        QCOMPARE(shown.pixelColor(37, 37), QColor(40, 40, 60));
        QCOMPARE(shown.pixelColor(2, 2), QColor(10, 120, 10));   // see-through white
        QCOMPARE(shown.pixelColor(78, 78), QColor(10, 120, 10)); // beyond the picture
        // The shape is the picture's non-white pixels, exactly.
        QImage disc = Disc();
        // Built with Qt's own mask functions and not with the button's code, so that the two can
        // check each other.
        const QRegion expected = QRegion(
            QBitmap::fromImage(disc.createMaskFromColor(qRgb(255, 255, 255), Qt::MaskInColor)));
        // The symmetric difference is empty only when both regions cover the same pixels.
        QVERIFY((b->mask() ^ expected).isEmpty());
        QCOMPARE(b->ShapeState(), quint8(ibsNormal));

        // Destroyed before f, so it takes itself off the window first and is not deleted a second
        // time with it.
        TImageButton big(&f.window);
        big.resize(30, 30);
        big.SetPicture(Solid(kNormal, {50, 50}));
        QCOMPARE(big.Compose().size(), QSize(30, 30));
        QCOMPARE(big.Compose().pixelColor(29, 29), kNormal);
    }

    // A click on a see-through corner reaches the parent; one on the picture clicks.
    void clickOnSeeThroughPixelReachesParent() {
        // Counts only the presses that Qt hands to the window itself; one accepted by the button
        // does not get here.
        class Recorder : public QWidget {
        public:
            int presses = 0;
            void mousePressEvent(QMouseEvent*) override { ++presses; }
        };
        Recorder window;
        window.resize(200, 200);
        auto* b = new TImageButton(&window);
        b->setGeometry(50, 50, 81, 81);
        b->SetPicture(Disc());
        int clicks = 0;
        b->OnClick = [&](TImageButton*) { ++clicks; };
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Sent to the native window, so that Qt picks the receiving widget and heeds the mask;
        // sending it to b would skip that choice. (52, 52) less the button's (50, 50) is (2, 2), a
        // white corner of the picture.
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(52, 52));
        QCOMPARE(window.presses, 1);
        QCOMPARE(clicks, 0);
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(50 + 37, 50 + 37));
        QCOMPARE(clicks, 1);
        QCOMPARE(window.presses, 1);
        QVERIFY(b->hasFocus()); // a mouse click moves the focus to the button
    }

    void allSeeThroughGivesNoShape() {
        Form f;
        TImageButton* b = f.Button();
        b->SetPicture(Solid(Qt::white));
        QVERIFY(f.Show());
        // To QWidget an empty mask means no clipping, so a picture with nothing to show leaves the
        // button a full rectangle.
        QVERIFY(b->mask().isEmpty());
        QVERIFY(TImageButton::BuildShape(Solid(Qt::white)).isEmpty());
    }

    void shapeFromRunsMatchesPerPixelUnion_data() {
        QTest::addColumn<QImage>("picture");
        QTest::newRow("disc bitmap") << Disc();
        // Here the transparency comes from alpha. The boxes cover x 3 to 12 in rows 4 to 23, and x
        // 20 to 39 in row 0, so there are runs that end inside a row and one that ends at its
        // edge.
        QImage alpha(40, 30, QImage::Format_ARGB32);
        alpha.fill(Qt::transparent);
        QPainter p(&alpha);
        p.fillRect(3, 4, 10, 20, QColor(255, 0, 0, 128)); // half see-through still counts
        p.fillRect(20, 0, 20, 1, Qt::blue);
        p.end();
        QTest::newRow("alpha picture") << alpha;
        QImage keyed = Solid(Qt::green, {17, 9});
        keyed.setPixelColor(0, 8, Qt::red); // bottom-left pixel: the see-through colour
        // The key colour counts away from the corner too: this pixel makes a hole in the green.
        keyed.setPixelColor(5, 5, Qt::red);
        QTest::newRow("bottom-left key") << keyed;
        // The same disc stored as palette indexes, so its colours have to be looked up.
        QImage indexed = Disc().convertToFormat(QImage::Format_Indexed8);
        QTest::newRow("8-bit palette") << indexed;
    }
    void shapeFromRunsMatchesPerPixelUnion() {
        QFETCH(QImage, picture);
        const QImage seeThrough = WithSeeThrough(picture);
        const QRegion fast = OpaqueRegion(seeThrough);
        const QRegion reference = test::OpaqueRegionPerPixel(seeThrough);
        QVERIFY((fast ^ reference).isEmpty());
        // Equal pixels are not enough: the region must also consist of as many rectangles as the
        // reference, which catches runs that should have been merged.
        QCOMPARE(fast.rectCount(), reference.rectCount());
        // Keeps two empty regions from passing as a match.
        QVERIFY(!OpaqueRegion(seeThrough).isEmpty());
    }

    void focusOverlay() {
        Form f;
        TImageButton* b = f.Button();
        b->SetPicture(Solid(kNormal));
        QImage overlay(20, 20, QImage::Format_ARGB32);
        overlay.fill(Qt::transparent);
        // The one opaque pixel of the overlay is the one that Shown() reads.
        overlay.setPixelColor(2, 2, kFocus);
        b->SetPictureFocused(overlay);
        auto* other = new QLineEdit(&f.window);
        other->move(100, 100);
        QVERIFY(f.Show());
        // Showing the window may have put the focus on the button, so it is moved away first to
        // see the picture without the overlay.
        other->setFocus();
        QCOMPARE(Shown(b), kNormal);
        b->setFocus();
        QVERIFY(b->hasFocus());
        QCOMPARE(Shown(b), kFocus);
        QCOMPARE(b->Compose().pixelColor(5, 5), kNormal); // see-through part of the overlay
        other->setFocus();
        QCOMPARE(Shown(b), kNormal);
    }

    void spaceBar() {
        Form f;
        TImageButton* b = f.Button();
        b->SetPicture(Solid(kNormal));
        QVERIFY(f.Show());
        b->setFocus();
        QTest::keyPress(b, Qt::Key_Space);
        QCOMPARE(b->DrawState(), ibsDown);
        QTest::keyPress(b, Qt::Key_Space, {}, -1); // held: repeats
        QTest::keyEvent(QTest::Release, b, Qt::Key_Space, {}, -1);
        // The last argument marks this as an auto-repeat release, which a held key can produce. It
        // must not count as letting go.
        QKeyEvent repeatRelease(QEvent::KeyRelease, Qt::Key_Space, {}, " ", true);
        QCoreApplication::sendEvent(b, &repeatRelease);
        // Two presses, one release and one repeated release add up to a single click.
        QCOMPARE(f.clicks.size(), 1);
        QCOMPARE(b->DrawState(), ibsNormal);
    }

    // Return and Escape as dialog keys: through the window's helper.
    void dialogKeys_data() {
        QTest::addColumn<QString>("focus"); // "button" or "edit"
        QTest::addColumn<bool>("isDefault");
        QTest::addColumn<bool>("isCancel");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("clicked");
        // Having the focus is enough for Return, without the default flag. Escape needs the cancel
        // flag, as the next row shows.
        QTest::newRow("Return on the focused button")
            << "button" << false << false << int(Qt::Key_Return) << true;
        QTest::newRow("Escape on the focused button")
            << "button" << false << false << int(Qt::Key_Escape) << false;
        QTest::newRow("Return in an edit, no default")
            << "edit" << false << false << int(Qt::Key_Return) << false;
        // The default flag brings Return to the button while the edit has the focus. It covers
        // keypad Enter as well, but not Escape.
        QTest::newRow("Return in an edit, default")
            << "edit" << true << false << int(Qt::Key_Return) << true;
        QTest::newRow("keypad Enter, default")
            << "edit" << true << false << int(Qt::Key_Enter) << true;
        QTest::newRow("Escape in an edit, cancel")
            << "edit" << false << true << int(Qt::Key_Escape) << true;
        QTest::newRow("Escape in an edit, default only")
            << "edit" << true << false << int(Qt::Key_Escape) << false;
    }
    void dialogKeys() {
        QFETCH(QString, focus);
        QFETCH(bool, isDefault);
        QFETCH(bool, isCancel);
        QFETCH(int, key);
        QFETCH(bool, clicked);
        Form f;
        TImageButton* b = f.Button();
        b->SetPicture(Solid(kNormal));
        b->SetDefault(isDefault);
        b->SetCancel(isCancel);
        auto* edit = new QLineEdit(&f.window);
        edit->move(0, 100);
        QList<int> previewed;
        // Sees the keys that did not click a button, so it gets one key in the rows where clicked
        // is false and none in the others.
        f.keys->KeyPreview = [&](QKeyEvent* e) { previewed.append(e->key()); };
        QVERIFY(f.Show());
        // The cast gives both arms of the ?: a common type; two unrelated pointer types would not
        // compile.
        QWidget* focused = focus == "button" ? static_cast<QWidget*>(b) : edit;
        focused->setFocus();
        QTest::keyClick(focused, Qt::Key(key));
        QCOMPARE(f.clicks.size(), clicked ? 1 : 0);
        QCOMPARE(previewed.size(), clicked ? 0 : 1); // a taken key goes no further
        QVERIFY(focused->hasFocus()); // a dialog-key click leaves the focus where it is
        // The flag has to be off again once the key has been handled, or later clicks would still
        // count as dialog-key clicks.
        QVERIFY(!b->InDialogKey());
    }

    void modalResultBeforeOnClick() {
        QDialog dialog;
        auto* b = new TImageButton(&dialog);
        b->SetPicture(Solid(kNormal));
        b->SetModalResult(1);
        // Starts at a value unlike the expected 1 and the usual 0, so a handler that did not run
        // shows up as such.
        int seen = -1;
        // Reads the result from inside the click, so a 1 here proves that the button set it before
        // calling the handler.
        b->OnClick = [&](TImageButton*) { seen = dialog.result(); };
        // show() and not exec(), which would hold the test until the dialog closed.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        b->Click();
        QCOMPARE(seen, 1);
        QCOMPARE(dialog.result(), 1);
        QVERIFY(!dialog.isVisible()); // the modal wait ends with it
    }

    void doubleClickGivesOneClickAndOneDoubleClick() {
        Form f;
        TImageButton* b = f.Button();
        b->SetPicture(Solid(kNormal));
        int doubles = 0;
        b->OnDblClick = [&](TImageButton*) { ++doubles; };
        QVERIFY(f.Show());
        // As the window system reports it: press, release, press + double click, release.
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseDClick(b, Qt::LeftButton, {}, QPoint(5, 5));
        // The first click gives the one OnClick; the double click adds an OnDblClick but no second
        // OnClick.
        QCOMPARE(f.clicks.size(), 1);
        QCOMPARE(doubles, 1);
    }

    void disabledButtonIgnoresClicks() {
        Form f;
        TImageButton* b = f.Button();
        b->SetPicture(Solid(kNormal));
        QVERIFY(f.Show());
        b->setEnabled(false);
        // Both ways in are tried, the direct call and a mouse press with release, and neither may
        // reach OnClick.
        b->Click();
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(f.clicks.size(), 0);
    }

    void rightClickMenus_data() {
        QTest::addColumn<bool>("ownMenu");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("opens"); // "own", "parent" or ""
        QTest::newRow("own menu") << true << true << "own";
        // Without a menu of its own the button leaves the request to the panel.
        QTest::newRow("parent's menu") << false << true << "parent";
        // Disabling blocks the panel's menu as well as the button's own: the next row has no own
        // menu and still expects nothing to open.
        QTest::newRow("disabled") << true << false << "";
        QTest::newRow("disabled, no own menu") << false << false << "";
    }
    void rightClickMenus() {
        QFETCH(bool, ownMenu);
        QFETCH(bool, enabled);
        QFETCH(QString, opens);
        QWidget window;
        auto* panel = new TZibPanel(&window);
        panel->resize(200, 200);
        QMenu parentMenu;
        parentMenu.addAction("parent");
        QMenu buttonMenu;
        buttonMenu.addAction("own");
        panel->SetPopupMenu(&parentMenu);
        auto* b = new TImageButton(panel);
        b->SetPicture(Solid(kNormal));
        if (ownMenu)
            b->SetPopupMenu(&buttonMenu);
        b->setEnabled(enabled);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The two positions name the same spot, first relative to the button, then on the screen.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(3, 3),
                                b->mapToGlobal(QPoint(3, 3)));
        QApplication::sendEvent(b, &event);
        // This can be read straight after sendEvent because the menu opens without blocking; one
        // run with exec() would hold the call until it closed.
        QCOMPARE(buttonMenu.isVisible(), opens == "own");
        QCOMPARE(parentMenu.isVisible(), opens == "parent");
        // An open popup takes over mouse and keyboard, so it is closed before the next row starts.
        buttonMenu.close();
        parentMenu.close();
    }

    // A picture given while the button is hidden or has no parent, and a
    // Down given while hidden: the shape follows at the first show.
    void shapeOfAPictureGivenWhileHidden_data() {
        QTest::addColumn<QString>("when");
        QTest::newRow("hidden") << "hidden";
        QTest::newRow("before it has a parent") << "orphan";
    }
    void shapeOfAPictureGivenWhileHidden() {
        QFETCH(QString, when);
        Form f;
        TImageButton* b = nullptr;
        if (when == "hidden") {
            b = f.Button();
            b->hide();
            b->SetPicture(Disc());
        } else {
            // Gets its parent only after its picture, so there is no window around it when
            // SetPicture runs.
            b = new TImageButton;
            b->SetPicture(Disc());
            b->setParent(&f.window);
        }
        // The size of the picture, so the button holds the whole disc and the mask can be compared
        // with its full region.
        b->resize(75, 75);
        QVERIFY(f.Show());
        // A child hidden with hide() stays hidden when its window is shown, so it needs a show of
        // its own.
        b->show();
        // The shape may come only with the events that follow the show, so this keeps trying for a
        // while instead of looking once.
        QTRY_VERIFY(!b->mask().isEmpty());
        QCOMPARE(b->mask(), OpaqueRegion(WithSeeThrough(Disc())));
    }
    void downSetWhileHiddenShowsItsShape() {
        Form f;
        TImageButton* b = f.Button();
        b->resize(75, 75);
        b->SetPicture(Solid(kNormal, {75, 75}));
        // The two pictures differ in shape, a square less one pixel and a disc, so the mask tells
        // which one is in force.
        b->SetPictureDown(Disc());
        // SetDown(true) does nothing outside a group, so the group number has to come first.
        b->SetGroupIndex(1);
        b->SetAllowAllUp(true);
        QVERIFY(f.Show());
        b->hide();
        b->SetDown(true);
        b->show();
        QTRY_COMPARE(b->mask(), OpaqueRegion(WithSeeThrough(Disc())));
    }

    // Crossings while disabled are ignored, not remembered: the next one
    // counts as it comes.
    void crossingsAroundADisabledSpell_data() {
        QTest::addColumn<QString>("steps"); // as Steps() reads them
        QTest::addColumn<QString>("events");
        // The leave falls in the disabled spell and is lost, so two enters are reported in a row.
        QTest::newRow("enter, disable, leave, enable, enter") << "exlEe"
                                                              << "enter enter";
        // Here the enter is lost and the leave comes without one before it: handlers can't count
        // on pairs.
        QTest::newRow("enter while disabled, enable, leave") << "xeEl"
                                                             << "leave";
        QTest::newRow("plain") << "elel"
                               << "enter leave enter leave";
    }
    void crossingsAroundADisabledSpell() {
        QFETCH(QString, steps);
        QFETCH(QString, events);
        Form f;
        TImageButton* b = f.Button();
        b->move(120, 120); // away from where the offscreen pointer rests
        b->SetPicture(Solid(kNormal));
        QStringList got;
        // Set before Show(), so a crossing caused by the show itself would end up in the list and
        // fail the row.
        b->OnMouseEnter = [&](QObject*) { got << "enter"; };
        b->OnMouseLeave = [&](QObject*) { got << "leave"; };
        QVERIFY(f.Show());
        Steps(b, steps);
        QCOMPARE(got.join(' '), events);
    }

    // A two-colour bitmap is see-through in white, whatever its bottom-left
    // pixel.
    void twoColourPictureSeesThroughWhite() {
        // Index 0 is white and index 1 black. The bottom row puts black at (0, 7), the pixel that
        // gives the see-through colour in other bitmaps; used here, it would remove the black and
        // keep the white.
        QImage mono(8, 8, QImage::Format_Mono);
        mono.setColor(0, qRgb(255, 255, 255));
        mono.setColor(1, qRgb(0, 0, 0));
        mono.fill(0);
        for (int i = 0; i < 8; ++i)
            mono.setPixel(i, 7, 1); // a black bottom row, the bottom-left pixel too
        const QImage seen = WithSeeThrough(mono);
        QCOMPARE(qAlpha(seen.pixel(0, 7)), 255); // black stays
        QCOMPARE(qAlpha(seen.pixel(3, 3)), 0);   // white goes
    }

    // An action's hint, not its caption, is the key's tip; linking an action
    // makes its execute handler the key's click.
    void actionHintAndExecuteHandler_data() {
        // The hint is also the tip expected on the button. The empty ones matter because QAction
        // answers toolTip() with its text when no tip was set, so passing that on would show
        // "Mute".
        QTest::addColumn<bool>("custom");
        QTest::addColumn<QString>("hint");
        QTest::newRow("caption, no hint") << false << "";
        QTest::newRow("a tool tip of its own") << false << "Mute the TV";
        QTest::newRow("custom action, no hint") << true << "";
        QTest::newRow("custom action with hint") << true << "Mute the TV";
    }
    void actionHintAndExecuteHandler() {
        QFETCH(bool, custom);
        QFETCH(QString, hint);
        Form f;
        TImageButton* b = f.Button();
        b->SetPicture(Solid(kNormal));
        int earlier = 0;
        b->OnClick = [&](TImageButton*) { ++earlier; };
        // Declared after f and so destroyed before it, while the button is still linked to the
        // action.
        std::unique_ptr<QAction> action(custom ? new TCustomAction : new QAction);
        action->setText("&Mute");
        if (!hint.isEmpty()) {
            // A TCustomAction takes its hint through SetHint, a plain QAction has only its tool
            // tip, and the button has to find either.
            if (custom)
                static_cast<TCustomAction*>(action.get())->SetHint(hint);
            else
                action->setToolTip(hint);
        }
        int executed = 0;
        connect(action.get(), &QAction::triggered, [&] { ++executed; });
        // Has to come after OnClick was set, as the test is about replacing an existing handler:
        // the click below adds 1 to executed and nothing to earlier.
        b->SetAction(action.get());
        QCOMPARE(b->toolTip(), hint);
        b->Click();
        QCOMPARE(executed, 1);
        QCOMPARE(earlier, 0); // replaced by the action's
    }
};

// Brings its own main(), so these tests and the button group tests build as separate programs.
QTEST_MAIN(TestImageButton)
#include "test_image_button.moc"
