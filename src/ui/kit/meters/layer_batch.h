#pragma once

#include <QRegion>
#include <QScopeGuard>

#include <cstdint>
#include <utility>

class QWidget;

namespace zv {

/// Gathers the damage of one frame of meter changes, so that each widget is invalidated once.
/// Main thread only. The counters only grow; the measuring tools read them.
class ZVLayerBatch {
public:
    /// Runs `body` and returns its result. The outermost batch hands the damage over, also on a throw.
    template <typename Body>
    static decltype(auto) run(Body&& body) {
        const std::uint64_t writesBefore = writes;
        ++depth;
        const auto finish = qScopeGuard([writesBefore] { end(writesBefore); });
        return std::forward<Body>(body)();
    }

    /// One write burst: asks for a repaint of `region`, at once or when the running batch ends.
    static void damage(QWidget& widget, const QRegion& region);

    static inline int depth = 0;
    static inline std::uint64_t writes = 0;
    static inline std::uint64_t unbatched = 0; ///< Bursts outside any batch.
    static inline std::uint64_t commits = 0;   ///< Outermost batches that held a burst.

private:
    static void end(std::uint64_t writesBefore);
};

namespace ZVMeterStats {
/// How often a meter's picture really changed, plus every still picture drawn.
inline std::int64_t draws = 0;
} // namespace ZVMeterStats

} // namespace zv
