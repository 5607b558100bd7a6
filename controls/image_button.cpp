/*
 * Draws a button from one picture per state, cuts the widget to the picture's opaque pixels, and
 * ties it to a QAction and to sibling buttons of a group. Handlers set m_drawState and call
 * Redraw; UpdateShape rebuilds the mask only if m_shapeState differs, so code that changes the
 * picture within a state must first set kShapeOutOfDate. Mouse, Space and dialog keys meet in
 * Click, which calls SetDown for grouped buttons, and SetDown informs the siblings and the action.
 * OnClick and OnDblClick may delete the button, so a QPointer is checked after them.
 */
#include "controls/image_button.h"

#include "controls/image_button_accessible.h"
#include "controls/picture_shape.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QMenu>
#include <QPainter>
#include <utility>

namespace rimbota {

// ---------------------------------------------------------------- actions

TCustomAction::TCustomAction(QObject* parent) : QAction(parent) {
    setCheckable(true);
}

void TCustomAction::SetGroupIndex(int value) {
    if (value == m_groupIndex)
        return;
    // Sent while m_groupIndex still holds the old value, because the link compares that value with
    // the button's. When an action goes from 1 to 2, a button at 1 still matches and follows;
    // after the assignment it would not match and would stay behind.
    emit groupIndexChanging(value);
    m_groupIndex = value;
}

void TCustomAction::SetHint(const QString& hint) {
    if (hint == m_hint)
        return;
    m_hint = hint;
    setToolTip(hint); // tells linked buttons (changed)
}

TImageButtonActionLink::TImageButtonActionLink(QAction* action) : m_action(action) {
    // QAction reports a change of its checked state after the fact.
    connect(action, &QAction::toggled, this, [this](bool checked) {
        // The state before the change was !checked, so the button follows only if it agreed with
        // the action until now. When the button itself checked the action, Down is already true
        // and !checked is false: no match, and the call does not go round in a circle.
        if (m_client && IsCheckedLinkedWhile(!checked))
            m_client->SetDown(checked);
    });
    if (auto* custom = qobject_cast<TCustomAction*>(action))
        connect(custom, &TCustomAction::groupIndexChanging, this,
                &TImageButtonActionLink::SetGroupIndex);
}

void TImageButtonActionLink::AssignClient(TImageButton* client) {
    m_client = client;
}

// The button follows the checked state only with a TCustomAction, in a group that may have all
// buttons up, and while both agree. A button that has drifted away from the action is left alone.
bool TImageButtonActionLink::IsCheckedLinkedWhile(bool actionChecked) const {
    return qobject_cast<TCustomAction*>(m_action.data()) && m_client &&
           m_client->GroupIndex() != 0 && m_client->AllowAllUp() &&
           actionChecked == m_client->Down();
}

bool TImageButtonActionLink::IsCheckedLinked() const {
    return m_action && IsCheckedLinkedWhile(m_action->isChecked());
}

bool TImageButtonActionLink::IsGroupIndexLinked(int actionGroupIndex) const {
    return m_client && actionGroupIndex == m_client->GroupIndex();
}

void TImageButtonActionLink::SetChecked(bool value) {
    if (IsCheckedLinked())
        m_client->SetDown(value);
}

void TImageButtonActionLink::SetGroupIndex(int value) {
    auto* custom = qobject_cast<TCustomAction*>(m_action.data());
    if (custom && IsGroupIndexLinked(custom->GroupIndex()))
        m_client->SetGroupIndex(value);
}

QEvent::Type FocusChangedEvent::EventType() {
    // registerEventType gives a new number at each call, so the first one is kept for the whole
    // process.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// ---------------------------------------------------------------- button

void TImageButton::Pictures::Assign(const QImage& picture) {
    // An unusable picture is stored as a null image. seeThrough is derived from image, so the two
    // have to change together.
    image = IsUsable(picture) ? picture : QImage();
    seeThrough = WithSeeThrough(image);
}

namespace {

// Pixels for pixels: an image read from a "@2x" file comes marked as of
// ratio 2, which would draw it at half its size on the 2x canvas.
QImage AsPixels(QImage picture) {
    picture.setDevicePixelRatio(1);
    return WithSeeThrough(picture);
}

} // namespace

void TImageButton::SetPicture2x(const QImage& p) {
    m_picture.seeThrough2x = AsPixels(p);
    update();
}
void TImageButton::SetPictureOver2x(const QImage& p) {
    // A picture still to be made is made first; made later, its own 2x version would replace p.
    MakePendingPictureOver();
    m_pictureOver.seeThrough2x = AsPixels(p);
    update();
}

// Stores functions instead of pictures; they run when the over picture is first needed, which
// saves the work for a button the pointer never reaches.
void TImageButton::SetPictureOverLater(PictureSource picture, PictureSource picture2x) {
    m_pictureOverSource = std::move(picture);
    m_pictureOver2xSource = std::move(picture2x);
    m_pictureOver = Pictures{};
    m_shapeState = kShapeOutOfDate; // made at once if the pointer is over it now
    Redraw();
}

void TImageButton::MakePendingPictureOver() const {
    if (!m_pictureOverSource && !m_pictureOver2xSource)
        return;
    // Both sources are emptied before either runs, so each runs once at most, and a source that
    // asks for the over picture finds nothing pending.
    const PictureSource picture = std::exchange(m_pictureOverSource, nullptr);
    const PictureSource picture2x = std::exchange(m_pictureOver2xSource, nullptr);
    if (picture)
        m_pictureOver.Assign(picture());
    if (picture2x)
        m_pictureOver.seeThrough2x = AsPixels(picture2x());
}

const QImage& TImageButton::PictureOver() const {
    MakePendingPictureOver();
    return m_pictureOver.image;
}

TImageButton::TImageButton(QWidget* parent) : QWidget(parent) {
    InstallImageButtonAccessibility();
    m_color = palette().color(QPalette::Base);
    resize(35, 35);
    SetTabStop(true);
}

TImageButton::~TImageButton() = default;

void TImageButton::AssignPicture(Pictures& target, const QImage& picture, bool shapeOutOfDate) {
    target.Assign(picture);
    if (shapeOutOfDate)
        m_shapeState = kShapeOutOfDate;
    Redraw();
}

void TImageButton::SetPicture(const QImage& p) {
    AssignPicture(m_picture, p, true);
}
void TImageButton::SetPictureOver(const QImage& p) {
    m_pictureOverSource = nullptr; // this one stands, not one still to be made
    AssignPicture(m_pictureOver, p, true);
}
void TImageButton::SetPictureDown(const QImage& p) {
    AssignPicture(m_pictureDown, p, true);
}
void TImageButton::SetPictureDisabled(const QImage& p) {
    AssignPicture(m_pictureDisabled, p, true);
}
void TImageButton::SetPictureFocused(const QImage& p) {
    // The focus picture is drawn on top of the state's picture and has no part in the mask, so the
    // shape stays valid.
    AssignPicture(m_pictureFocused, p, false);
}

QString TImageButton::Homepage() const {
    return QStringLiteral("https://rimbota.example/");
}

QColor TImageButton::Color() const {
    if (m_parentColor && parentWidget())
        return parentWidget()->palette().color(parentWidget()->backgroundRole());
    return m_color;
}

void TImageButton::SetColor(const QColor& color) {
    m_color = color;
    m_parentColor = false;
    Redraw();
}

void TImageButton::SetParentColor(bool value) {
    m_parentColor = value;
    Redraw();
}

void TImageButton::SetDefault(bool value) {
    m_default = value;
    QWidget* form = window();
    // The form is told only once the button's native widget exists. sendEvent returns after
    // delivery, so the event can live on the stack.
    if (form != this && testAttribute(Qt::WA_WState_Created)) {
        FocusChangedEvent event(form->focusWidget());
        QCoreApplication::sendEvent(form, &event);
    }
}

bool TImageButton::CanFocus() const {
    return window() != this && isVisible() && isEnabled();
}

// Picks the picture to draw and to shape by. A missing over or down picture falls back to the
// normal one, and the disabled picture, if there is one, wins over every draw state.
const TImageButton::Pictures& TImageButton::StatePicture() const {
    const Pictures* p = &m_picture;
    if (m_drawState == ibsOver)
        MakePendingPictureOver();
    if (m_drawState == ibsOver && IsUsable(m_pictureOver.image))
        p = &m_pictureOver;
    else if (m_drawState == ibsDown && IsUsable(m_pictureDown.image))
        p = &m_pictureDown;
    if (!isEnabled() && IsUsable(m_pictureDisabled.image))
        p = &m_pictureDisabled;
    return *p;
}

QRegion TImageButton::BuildShape(const QImage& picture) {
    return OpaqueRegion(WithSeeThrough(picture));
}

void TImageButton::Redraw() {
    // isVisibleTo asks whether the button would show if its parent did, so a button on a form that
    // is still hidden gets its shape already.
    if (!parentWidget() || !isVisibleTo(parentWidget()))
        return; // the first paint or show brings the shape up to date
    if (!IsUsable(m_picture.image))
        return;
    UpdateShape();
    update();
}

void TImageButton::UpdateShape() {
    if (m_drawState == m_shapeState || !IsUsable(m_picture.image))
        return;
    m_shapeState = m_drawState;
    // A picture without opaque pixels clears the mask, which leaves the full rectangle visible and
    // clickable.
    const QRegion shape = OpaqueRegion(StatePicture().seeThrough);
    if (shape.isEmpty())
        clearMask();
    else
        setMask(shape);
}

// The layers go down in order: background colour, state picture, focus picture.
QImage TImageButton::Compose() const {
    QImage canvas(size(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Color());
    QPainter painter(&canvas);
    painter.drawImage(0, 0, StatePicture().seeThrough);
    if (hasFocus() && !m_pictureFocused.image.isNull())
        painter.drawImage(0, 0, m_pictureFocused.seeThrough);
    return canvas;
}

void TImageButton::paintEvent(QPaintEvent*) {
    if (!IsUsable(m_picture.image))
        return;
    UpdateShape(); // painting is a redraw: a picture given while hidden gets its shape here
    QPainter painter(this);
    const Pictures& state = StatePicture();
    if (devicePixelRatioF() > 1.0 && !state.seeThrough2x.isNull()) {
        // The sharper picture, at the same logical place and size.
        QImage canvas(size() * 2, QImage::Format_ARGB32_Premultiplied);
        // A 35 x 35 button gets a 70 x 70 canvas. The ratio is set to 2 only after the picture is
        // painted, so the picture lands pixel for pixel and the canvas is then shown at 35 x 35.
        // The unnamed painter ends with its statement, before the canvas is used.
        canvas.fill(Color());
        QPainter(&canvas).drawImage(0, 0, state.seeThrough2x);
        canvas.setDevicePixelRatio(2);
        painter.drawImage(0, 0, canvas);
        if (hasFocus() && !m_pictureFocused.image.isNull())
            painter.drawImage(0, 0, m_pictureFocused.seeThrough);
    } else {
        painter.drawImage(0, 0, Compose());
    }
    // A focused key without a focus picture of its own shows a mark that
    // can be seen: a dashed frame just inside its shape.
    if (hasFocus() && m_pictureFocused.image.isNull()) {
        // A 35 x 35 button without a mask gets a frame of 28 x 28 at (3, 3). A side of 9 or less
        // leaves 2 or less, and no frame is drawn.
        const QRect area =
            (mask().isEmpty() ? rect() : mask().boundingRect()).adjusted(3, 3, -4, -4);
        if (area.width() > 2 && area.height() > 2) {
            painter.setPen(QPen(palette().color(QPalette::Highlight), 2, Qt::DashLine));
            painter.drawRoundedRect(area, 4, 4);
        }
    }
}

void TImageButton::Loaded() {
    m_shapeState = ibsNormal;
    Redraw();
}

// ------------------------------------------------------------ pointer, keys

void TImageButton::MouseEntered() {
    if (!isEnabled())
        return; // not remembered: the next crossing counts as it comes
    m_mouseInside = true;
    // A button that is held down by its group keeps the down picture under the pointer.
    m_drawState = m_down ? ibsDown : ibsOver;
    Redraw();
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TImageButton::MouseLeft() {
    if (!isEnabled())
        return;
    m_mouseInside = false;
    // A pressed button keeps its down picture when the pointer leaves; MouseUp sets it right at
    // the release.
    if (m_down)
        m_drawState = ibsDown;
    else if (m_drawState != ibsDown)
        m_drawState = ibsNormal;
    Redraw();
    if (OnMouseLeave)
        OnMouseLeave(this);
}

// The pointer's crossings, sent once per change of the control under the
// pointer, whether or not the button is enabled (it ignores them then).
void TImageButton::PointerOver(bool over) {
    // Both event() and mouseMoveEvent report crossings here, and the comparison drops the one that
    // comes second.
    if (over == m_pointerOver)
        return;
    m_pointerOver = over;
    if (over)
        MouseEntered();
    else
        MouseLeft();
}

void TImageButton::MouseDown(Qt::MouseButton button) {
    if (button == Qt::LeftButton) {
        m_leftPressed = true;
        m_drawState = ibsDown;
    }
    Redraw();
}

void TImageButton::MouseUp() {
    // A grouped button that is down keeps its picture; others return to over or normal, depending
    // on where the pointer is.
    if (!m_down)
        m_drawState = m_mouseInside ? ibsOver : ibsNormal;
    Redraw();
}

void TImageButton::mousePressEvent(QMouseEvent* event) {
    if (!isEnabled())
        return;
    m_pressWasDouble = false;
    MouseDown(event->button());
}

void TImageButton::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!isEnabled())
        return;
    if (event->button() == Qt::LeftButton && OnDblClick) {
        // The handler may delete the button, and no member may be touched after that.
        QPointer<TImageButton> self(this);
        OnDblClick(this);
        if (!self)
            return;
    }
    // The second press of a double click: down again, but its release is no click.
    m_pressWasDouble = event->button() == Qt::LeftButton;
    MouseDown(event->button());
}

void TImageButton::mouseMoveEvent(QMouseEvent* event) {
    // While the button holds the mouse, it alone hears the pointer come and go.
    if (!m_leftPressed)
        return;
    const QPoint pos = event->position().toPoint();
    // While the mouse is held, moves from outside the button arrive too, and a transparent corner
    // counts as outside.
    PointerOver(rect().contains(pos) && (mask().isEmpty() || mask().contains(pos)));
}

void TImageButton::mouseReleaseEvent(QMouseEvent* event) {
    if (!isEnabled())
        return;
    if (event->button() == Qt::LeftButton && m_leftPressed) {
        // Cleared before Click, because a handler may open a dialog and keep events running while
        // the button no longer holds the mouse.
        m_leftPressed = false;
        const bool click = !m_pressWasDouble && rect().contains(event->position().toPoint());
        m_pressWasDouble = false;
        if (click) {
            QPointer<TImageButton> self(this);
            Click();
            if (!self)
                return;
        }
    }
    // Comes after Click, which leaves an ungrouped button in the normal state; with the pointer
    // still inside, this brings the over picture back.
    MouseUp();
}

void TImageButton::keyPressEvent(QKeyEvent* event) {
    if (!isEnabled()) {
        // An ignored key event goes on to the parent widget.
        event->ignore();
        return;
    }
    if (event->key() == Qt::Key_Space)
        m_drawState = ibsDown;
    else
        QWidget::keyPressEvent(event);
    Redraw();
}

void TImageButton::keyReleaseEvent(QKeyEvent* event) {
    if (!isEnabled()) {
        event->ignore();
        return;
    }
    if (event->key() == Qt::Key_Space) {
        // A held key sends repeated releases; only the real one clicks.
        if (!event->isAutoRepeat())
            Click();
    } else {
        QWidget::keyReleaseEvent(event);
    }
}

void TImageButton::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    m_shapeState = kShapeOutOfDate;
    Redraw();
}

void TImageButton::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    m_shapeState = kShapeOutOfDate;
    Redraw();
}

void TImageButton::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        // StatePicture switches to or from the disabled picture without a change of m_drawState,
        // so UpdateShape would not notice by itself.
        m_shapeState = kShapeOutOfDate;
        Redraw();
    } else if (event->type() == QEvent::PaletteChange) {
        Redraw();
    }
}

bool TImageButton::event(QEvent* event) {
    // The pointer's comings and goings, seen here whether or not the button
    // is enabled (Qt holds them back from a disabled widget, and sends an
    // enter again when it is enabled under the pointer: no change here).
    if (event->type() == QEvent::Enter)
        PointerOver(true);
    else if (event->type() == QEvent::Leave)
        PointerOver(false);
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) {
        // The base class goes first, so that Redraw meets the new visibility or parent.
        const bool handled = QWidget::event(event);
        Redraw(); // what changed while hidden or without a parent
        return handled;
    }
    // A disabled button opens no menu: not its own, and not its parent's.
    if (event->type() == QEvent::ContextMenu && !isEnabled()) {
        // Accepting the event keeps Qt from offering it to the parent.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void TImageButton::contextMenuEvent(QContextMenuEvent* event) {
    bool handled = !isEnabled();
    // The callback comes first and can set handled, which keeps m_popupMenu closed.
    if (!handled && OnContextPopup)
        OnContextPopup(this, event->pos(), handled);
    if (handled) {
        event->accept();
    } else if (m_popupMenu) {
        m_popupMenu->popup(event->globalPos());
        event->accept();
    } else {
        event->ignore(); // the parent's menu opens
    }
}

// Return clicks the button if it has the focus, or if it is the default button and could take it;
// Escape clicks the cancel button. While m_inDialogKey is set, Click leaves the focus where it is.
bool TImageButton::DialogKey(int qtKey) {
    QPointer<TImageButton> self(this);
    m_inDialogKey = true;
    bool taken = false;
    if (qtKey == Qt::Key_Return || qtKey == Qt::Key_Enter) {
        if (hasFocus() || (CanFocus() && m_default)) {
            Click();
            taken = true;
        }
    } else if (qtKey == Qt::Key_Escape && CanFocus() && m_cancel) {
        Click();
        taken = true;
    }
    // Click may have deleted the button, so the flag is reset only if it still exists.
    if (self)
        m_inDialogKey = false;
    return taken;
}

// ------------------------------------------------------------------ click

void TImageButton::Click() {
    if (!isEnabled())
        return;
    auto* dialog = parentWidget() ? qobject_cast<QDialog*>(window()) : nullptr;
    // Set before OnClick, so that the handler can change it: after setResult(0) the test at the
    // end fails and the dialog stays open.
    if (m_modalResult != 0 && dialog)
        dialog->setResult(m_modalResult);
    if (m_groupIndex != 0)
        SetDown(m_allowAllUp ? !m_down : true);
    else
        m_drawState = ibsNormal;
    if (!m_inDialogKey && CanFocus())
        setFocus(Qt::MouseFocusReason);
    Redraw();

    QPointer<TImageButton> self(this);
    QPointer<QDialog> form(dialog);
    if (OnClick)
        OnClick(this); // a linked action's execute handler among them
    // A modal result ends the dialog's modal wait once the click is done.
    if (self && form && m_modalResult != 0 && form->result() != 0 && form->isVisible())
        form->done(form->result());
}

// ----------------------------------------------------------------- groups

void TImageButton::SetCheckedOfAction(bool checked) {
    // A plain QAction is not touched; only a TCustomAction mirrors the down state.
    if (auto* custom = qobject_cast<TCustomAction*>(Action()))
        custom->setChecked(checked);
}

void TImageButton::NotifyGroup() {
    if (m_groupIndex == 0 || !parentWidget())
        return;
    // The loop runs over its own copy of the child list, since a changed action can run handlers
    // that add or remove children.
    const QObjectList siblings = parentWidget()->children();
    for (QObject* child : siblings)
        if (auto* button = qobject_cast<TImageButton*>(child))
            button->ButtonPressed(m_groupIndex, this);
}

void TImageButton::ButtonPressed(int groupIndex, TImageButton* sender) {
    if (!sender || sender == this || groupIndex != m_groupIndex)
        return;
    if (sender->m_down && m_down) {
        // Set directly: SetDown would refuse to raise the button when not all may be up, and would
        // notify the group again.
        m_down = false;
        SetCheckedOfAction(false);
        m_drawState = ibsNormal;
        Redraw();
    }
    // Every member of a group shares this setting, so it is taken over even when the sender is up.
    m_allowAllUp = sender->m_allowAllUp;
}

void TImageButton::SetDown(bool value) {
    if (m_groupIndex == 0)
        value = false;
    if (value != m_down) {
        // In a group that needs one button down, the pressed button cannot be raised by itself;
        // only pressing a sibling does that, through ButtonPressed.
        if (m_down && !m_allowAllUp)
            return;
        // Must change before the action is checked: the action's toggled signal comes back through
        // the link, which then finds nothing to do.
        m_down = value;
        SetCheckedOfAction(m_down);
        NotifyGroup();
    }
    m_drawState = m_down ? ibsDown : ibsNormal;
    Redraw();
}

void TImageButton::SetGroupIndex(int value) {
    if (value == m_groupIndex)
        return;
    // The siblings of the old group are told while the old index still holds, those of the new
    // group at the end. If this button is down when it joins, a button down in the new group is
    // raised.
    NotifyGroup();
    m_groupIndex = value;
    // Without a group a button cannot stay down, so leaving one raises it and unchecks its action.
    if (value == 0) {
        if (m_down)
            m_drawState = ibsNormal;
        m_down = false;
        SetCheckedOfAction(false);
        m_shapeState = kShapeOutOfDate;
        Redraw();
    }
    NotifyGroup();
}

void TImageButton::SetAllowAllUp(bool value) {
    if (value == m_allowAllUp)
        return;
    m_allowAllUp = value;
    // Siblings store the value in ButtonPressed without notifying again, so the message goes round
    // once.
    NotifyGroup();
}

// ---------------------------------------------------------------- actions

QString ActionHint(const QAction& action) {
    if (const auto* custom = qobject_cast<const TCustomAction*>(&action))
        return custom->Hint();
    // QAction makes up a tool tip from the caption when it has none: that
    // is no hint.
    QString caption = action.text();
    // For the caption "&Mute..." this gives "Mute", the same text QAction makes up, and the hint
    // is then empty. A tool tip set by hand to the same word also counts as none.
    caption.remove(QLatin1Char('&'));
    if (caption.endsWith(QLatin1String("...")))
        caption.chop(3);
    const QString tip = action.toolTip();
    return tip == caption.trimmed() ? QString() : tip;
}

QAction* TImageButton::Action() const {
    return m_actionLink ? m_actionLink->Action() : nullptr;
}

void TImageButton::SetAction(QAction* action) {
    if (action == Action())
        return;
    // Destroying the old link also ends the connections made with it as receiver. What the button
    // took from the old action stays.
    m_actionLink.reset();
    if (!action)
        return;
    m_actionLink = std::make_unique<TImageButtonActionLink>(action);
    m_actionLink->AssignClient(this);
    connect(action, &QAction::changed, m_actionLink.get(),
            [this, action] { ActionChange(action, false); });
    // This connection belongs to the button and outlives the link, so the comparison keeps the end
    // of an earlier action from clearing a newer link.
    connect(action, &QObject::destroyed, this, [this, link = m_actionLink.get()] {
        if (m_actionLink.get() == link)
            m_actionLink.reset(); // the action went away: the link is cleared
    });
    ActionChange(action, false);
}

// With defaults false, the action's values overwrite the button's, except for a group index other
// than 0, which the button keeps. With defaults true, the hint and the click handler are taken
// only where the button has none.
void TImageButton::ActionChange(QAction* action, bool defaults) {
    if (!action)
        return;
    if (!defaults || toolTip().isEmpty())
        setToolTip(ActionHint(*action));
    // The action's execute handler becomes the click handler.
    if (!defaults || !OnClick)
        OnClick = [action = QPointer<QAction>(action)](TImageButton*) {
            // trigger() would toggle a checkable action, so the signal is emitted directly. The
            // QPointer covers an action that has been deleted since.
            if (action && action->isEnabled())
                emit action->triggered(action->isChecked()); // Down, not the click, checks it
        };
    if (!defaults || isEnabled())
        setEnabled(action->isEnabled());
    // Qt calls a button hidden before it is first shown. Only one hidden by an explicit call
    // counts as hidden here, so a new button with a visible action needs no setVisible.
    const bool ownVisible = !(isHidden() && testAttribute(Qt::WA_WState_ExplicitShowHide));
    if ((!defaults || ownVisible) && action->isVisible() != ownVisible)
        setVisible(action->isVisible());
    if (auto* custom = qobject_cast<TCustomAction*>(action);
        custom && (defaults || m_groupIndex == 0))
        SetGroupIndex(custom->GroupIndex());
    Redraw();
}

} // namespace rimbota
