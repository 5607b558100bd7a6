#pragma once

// Dialog keys and keyboard navigation for a window, as desktop dialogs have
// them: Return and Escape are offered to the window's controls before the
// window's key preview sees them, and the arrow keys move the focus through
// the tab order where the focused control has no use for them.

#include <QObject>
#include <QPointer>
#include <functional>

class QKeyEvent;
class QWidget;

namespace rimbota {

// A control that can take a dialog key (Return or Escape).
class DialogKeyTarget {
public:
    virtual ~DialogKeyTarget() = default;
    // True when the control took the key; the offer then ends.
    virtual bool DialogKey(int qtKey) = 0;
};

class DialogKeys : public QObject {
    Q_OBJECT
public:
    // Serves window from now on; owned by it.
    explicit DialogKeys(QWidget* window);
    ~DialogKeys() override;

    // Sees every key press for the window that the dialog keys and the
    // navigation did not take, before the focused control does; the key then
    // goes on to the control as usual.
    std::function<void(QKeyEvent*)> KeyPreview;

    // Offers key to the window's controls, depth first in child order; true
    // when one took it.
    static bool OfferDialogKey(QWidget* window, int qtKey);

    // The control that would get the focus after (or before) from in the
    // window's tab order, wrapping at the ends; nullptr when there is none.
    static QWidget* NextInTabOrder(QWidget* from, bool forward);

    // True for controls that use the arrow keys themselves (text and list
    // controls), so that navigation leaves the keys to them.
    static bool WantsArrows(const QWidget* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool HandleKeyPress(QWidget* focus, QKeyEvent* event);

    QPointer<QWidget> m_window;
};

} // namespace rimbota
