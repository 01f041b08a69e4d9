#include "ui/kit/diagnostics/layer_damage.h"

#include "ui/kit/diagnostics/main_cost.h"
#include "ui/kit/diagnostics/render_audit.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QPaintEvent>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace zv {

ZVLayerDamage::ZVLayerDamage(QWidget* root)
    : ZVLayerDamage([root = QPointer(root)] { return root ? std::vector{root.data()} : std::vector<QWidget*>(); }) {}

void ZVLayerDamage::start() {
    stop();
    QCoreApplication::instance()->installEventFilter(this);
    beforeWaiting_ =
        connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            if (on) scan();
        });
    scan();
    reset();
}

void ZVLayerDamage::stop() {
    QCoreApplication::instance()->removeEventFilter(this);
    disconnect(beforeWaiting_);
}

void ZVLayerDamage::scan() {
    const double began = ZVMainCost::now();
    ++counters_.ticks;
    if (!paintedNames_.empty()) ++counters_.changedTicks;
    for (const auto& [widget, name] : std::exchange(paintedNames_, {})) {
        ++counters_.changedLayers;
        ++counters_.byName[name];
    }
    for (const auto& [root, region] : std::exchange(paintedByRoot_, {})) {
        counters_.region += region;
        for (const QRect& rect : region) counters_.area += rect.width() * rect.height();
    }
    counters_.spent += ZVMainCost::now() - began;
}

bool ZVLayerDamage::eventFilter(QObject* watched, QEvent* event) {
    if (on && event->type() == QEvent::Paint && watched->isWidgetType()) {
        const double began = ZVMainCost::now();
        notePaint(*static_cast<QWidget*>(watched), static_cast<QPaintEvent*>(event)->region());
        counters_.spent += ZVMainCost::now() - began;
    }
    return false;
}

void ZVLayerDamage::notePaint(const QWidget& widget, const QRegion& region) {
    const std::vector<QWidget*> roots = roots_();
    QString name;
    for (const QWidget* current = &widget; current; current = current->isWindow() ? nullptr : current->parentWidget()) {
        if (current->property(kVideoProperty).toBool()) return;
        if (current != &widget && name.isEmpty()) name = current->objectName();
        if (std::ranges::find(roots, current) == roots.end()) continue;

        paintedNames_[&widget] = name.isEmpty() ? ZVRenderAudit::className(widget) : name;
        paintedByRoot_[current] += region.translated(widget.mapTo(current, QPoint())) & current->rect();
        return;
    }
}

} // namespace zv
