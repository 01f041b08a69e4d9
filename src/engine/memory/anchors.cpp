#include "engine/memory/anchors.h"

#include "engine/memory/segments.h"

namespace zv::memory {

void Anchors::anchor_put_l(const GridTick& tick, Place place, Lineage lineage, bool confirmed) {
    if (tick.tick >= kTicks) return;
    Anchor& anchor = anchors_[asSize(tick.tick)];
    if (anchor.place == kNone) {
        ++counters_.anchorsSet;
    } else if (!confirmed || (anchor.lineage != 0 && anchor.lineage != lineage)) {
        ++counters_.anchorsRefused;
        return;
    }
    anchor = {place, tick.framesPerTick(), isKnown(lineage) ? lineage : 0};
}

std::optional<Place> Anchors::placeOf(std::int64_t tick) const {
    if (tick < 0 || tick >= kTicks) return std::nullopt;
    for (const int distance : {0, -1, 1, -2, 2, -3, 3, -4, 4}) {
        if (tick + distance < 0 || tick + distance >= kTicks) continue;
        const Anchor& anchor = anchors_[asSize(tick + distance)];
        if (anchor.place != kNone) return anchor.place + saturatingRound<Place>(-distance * anchor.framesPerTick);
    }
    return std::nullopt;
}

void Anchors::recolor(Lineage from, Lineage to) {
    for (Anchor& anchor : anchors_) {
        if (anchor.lineage == from) anchor.lineage = to;
    }
}

void Anchors::clear() {
    std::ranges::fill(anchors_, Anchor());
}

} // namespace zv::memory
