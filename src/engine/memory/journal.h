#pragma once

#include "engine/memory/lock.h"
#include "engine/memory/store.h"
#include "engine/util/clock.h"
#include "engine/util/log.h"

#include <optional>
#include <string>

namespace zv::memory {

/// Tells the log what the lock and the substitution have done. Memory thread.
class Journal {
public:
    Journal(zv_log* log, zv_mem& store, const zv_ml& lock) : log_(log), store_(store), lock_(lock) {}

    void reportJump(Index jump);
    void reportStop(Index receivedUpTo);

    /// Once each turn: whatever has changed since the last.
    void reportNews();

private:
    struct Standing {
        LockPhase phase;
        bool hasLevel;
        std::int64_t lag;

        bool operator==(const Standing&) const = default;
    };

    void reportGuard();
    void reportCopyBack(const zv_mem_stat& figures);
    void reportStanding();
    void reportEvent(const zv_mem_ev& event);
    void reportCuts(const zv_mem_ev& event);
    [[nodiscard]] std::string ml_snap() const;
    [[nodiscard]] double seconds(std::int64_t frames) const {
        return static_cast<double>(frames) / store_.reel.settings.rate;
    }

    zv_log* log_;
    zv_mem& store_;
    const zv_ml& lock_;

    bool guardReported_ = false;
    Index stopReported_ = kNone;
    std::uint64_t copiedBack_ = 0;
    std::optional<Standing> standing_;
    Ticks standingLineTime_ = 0;
    unsigned standingsSuppressed_ = 0;
    zv_mem_stat atLastCut_;
};

} // namespace zv::memory
