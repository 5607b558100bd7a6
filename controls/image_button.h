#pragma once

// A focusable push button drawn with pictures instead of a caption, whose
// window takes the shape of its picture. Buttons under one parent that share
// a non-zero GroupIndex latch down one at a time.

#include "controls/dialog_keys.h"

#include <QAction>
#include <QEvent>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

namespace rimbota {

enum TImageButtonState : std::uint8_t { ibsNormal = 0, ibsOver = 1, ibsDown = 2 };

// ShapeState value that marks the window shape as out of date.
inline constexpr std::uint8_t kShapeOutOfDate = 10;

class TImageButton;

// An action that image buttons can follow: its checked state drives Down and
// its GroupIndex the button's group.
class TCustomAction : public QAction {
    Q_OBJECT
public:
    explicit TCustomAction(QObject* parent = nullptr);

    int GroupIndex() const { return m_groupIndex; }
    // Linked buttons are told while GroupIndex() still gives the old value.
    void SetGroupIndex(int value);

    // The hint linked buttons show; empty unless set (the caption is none).
    const QString& Hint() const { return m_hint; }
    void SetHint(const QString& hint);

signals:
    void groupIndexChanging(int value);

private:
    int m_groupIndex = 0;
    QString m_hint;
};

// What an action gives a linked button as its hint: a custom action's Hint,
// another action's own tool tip (not the one made up from its caption).
QString ActionHint(const QAction& action);

// The link between an image button and the action attached to it.
class TImageButtonActionLink : public QObject {
    Q_OBJECT
public:
    explicit TImageButtonActionLink(QAction* action);

    void AssignClient(TImageButton* client);
    // Whether the action's checked state drives the client's Down.
    bool IsCheckedLinked() const;
    bool IsGroupIndexLinked(int actionGroupIndex) const;
    void SetChecked(bool value);
    void SetGroupIndex(int value);

    QAction* Action() const { return m_action; }
    TImageButton* Client() const { return m_client; }

private:
    bool IsCheckedLinkedWhile(bool actionChecked) const;

    QPointer<QAction> m_action;
    QPointer<TImageButton> m_client;
};

class TImageButton : public QWidget, public DialogKeyTarget {
    Q_OBJECT
public:
    using NotifyEvent = std::function<void(TImageButton* sender)>;

    explicit TImageButton(QWidget* parent = nullptr);
    ~TImageButton() override;

    // Pictures. Writing copies the picture (an empty one clears it).
    const QImage& Picture() const { return m_picture.image; }
    const QImage& PictureOver() const;
    const QImage& PictureDown() const { return m_pictureDown.image; }
    const QImage& PictureFocused() const { return m_pictureFocused.image; }
    const QImage& PictureDisabled() const { return m_pictureDisabled.image; }
    void SetPicture(const QImage& picture);
    void SetPictureOver(const QImage& picture);
    void SetPictureDown(const QImage& picture);
    void SetPictureFocused(const QImage& picture);
    // The normal and hover pictures drawn at twice the density, painted in
    // their place on screens of a device pixel ratio above 1. The shape and
    // what a click hits stay those of the pictures above.
    void SetPicture2x(const QImage& picture);
    void SetPictureOver2x(const QImage& picture);
    void SetPictureDisabled(const QImage& picture);
    // The hover pictures (and their twice-the-density ones, when given) made
    // only when first needed: at the first hover, or a read of
    // PictureOver(). A window of many keys starts without decoding them.
    using PictureSource = std::function<QImage()>;
    void SetPictureOverLater(PictureSource picture, PictureSource picture2x = {});

    int GroupIndex() const { return m_groupIndex; }
    void SetGroupIndex(int value);
    bool Down() const { return m_down; }
    void SetDown(bool value);
    bool AllowAllUp() const { return m_allowAllUp; }
    void SetAllowAllUp(bool value);

    bool Default() const { return m_default; }
    void SetDefault(bool value);
    bool Cancel() const { return m_cancel; }
    void SetCancel(bool value) { m_cancel = value; }
    int ModalResult() const { return m_modalResult; }
    void SetModalResult(int value) { m_modalResult = value; }

    // A fixed address of the maker's site; writing is ignored.
    QString Homepage() const;
    void SetHomepage(const QString&) {}

    // The button's colour: the parent's while ParentColor is on.
    QColor Color() const;
    void SetColor(const QColor& color);
    bool ParentColor() const { return m_parentColor; }
    void SetParentColor(bool value);

    bool TabStop() const { return focusPolicy() != Qt::NoFocus; }
    void SetTabStop(bool value) { setFocusPolicy(value ? Qt::TabFocus : Qt::NoFocus); }

    // The menu a right click opens; without one the parent's opens.
    QMenu* PopupMenu() const { return m_popupMenu; }
    void SetPopupMenu(QMenu* menu) { m_popupMenu = menu; }

    // The attached action, through its link; nullptr detaches.
    QAction* Action() const;
    void SetAction(QAction* action);
    TImageButtonActionLink* ActionLink() const { return m_actionLink.get(); }
    // Takes over the action's settings; defaults is true only while both are
    // still being loaded.
    void ActionChange(QAction* action, bool defaults);

    int Tag = 0;
    NotifyEvent OnClick;
    NotifyEvent OnDblClick;
    NotifyEvent OnMouseEnter;
    NotifyEvent OnMouseLeave;
    std::function<void(TImageButton* sender, const QPoint& pos, bool& handled)> OnContextPopup;

    bool MouseInside() const { return m_mouseInside; }
    bool InDialogKey() const { return m_inDialogKey; }
    TImageButtonState DrawState() const { return m_drawState; }
    std::uint8_t ShapeState() const { return m_shapeState; }

    // Whether the button can take the keyboard focus: it and every parent up
    // to its window are visible and enabled.
    bool CanFocus() const;

    // A click: from the mouse, the space bar, a dialog key or program code.
    void Click();
    // Called after the button's settings were loaded in one go.
    void Loaded();
    // Brings drawing state, window shape and screen up to date.
    void Redraw();
    // The region of the picture's opaque pixels; empty for none.
    static QRegion BuildShape(const QImage& picture);
    // Tells the buttons of this one's group its Down and AllowAllUp.
    void NotifyGroup();
    // The group notification from another button of the same parent.
    void ButtonPressed(int groupIndex, TImageButton* sender);

    bool DialogKey(int qtKey) override;

    // The off-screen picture of the button as Redraw puts it on screen.
    QImage Compose() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct Pictures {
        QImage image;        // as assigned
        QImage seeThrough;   // premultiplied, see-through pixels cleared
        QImage seeThrough2x; // the same drawn at twice the density, when given
        void Assign(const QImage& picture);
    };

    void AssignPicture(Pictures& target, const QImage& picture, bool shapeOutOfDate);
    const Pictures& StatePicture() const;
    void MakePendingPictureOver() const;
    void MouseEntered();
    void MouseLeft();
    void PointerOver(bool over);
    void UpdateShape();
    void MouseDown(Qt::MouseButton button);
    void MouseUp();
    void SetCheckedOfAction(bool checked);

    Pictures m_pictureDown, m_picture, m_pictureFocused, m_pictureDisabled;
    // Made on first use, which may come from a reader (a paint, a getter).
    mutable Pictures m_pictureOver;
    mutable PictureSource m_pictureOverSource, m_pictureOver2xSource;
    int m_groupIndex = 0;
    bool m_down = false;
    bool m_allowAllUp = false;
    bool m_default = false;
    bool m_cancel = false;
    int m_modalResult = 0;
    bool m_mouseInside = false;
    bool m_pointerOver = false; // where the pointer is, enabled or not
    bool m_inDialogKey = false;
    TImageButtonState m_drawState = ibsNormal;
    std::uint8_t m_shapeState = kShapeOutOfDate;
    QColor m_color;
    bool m_parentColor = true;
    QPointer<QMenu> m_popupMenu;
    std::unique_ptr<TImageButtonActionLink> m_actionLink;
    bool m_leftPressed = false;
    bool m_pressWasDouble = false;
};

// Sent to a window when one of its buttons became or stopped being its
// default button, so the window can bring its controls up to date.
class FocusChangedEvent : public QEvent {
public:
    explicit FocusChangedEvent(QWidget* active) : QEvent(EventType()), activeControl(active) {}
    static QEvent::Type EventType();
    QWidget* activeControl;
};

} // namespace rimbota
