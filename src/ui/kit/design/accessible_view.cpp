#include "ui/kit/design/accessible_view.h"

#include "ui/kit/design/plain_text.h"
#include "ui/kit/design/view.h"

#include <QAccessibleWidget>

#include <algorithm>

namespace zv {
namespace {

/// A screen reader on Linux learns a value from the value or the text interface only, so a pop-up button also
/// offers what its face shows as read-only text.
class AccessibleView : public QAccessibleWidget, public QAccessibleValueInterface, public QAccessibleTextInterface {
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
        if (type == QAccessible::TextInterface && showsItsValue()) return static_cast<QAccessibleTextInterface*>(this);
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

    // The shown value, read-only.

    QString text(int startOffset, int endOffset) const override {
        const QString shown = described().value;
        if (endOffset < 0 || endOffset > shown.size()) endOffset = static_cast<int>(shown.size());
        startOffset = std::clamp(startOffset, 0, endOffset);
        return shown.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(described().value.size()); }
    void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

private:
    [[nodiscard]] bool showsItsValue() const {
        const Accessibility facts = described();
        return facts.role == QAccessible::ButtonMenu && !facts.value.isEmpty();
    }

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
