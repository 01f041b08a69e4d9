#include "ui/kit/meters/layer_batch.h"

#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace zv {
namespace {

struct PendingDamage {
    QPointer<QWidget> widget;
    QRegion region;
};

std::vector<PendingDamage> pending;

} // namespace

void ZVLayerBatch::damage(QWidget& widget, const QRegion& region) {
    ++writes;
    if (depth == 0) {
        ++unbatched;
        widget.update(region);
        return;
    }
    const auto known = std::ranges::find(pending, &widget, [](const auto& entry) { return entry.widget.data(); });
    if (known == pending.end()) {
        pending.push_back({&widget, region});
    } else {
        known->region += region;
    }
}

void ZVLayerBatch::end(std::uint64_t writesBefore) {
    if (--depth > 0) return;
    if (writes != writesBefore) ++commits;
    for (const auto& [widget, region] : pending) {
        if (widget) widget->update(region);
    }
    pending.clear();
}

} // namespace zv
