/*
 * Checks how image buttons under one parent share a pressed state: which one is down, when all may
 * be up, and how a linked action takes part. Each test builds its own set of buttons, drives them
 * through Click() and the setters, and compares a string such as "-D-", one letter per button in
 * order of creation. The calls act at once, so nothing here waits for events.
 */
#include "controls/image_button.h"

#include <QTest>

using namespace rimbota;

namespace {

// Each OnClick holds this, so a Group has to stay where it was built; its QWidget member rules out
// copying. The buttons belong to parent, which deletes them when the Group ends.
struct Group {
    explicit Group(int count = 3, int groupIndex = 1) {
        parent.resize(300, 100);
        for (int i = 0; i < count; ++i) {
            auto* b = new TImageButton(&parent);
            QImage picture(20, 20, QImage::Format_RGB32);
            picture.fill(Qt::darkBlue);
            b->SetPicture(picture);
            b->move(40 * i, 0);
            b->SetGroupIndex(groupIndex);
            b->OnClick = [this](TImageButton* sender) { clicks.append(sender); };
            buttons.append(b);
        }
        parent.show();
    }
    // Goes by the buttons list, so a button added straight to parent does not show in the string.
    QString Downs() const {
        QString s;
        for (TImageButton* b : buttons)
            s += b->Down() ? 'D' : '-';
        return s;
    }
    QWidget parent;
    QList<TImageButton*> buttons;
    QList<TImageButton*> clicks;
};

} // namespace

class TestButtonGroups : public QObject {
    Q_OBJECT
private slots:
    void latchingWithoutAllUp() {
        Group g;
        TImageButton *a = g.buttons[0], *b = g.buttons[1];
        a->Click();
        QCOMPARE(g.Downs(), "D--");
        b->Click();
        QCOMPARE(g.Downs(), "-D-");
        QCOMPARE(a->DrawState(), ibsNormal);
        QCOMPARE(b->DrawState(), ibsDown);
        b->Click(); // stays down, still clicks
        QCOMPARE(g.Downs(), "-D-");
        // One click from a and two from b, the last of them on a button that was already down.
        QCOMPARE(g.clicks.size(), 3);
        b->SetDown(false); // refused without a word
        QCOMPARE(g.Downs(), "-D-");
        QCOMPARE(b->DrawState(), ibsDown);
    }

    void allowAllUpSpreadsThroughTheGroup() {
        Group g;
        g.buttons[1]->Click();
        g.buttons[2]->SetAllowAllUp(true);
        for (TImageButton* b : g.buttons)
            QVERIFY(b->AllowAllUp());
        g.buttons[1]->Click();
        QCOMPARE(g.Downs(), "---");
        QCOMPARE(g.clicks.size(), 2);
        g.buttons[1]->SetAllowAllUp(false);
        for (TImageButton* b : g.buttons)
            QVERIFY(!b->AllowAllUp());
    }

    void downNeedsAGroup() {
        Group g(1, 0);
        g.buttons[0]->SetDown(true);
        QVERIFY(!g.buttons[0]->Down());
        g.buttons[0]->SetAllowAllUp(true); // does nothing without a group
        g.buttons[0]->Click();
        QVERIFY(!g.buttons[0]->Down());
    }

    void differentParentsNeverMeet() {
        // Both groups use index 1, so only the parent tells them apart.
        Group one;
        Group two;
        one.buttons[0]->Click();
        two.buttons[0]->Click();
        QCOMPARE(one.Downs(), "D--");
        QCOMPARE(two.Downs(), "D--");
    }

    void otherGroupNumbersAreLeftAlone() {
        Group g;
        g.buttons[2]->SetGroupIndex(2);
        g.buttons[0]->Click();
        g.buttons[2]->Click();
        QCOMPARE(g.Downs(), "D-D");
    }

    void groupIndexZeroPutsTheButtonUp() {
        Group g;
        TImageButton* a = g.buttons[0];
        a->Click();
        QVERIFY(a->Down());
        a->SetGroupIndex(0);
        QVERIFY(!a->Down());
        QCOMPARE(a->DrawState(), ibsNormal);
        QCOMPARE(a->ShapeState(), quint8(ibsNormal)); // rebuilt at once
    }

    void joiningAGroupReleasesItsDownButton() {
        Group g(2);
        // Not in g.buttons, so Downs() keeps to two letters and c is checked by itself.
        auto* c = new TImageButton(&g.parent);
        c->SetGroupIndex(2);
        g.buttons[0]->Click();
        c->Click();
        QCOMPARE(g.Downs(), "D-");
        c->SetGroupIndex(1); // announces its Down under the new number
        QVERIFY(c->Down());
        QCOMPARE(g.Downs(), "--");
    }

    void actionDrivesDownAndGroupIndex() {
        Group g(2);
        TImageButton* a = g.buttons[0];
        a->SetGroupIndex(0);
        TCustomAction action;
        action.SetGroupIndex(1);
        a->SetAction(&action); // GroupIndex 0: takes the action's
        QCOMPARE(a->GroupIndex(), 1);
        // a is the only button down in group 1 later on, and with all-up off a group keeps its
        // last one down.
        a->SetAllowAllUp(true);
        action.setChecked(true);
        QVERIFY(a->Down());
        QCOMPARE(a->DrawState(), ibsDown);
        action.setChecked(false);
        QVERIFY(!a->Down());
        action.SetGroupIndex(3); // linked while the numbers match
        QCOMPARE(a->GroupIndex(), 3);

        // Down set on the button shows in the action.
        a->SetDown(true);
        QVERIFY(action.isChecked());
        // Released by the group: the action follows.
        a->SetGroupIndex(1);
        g.buttons[1]->Click();
        QVERIFY(!a->Down());
        QVERIFY(!action.isChecked());

        action.setEnabled(false);
        QVERIFY(!a->isEnabled());
        int triggered = 0;
        // Connected only now, so it counts the click below and none of the steps above.
        connect(&action, &QAction::triggered, this, [&] { ++triggered; });
        action.setEnabled(true);
        a->OnClick = nullptr;
        a->Click();
        QCOMPARE(triggered, 1); // no OnClick: the action executes
    }

    void actionGoingAwayClearsTheLink() {
        Group g(1);
        // On the heap, so that it can go while the button linked to it still lives.
        auto* action = new TCustomAction;
        g.buttons[0]->SetAction(action);
        QVERIFY(g.buttons[0]->ActionLink());
        delete action;
        QVERIFY(!g.buttons[0]->ActionLink());
        QVERIFY(!g.buttons[0]->Action());
    }
};

// The Q_OBJECT class stands in a .cpp, so the moc output has to be included after it.
QTEST_MAIN(TestButtonGroups)
#include "test_button_groups.moc"
