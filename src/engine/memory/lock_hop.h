#pragma once

/// The lock's decision on the hop that ends at `progress.hopEnd`, in an active pass.

#include "engine/memory/lock.h"

namespace zv::memory {

/// Searches when a search is due. A lock that it finds counts from the next hop.
void searchHop(zv_ml& lock);

/// Checks and corrects the lag. Returns the level to publish.
[[nodiscard]] int lockedHop(zv_ml& lock);

void loseLock(zv_ml& lock);

/// Adds the time until the end of the scope to a figure of the diagnostics.
class Stopwatch {
public:
    explicit Stopwatch(zv_ml_diag::Timing& timing);
    ~Stopwatch();

private:
    zv_ml_diag::Timing& timing_;
    std::uint64_t start_;
};

} // namespace zv::memory
