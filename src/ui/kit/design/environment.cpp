#include "ui/kit/design/environment.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include <map>
#include <unordered_map>

namespace zv {
namespace {

using Edits = std::map<std::ptrdiff_t, detail::EnvironmentEdit>;

void announceChange(QWidget* root) {
    std::vector<QPointer<QWidget>> widgets{root};
    for (QWidget* descendant : root->findChildren<QWidget*>()) widgets.emplace_back(descendant);
    for (const auto& widget : widgets) {
        QEvent event(environmentChangeEvent());
        if (widget) QCoreApplication::sendEvent(widget, &event);
    }
}

/// What each host has set. It also watches for subtrees that move, since Qt tells only their root.
class Hosts : public QObject {
public:
    using QObject::QObject;

    std::unordered_map<const QObject*, Edits> edits;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ParentChange && watched->isWidgetType()) {
            announceChange(static_cast<QWidget*>(watched));
        }
        return false;
    }
};

Hosts& hosts() {
    static QPointer<Hosts> instance;
    if (!instance) {
        instance = new Hosts(qApp);
        qApp->installEventFilter(instance);
    }
    return *instance;
}

void applyEdits(const QWidget* widget, Environment& values) {
    if (!widget) return;
    applyEdits(widget->parentWidget(), values);
    const auto found = hosts().edits.find(widget);
    if (found == hosts().edits.end()) return;
    for (const auto& [offset, edit] : found->second) edit(values);
}

} // namespace

Environment environmentOf(const QWidget* widget) {
    Environment values;
    applyEdits(widget, values);
    return values;
}

QEvent::Type environmentChangeEvent() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void detail::editEnvironment(QWidget* widget, std::ptrdiff_t offset, EnvironmentEdit edit, bool changed) {
    Hosts& all = hosts();
    const auto [entry, isNew] = all.edits.try_emplace(widget);
    if (isNew) QObject::connect(widget, &QObject::destroyed, &all, [&all](QObject* gone) { all.edits.erase(gone); });
    entry->second[offset] = std::move(edit);
    if (changed) announceChange(widget);
}

} // namespace zv
