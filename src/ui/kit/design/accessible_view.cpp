#include "ui/kit/design/accessible_view.h"

#include "ui/kit/design/plain_text.h"
#include "ui/kit/design/view.h"

#include <QAccessibleWidget>

namespace zv {
namespace {

class AccessibleView : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit AccessibleView(View* view) : QAccessibleWidget(view) {}

    QAccessible::Role role() const override { return described().role; }

    QAccessible::State state() const override {
        const Accessibility facts = described();
        QAccessible::State state = QAccessibleWidget::state();
        state.selected = facts.selected;
        state.checkable = facts.checked.has_value();
        state.checked = facts.checked.value_or(false);
        return state;
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) return described().value;
        if (kind == QAccessible::Description && widget()->accessibleDescription().isEmpty()) return helpOf(widget());
        return QAccessibleWidget::text(kind);
    }

    int childCount() const override { return static_cast<int>(children().size()); }

    QAccessibleInterface* child(int index) const override {
        return QAccessible::queryAccessibleInterface(children().value(index));
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        return child ? static_cast<int>(children().indexOf(child->object())) : -1;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface && described().range)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QStringList actionNames() const override {
        const Accessibility facts = described();
        QStringList names;
        if (facts.press) names << (facts.checked ? toggleAction() : pressAction());
        if (facts.range) names << increaseAction() << decreaseAction();
        for (const auto& [name, action] : facts.namedActions) names << name;
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override {
        if (!widget()->isEnabled()) return;
        if (name == pressAction() || name == toggleAction()) return callHost(described().press);
        if (name == increaseAction()) return setCurrentValue(range().value + range().step);
        if (name == decreaseAction()) return setCurrentValue(range().value - range().step);
        if (const auto named = described().namedActions; named.contains(name)) return callHost(named.at(name));
        QAccessibleWidget::doAction(name);
    }

    QVariant currentValue() const override { return range().value; }
    QVariant minimumValue() const override { return range().minimum; }
    QVariant maximumValue() const override { return range().maximum; }
    QVariant minimumStepSize() const override { return range().step; }

    void setCurrentValue(const QVariant& value) override {
        if (widget()->isEnabled()) callHost(range().set, value.toDouble());
    }

private:
    Accessibility described() const {
        auto* view = qobject_cast<View*>(object());
        return view ? view->accessibility() : Accessibility{};
    }

    Accessibility::Range range() const { return described().range.value_or(Accessibility::Range{}); }

    QObjectList children() const {
        QObjectList shown;
        if (described().hidesChildren) return shown;
        for (QWidget* child : widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            auto* view = qobject_cast<View*>(child);
            if (child->isWindow() || child->isHidden() || (view && view->accessibility().hidden)) continue;
            shown << child;
        }
        return shown;
    }
};

QAccessibleInterface* makeInterface(const QString& className, QObject* object) {
    auto* view = className == View::staticMetaObject.className() ? qobject_cast<View*>(object) : nullptr;
    return view ? new AccessibleView(view) : nullptr;
}

} // namespace

void installViewAccessibility() {
    QAccessible::installFactory(makeInterface);
}

void announceAccessibleChange(View* view) {
    if (!QAccessible::isActive()) return;
    const Accessibility facts = view->accessibility();
    if (facts.range) {
        QAccessibleValueChangeEvent event(view, facts.range->value);
        QAccessible::updateAccessibility(&event);
    } else if (facts.checked) {
        QAccessible::State changed;
        changed.checked = true;
        QAccessibleStateChangeEvent event(view, changed);
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace zv
