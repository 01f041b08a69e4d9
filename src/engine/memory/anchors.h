#pragma once

#include "engine/memory/units.h"

#include <optional>
#include <vector>

namespace zv::memory {

/// The place at which each tick of the producer's grid fell when it was last heard. Memory thread.
class Anchors {
public:
    explicit Anchors(Counters& counters) : counters_(counters) {}

    /// An anchor that exists moves only for a segment that sound has confirmed and that is of its lineage.
    void anchor_put_l(const GridTick& tick, Place place, Lineage lineage, bool confirmed);

    /// From the anchor of this tick, or of one up to four ticks away.
    [[nodiscard]] std::optional<Place> placeOf(std::int64_t tick) const;

    void recolor(Lineage from, Lineage to);
    void clear();

private:
    static constexpr std::int64_t kTicks = 65'536;

    struct Anchor {
        Place place = kNone;
        double framesPerTick = 0;
        Lineage lineage = 0;
    };

    Counters& counters_;
    std::vector<Anchor> anchors_{kTicks};
};

} // namespace zv::memory
