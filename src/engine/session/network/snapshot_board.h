#pragma once

#include "engine/session/network/weak_link.h"
#include "engine/session/snapshot.h"
#include "engine/util/clock.h"

#include <cstdint>
#include <mutex>

namespace zv {
struct zv_pc;
}

namespace zv::network {

/// What only the link of an attached session can tell. The default is no session.
struct LinkReport {
    zv_link_path path = zv_link_path::none;
    bool stalled = false;
    std::int64_t unacknowledgedBytes = 0;
    zv_seal_state sealState = zv_seal_state::off;
    int checkCode = -1;
    std::uint32_t rateSwitching = 0;
    std::uint32_t rateRefused = 0;
};

/// The network thread puts a fresh snapshot here 20 times a second; any thread copies the latest.
class SnapshotBoard {
public:
    static constexpr double kPeriodSeconds = 0.05;

    void publish(const zv_pc& engine, const LinkReport& link, Ticks now);
    void countReceived(std::size_t bytes) { receivedBytes_ += bytes; }

    [[nodiscard]] zv_pc_snap latest() const;

private:
    WeakLinkHold weakLink_;
    bool wasAnchored_ = false;
    Ticks anchoredChangedAt_ = 0;
    std::uint64_t receivedBytes_ = 0;

    mutable std::mutex mutex_; ///< The snapshot lock.
    zv_pc_snap published_;
};

} // namespace zv::network
