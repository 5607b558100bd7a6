/*
 * Presents image buttons to assistive tools as push buttons: Qt calls the installed factory, and
 * the interface it returns takes its texts from the widget and turns a press into Click().
 */
#include "controls/image_button_accessible.h"

#include "controls/image_button.h"

#include <QAccessibleWidget>
#include <mutex>

namespace rimbota {
namespace {

class ImageButtonAccessible final : public QAccessibleWidget {
public:
    explicit ImageButtonAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Button) {
        addControllingSignal(QLatin1String("destroyed()"));
    }

    QString text(QAccessible::Text t) const override {
        // An accessible name set on the widget wins for Name only; Description stays the tool tip,
        // so the two can differ.
        if (t == QAccessible::Name && !widget()->accessibleName().isEmpty())
            return widget()->accessibleName();
        if (t == QAccessible::Name || t == QAccessible::Description)
            return widget()->toolTip(); // the key name, where nothing better is set
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override {
        return widget()->isEnabled() ? QStringList{pressAction()} : QStringList();
    }

    void doAction(const QString& action) override {
        // Enabled is tested again here because a client may act on a list from actionNames()
        // fetched before the button was disabled.
        if (action == pressAction() && widget()->isEnabled())
            static_cast<TImageButton*>(widget())->Click();
    }
};

QAccessibleInterface* Factory(const QString& className, QObject* object) {
    // Qt tries the object's own class name, then its base classes, so subclasses match too;
    // doAction()'s cast relies on this test.
    if (className == QLatin1String("rimbota::TImageButton") && object && object->isWidgetType())
        return new ImageButtonAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

void InstallImageButtonAccessibility() {
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(Factory); });
}

} // namespace rimbota
