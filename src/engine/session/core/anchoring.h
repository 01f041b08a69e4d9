#pragma once

/// Gives a session its place on the card's timeline, in one of three ways: at its first minus block, on the
/// path of the session before, or by a switch at its t0 while that one still plays. Network thread.

#include "engine/session/core/timeline.h"
#include "engine/wire/session_frames.h"

#include <cstdint>
#include <optional>

namespace zv::core {

/// The first block may have been held up on its way. For a moment after it, a block that comes clearly
/// earlier moves the anchor forward. Latencies are in card frames.
struct Refinement {
    Ticks windowEnd = 0;
    double firstLatency = 0;
    double anchoredLatency = 0;
    double lowestLatency = 0;
    std::int64_t firstDeltaB = 0;
};

/// Tells a new session's blocks from those of the old one that are still on their way.
struct AnchorGate {
    MinusIndex lowestIndex = 0; ///< 0 lets every block anchor.
    Ticks openedAt = 0;
    bool newIndexScale = false; ///< Then the old session's indices may also lie far ahead.
    bool firstOnLink = false;   ///< No session before it sent a block on this link.
};

/// It outlives a lost link, so that the next link can resume it.
struct Session {
    std::uint64_t id = 0;
    std::uint32_t epoch = 0;        ///< The producer's, from the last WELCOME, as is D.
    std::uint32_t delayFrames = 0;  ///< D
    std::uint32_t jitterFrames = 0; ///< J
    Anchor anchor;                  ///< What was last published.

    AnchorGate gate;
    std::optional<Refinement> refinement;
    std::uint64_t framesOfOldSession = 0;

    // The producer repeats a WELCOME until it hears of it; these two are not handled again.
    std::uint64_t refusedId = 0;
    std::uint64_t epochSwitchId = 0;
};

/// Whether the session is live on the card's current run.
[[nodiscard]] bool isResumable(const zv_perf& perf);

/// The tag of the frame captured at `frame`.
[[nodiscard]] std::int64_t takeTagOf(const zv_perf& perf, CardFrame frame);

/// The producer's J when it names a usable one, else ours.
[[nodiscard]] std::uint32_t chooseJitter(const zv_perf& perf, const zv_welcome& welcome);

/// Tells the audio callback where the session lies, or that there is none.
void publish_session(zv_perf& perf, bool live);

/// Anchors on a plain block, or refines the anchor by it. False when the block must be dropped.
[[nodiscard]] bool anchorOnBlock(zv_perf& perf, Ticks arrival, MinusIndex index, std::uint32_t frames);

/// Anchors a new session without waiting for a block: the path to the producer is the same, so only J moves it.
void anchorOnPreviousPath(zv_perf& perf, MinusIndex t0, std::uint32_t previousJitter);

/// Hands over from the playing session to a new one at its t0, and answers the producer. False when too late.
[[nodiscard]] bool sess_at_t0(zv_perf& perf, const zv_welcome& welcome);

/// Answers a WELCOME that came inside a running session.
void sess_reply(zv_perf& perf, std::uint64_t sessionId, bool accepted);

/// Ends the refinement once its window has passed.
void anchor_done(zv_perf& perf, Ticks now);

/// The performer has left the session: it ends at the frame that the card captures next, and the take up to there
/// goes to the transport. The take stays in the blackbox for the producer to fetch; nothing after its end is
/// anyone's, and no later link resumes it.
void endSessionAtLeave(zv_perf& perf, Ticks now);

/// After a jump of the card's clock no anchor holds: the link closes, and the next HELLO asks for a new session.
void endSessionIfCardRestarted(zv_perf& perf);

} // namespace zv::core
