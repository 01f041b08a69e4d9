#include "engine/session/core/hole_list.h"

#include <algorithm>

namespace zv::core {

void HoleList::add(Hole hole) {
    if (holes_.size() == kCapacity) holes_.erase(holes_.begin());
    holes_.push_back(hole);
}

void HoleList::forgetEndingBy(MinusIndex index) {
    std::erase_if(holes_, [&](const Hole& hole) { return hole.to <= index; });
}

void HoleList::cover(MinusIndex from, MinusIndex to, const std::function<void(Hole)>& covered) {
    for (auto hole = holes_.begin(); hole != holes_.end(); ++hole) {
        const Hole piece{std::max(hole->from, from), std::min(hole->to, to)};
        if (piece.from >= piece.to) continue;
        covered(piece);
        const Hole after{piece.to, hole->to};
        if (piece.from == hole->from) {
            *hole = after;
            continue;
        }
        hole->to = piece.from;
        if (after.from < after.to && holes_.size() < kCapacity) hole = holes_.insert(hole + 1, after);
    }
    std::erase_if(holes_, [](const Hole& hole) { return hole.from == hole.to; });
}

} // namespace zv::core
