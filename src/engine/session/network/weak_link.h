#pragma once

#include "engine/session/snapshot.h"

#include <optional>

namespace zv::network {

/// The `weak_reason` bits that a snapshot's figures give.
[[nodiscard]] int weakLinkReasons(const zv_pc_snap& snapshot);

/// Keeps the link marked as weak for 3 s after the last reason has gone, so that the sign does not flicker.
class WeakLinkHold {
public:
    [[nodiscard]] bool update(int reasons, double nowSeconds);

private:
    bool weak_ = false;
    std::optional<double> goodSince_;
};

} // namespace zv::network
