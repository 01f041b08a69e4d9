#pragma once

/// The producer's resend requests and their answers, on their way between the network and the blackbox thread.

#include "engine/blackbox/session_table.h"
#include "engine/wire/recovery_frames.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace zv {

/// Frames that were read and wait to be sent as one RSDATA.
struct ResendBlock {
    static constexpr std::uint32_t kMaxFrames = 1024;

    SessionKey key;
    std::uint64_t firstTag = 0;
    std::uint32_t frames = 0;
    std::array<float, 2 * kMaxFrames> samples{};
};

/// The next stretch of a request that the blackbox thread reads.
struct ResendPiece {
    std::uint32_t generation = 0;
    SessionKey key;
    std::uint64_t firstTag = 0;
    std::uint32_t frames = 0;
};

/// The result of a read whose frames may lie in a folder that is unavailable now.
inline constexpr std::int64_t kResendWait = std::numeric_limits<std::int64_t>::min() + 1;

struct ResendCounters {
    std::uint64_t requests = 0;
    std::uint64_t requestedFrames = 0;
    std::uint64_t refusedFrames = 0; ///< No room for the request or its ranges.
    std::uint64_t readFrames = 0;
    std::uint64_t ringFrames = 0; ///< Of those read, the ones that came from the capture ring.
    std::uint64_t missingFrames = 0;
    std::uint64_t givenUpFrames = 0; ///< Still not recorded after 60 s.
    std::uint64_t waitingFrames = 0; ///< Dropped unanswered because a folder is unavailable.
};

/// When and how fast to resend. It belongs to the network thread; times are host ticks, 0 for never.
struct ResendPacing {
    double rateFactor = 1.0; ///< A multiple of the live stream's byte rate; 0 is no limit.
    double budgetBytes = 0;
    std::uint64_t budgetTime = 0;

    std::uint64_t takeDropsSeen = 0;
    std::uint64_t lastDropTime = 0;
    std::uint64_t previousDropTime = 0;

    std::uint64_t disturbanceTime = 0; ///< When the live stream last had a problem.
    std::uint64_t underrunsSeen = 0;
    std::int64_t lateTakesSeen = -1;
    std::uint64_t underrunChanges = 0;
    std::uint64_t lateTakeChanges = 0;
};

/// What the send-rate ladder of the live UDP leg says about the path.
struct LadderVerdict {
    bool delayRising = false;
    std::uint64_t holdUntil = 0; ///< Host ticks.
    double share = 1.0;
    bool congested = false;
    bool stalled = false;
};

struct zv_rsv {
    static constexpr std::size_t kMaxSessions = 8;
    static constexpr std::size_t kMaxBlocks = 64;
    static constexpr double kGiveUpSeconds = 60;

    struct Request {
        zv_tagset wanted;
        double progressTime = 0; ///< When it was made or last served with data.
    };

    ResendPacing pacing;

    /// No request, block or RSNONE answer waits: the network thread asks this each round, and the blackbox thread each
    /// turn, without the lock. Only a request, which the network thread pushes, can end it (blocks and answers come of
    /// requests); every change under the lock sets it again.
    std::atomic<bool> nothingWaits{true};

    mutable std::mutex mutex; ///< Guards everything below.
    std::uint32_t generation = 0;
    std::vector<Request> requests;
    std::size_t cursor = 0;
    std::array<ResendBlock, kMaxBlocks> blocks;
    std::size_t oldestBlock = 0;
    std::size_t blockCount = 0;
    std::vector<zv_tagset> noneAnswers;
    ResendCounters counters;
};

[[nodiscard]] std::unique_ptr<zv_rsv> zv_rsv_new();

// Network thread. A null queue means that resending is off.

/// Drops everything that belongs to the connection that ended.
void zv_rsv_reset(zv_rsv* queue);

void zv_rsv_push(zv_rsv* queue, const zv_tagset& request, double now);

/// The oldest block, or null. It stays valid until `zv_rsv_drop_head` or `zv_rsv_reset`.
[[nodiscard]] const ResendBlock* zv_rsv_pop(zv_rsv& queue);
void zv_rsv_drop_head(zv_rsv& queue);

/// Takes one RSNONE answer, if there is one. A set is large: none is made while none waits.
[[nodiscard]] std::optional<zv_tagset> zv_rsv_pop_none(zv_rsv& queue);

/// Whether no request is pending and no block waits.
[[nodiscard]] bool zv_rsv_idle(const zv_rsv& queue);
[[nodiscard]] ResendCounters zv_rsv_counters(const zv_rsv& queue);

/// Notes a disturbance of the live stream when either count has changed. `lateTakes` is -1 while unknown.
void zv_rsv_live_see(zv_rsv& queue, std::uint64_t now, std::uint64_t underruns, std::int64_t lateTakes);

/// Whether the live stream has room for resending. The drop times are those of the last two dropped TAKE frames.
[[nodiscard]] bool zv_rsv_may(const std::optional<LadderVerdict>& ladder, std::uint64_t now, std::uint64_t lastDropTime,
                              std::uint64_t previousDropTime, double ticksPerSecond);

// Blackbox thread.

/// The next piece to read, unless nothing is wanted or no block is free.
[[nodiscard]] std::optional<ResendPiece> zv_rsv_take(zv_rsv& queue);

/// Records what reading a piece gave: n frames in `samples`; -n, the first n are missing for good; 0, they are not
/// recorded yet; or `kResendWait`.
void zv_rsv_done(zv_rsv& queue, const ResendPiece& piece, std::int64_t result, std::span<const float> samples,
                 bool fromRing, double now);

} // namespace zv
