#pragma once

#include "engine/session/core/timeline.h"

#include <cstddef>
#include <functional>
#include <vector>

namespace zv::core {

/// The stretches of the backing track that hold silence because a later block came first: the newest 64.
class HoleList {
public:
    struct Hole {
        MinusIndex from = 0;
        MinusIndex to = 0;

        bool operator==(const Hole&) const = default;
    };

    void clear() { holes_.clear(); }
    void add(Hole hole);
    void forgetEndingBy(MinusIndex index);

    /// Takes [from, to) out of the holes, calling `covered` with each piece of a hole that it held.
    void cover(MinusIndex from, MinusIndex to, const std::function<void(Hole)>& covered);

    [[nodiscard]] const std::vector<Hole>& holes() const { return holes_; }

private:
    static constexpr std::size_t kCapacity = 64;

    std::vector<Hole> holes_;
};

} // namespace zv::core
