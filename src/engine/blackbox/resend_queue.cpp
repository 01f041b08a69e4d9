#include "engine/blackbox/resend_queue.h"

#include "engine/util/clock.h"
#include "engine/util/cycle_code.h"
#include "engine/util/frame_ring.h"

#include <algorithm>
#include <utility>

namespace zv {
namespace {

using Request = zv_rsv::Request;

constexpr double kPauseAfterDropSeconds = 0.2;
constexpr double kLongPauseSeconds = 2;
constexpr double kRepeatedDropSeconds = 10;

SessionKey keyOf(const zv_tagset& set) {
    return {set.session, set.t0};
}

auto findRequest(zv_rsv& queue, SessionKey key) {
    return std::ranges::find(queue.requests, key, [](const Request& request) { return keyOf(request.wanted); });
}

/// With no room for the answer the tags go unanswered, and the producer asks again.
void answerNone(zv_rsv& queue, Request& request, zv_range tags) {
    zv_rs_cut(request.wanted.tags, tags.from, tags.to);
    auto answer = std::ranges::find(queue.noneAnswers, keyOf(request.wanted), keyOf);
    if (answer == queue.noneAnswers.end()) {
        if (queue.noneAnswers.size() == zv_rsv::kMaxSessions) return;
        answer =
            queue.noneAnswers.emplace(answer, zv_tagset{.session = request.wanted.session, .t0 = request.wanted.t0});
    }
    answer->epoch = request.wanted.epoch;
    answer->delayFrames = request.wanted.delayFrames;
    if (zv_rs_add(answer->tags, tags.from, tags.to) == 0) queue.counters.missingFrames += tags.length();
}

void waitOrGiveUp(zv_rsv& queue, Request& request, const ResendPiece& piece, double now) {
    if (now - request.progressTime <= zv_rsv::kGiveUpSeconds) {
        queue.cursor = (queue.cursor + 1) % queue.requests.size();
        return;
    }
    const zv_rs& wanted = request.wanted.tags;
    const zv_range rest{piece.firstTag, wanted.count > 0 ? wanted.begin()->to : piece.firstTag + piece.frames};
    queue.counters.givenUpFrames += rest.length();
    answerNone(queue, request, rest);
}

void queueBlock(zv_rsv& queue, Request& request, const ResendPiece& piece, std::span<const float> samples,
                bool fromRing) {
    ResendBlock& block = queue.blocks[(queue.oldestBlock + queue.blockCount++) % zv_rsv::kMaxBlocks];
    block.key = piece.key;
    block.firstTag = piece.firstTag;
    block.frames = static_cast<std::uint32_t>(samples.size() / kStereo);
    std::ranges::copy(samples, block.samples.begin());

    zv_rs_cut(request.wanted.tags, piece.firstTag, piece.firstTag + block.frames);
    queue.counters.readFrames += block.frames;
    if (fromRing) queue.counters.ringFrames += block.frames;
}

/// After each change, under the lock.
void noteWhatWaits(zv_rsv& queue) {
    queue.nothingWaits.store(queue.requests.empty() && queue.blockCount == 0 && queue.noneAnswers.empty(),
                             std::memory_order_release);
}

bool nothingWaits(const zv_rsv& queue) {
    return queue.nothingWaits.load(std::memory_order_acquire);
}

} // namespace

std::unique_ptr<zv_rsv> zv_rsv_new() {
    return std::make_unique<zv_rsv>();
}

void zv_rsv_reset(zv_rsv* queue) {
    if (queue == nullptr) return;
    const std::lock_guard lock(queue->mutex);
    ++queue->generation;
    queue->requests.clear();
    queue->noneAnswers.clear();
    queue->cursor = queue->oldestBlock = queue->blockCount = 0;
    queue->pacing.disturbanceTime = queue->pacing.budgetTime = 0;
    queue->pacing.budgetBytes = 0;
    noteWhatWaits(*queue);
}

void zv_rsv_push(zv_rsv* queue, const zv_tagset& request, double now) {
    if (queue == nullptr) return;
    const std::lock_guard lock(queue->mutex);
    auto known = findRequest(*queue, keyOf(request));
    if (known == queue->requests.end()) {
        if (queue->requests.size() == zv_rsv::kMaxSessions) {
            queue->counters.refusedFrames += zv_rs_total(request.tags);
            return;
        }
        known = queue->requests.emplace(known, Request{.wanted = {.session = request.session, .t0 = request.t0}});
    }
    zv_tagset& wanted = known->wanted;
    wanted.epoch = request.epoch;
    wanted.delayFrames = request.delayFrames;
    if (wanted.tags.count == 0) known->progressTime = now;
    for (const zv_range& tags : request.tags) {
        if (zv_rs_add(wanted.tags, tags.from, tags.to) != 0) queue->counters.refusedFrames += tags.length();
    }
    // A producer asks again for all that it lacks, and so for what has been read and waits to be sent: reading
    // it once more would fill the queue with copies and send each frame several times.
    for (std::size_t i = 0; i < queue->blockCount; ++i) {
        const ResendBlock& block = queue->blocks[(queue->oldestBlock + i) % zv_rsv::kMaxBlocks];
        if (block.key == keyOf(wanted)) zv_rs_cut(wanted.tags, block.firstTag, block.firstTag + block.frames);
    }
    ++queue->counters.requests;
    queue->counters.requestedFrames += zv_rs_total(request.tags);
    // A request for nothing would hold its slot, and the inventory back, for as long as the link lasts.
    if (wanted.tags.count == 0) queue->requests.erase(known);
    noteWhatWaits(*queue);
}

ZV_TURN_CODE std::optional<ResendPiece> zv_rsv_take(zv_rsv& queue) {
    // Asked every turn of the blackbox; while nothing waits, no request does either.
    if (nothingWaits(queue)) return std::nullopt;
    const std::lock_guard lock(queue.mutex);
    if (queue.blockCount == zv_rsv::kMaxBlocks || queue.requests.empty()) return std::nullopt;
    queue.cursor %= queue.requests.size();
    const zv_tagset& wanted = queue.requests[queue.cursor].wanted;
    const zv_range first = *wanted.tags.begin();
    return ResendPiece{queue.generation, keyOf(wanted), first.from,
                       static_cast<std::uint32_t>(std::min<std::uint64_t>(first.length(), ResendBlock::kMaxFrames))};
}

void zv_rsv_done(zv_rsv& queue, const ResendPiece& piece, std::int64_t result, std::span<const float> samples,
                 bool fromRing, double now) {
    const std::lock_guard lock(queue.mutex);
    const auto request = findRequest(queue, piece.key);
    if (piece.generation != queue.generation || request == queue.requests.end()) return;

    if (result == kResendWait) {
        zv_rs_cut(request->wanted.tags, piece.firstTag, piece.firstTag + piece.frames);
        queue.counters.waitingFrames += piece.frames;
    } else if (result < 0) {
        answerNone(queue, *request, {piece.firstTag, piece.firstTag + static_cast<std::uint64_t>(-result)});
    } else if (result == 0) {
        waitOrGiveUp(queue, *request, piece, now);
    } else if (queue.blockCount < zv_rsv::kMaxBlocks) {
        queueBlock(queue, *request, piece, samples.first(static_cast<std::size_t>(result) * kStereo), fromRing);
        request->progressTime = now;
    }
    if (request->wanted.tags.count == 0) queue.requests.erase(request);
    noteWhatWaits(queue);
}

ZV_SESSION_ROUND_CODE const ResendBlock* zv_rsv_pop(zv_rsv& queue) {
    if (nothingWaits(queue)) return nullptr;
    const std::lock_guard lock(queue.mutex);
    return queue.blockCount > 0 ? &queue.blocks[queue.oldestBlock] : nullptr;
}

void zv_rsv_drop_head(zv_rsv& queue) {
    const std::lock_guard lock(queue.mutex);
    if (queue.blockCount == 0) return;
    queue.oldestBlock = (queue.oldestBlock + 1) % zv_rsv::kMaxBlocks;
    --queue.blockCount;
    noteWhatWaits(queue);
}

ZV_SESSION_ROUND_CODE std::optional<zv_tagset> zv_rsv_pop_none(zv_rsv& queue) {
    if (nothingWaits(queue)) return std::nullopt;
    const std::lock_guard lock(queue.mutex);
    if (queue.noneAnswers.empty()) return std::nullopt;
    std::optional<zv_tagset> none = queue.noneAnswers.back();
    queue.noneAnswers.pop_back();
    noteWhatWaits(queue);
    return none;
}

ZV_SESSION_ROUND_CODE bool zv_rsv_idle(const zv_rsv& queue) {
    if (nothingWaits(queue)) return true;
    const std::lock_guard lock(queue.mutex);
    return queue.requests.empty() && queue.blockCount == 0;
}

ResendCounters zv_rsv_counters(const zv_rsv& queue) {
    const std::lock_guard lock(queue.mutex);
    return queue.counters;
}

ZV_SESSION_ROUND_CODE void zv_rsv_live_see(zv_rsv& queue, std::uint64_t now, std::uint64_t underruns,
                                           std::int64_t lateTakes) {
    ResendPacing& pacing = queue.pacing;
    bool disturbed = pacing.disturbanceTime == 0;
    if (std::exchange(pacing.underrunsSeen, underruns) != underruns) {
        ++pacing.underrunChanges;
        disturbed = true;
    }
    if (lateTakes >= 0) {
        const std::int64_t previous = std::exchange(pacing.lateTakesSeen, lateTakes);
        if (previous >= 0 && previous != lateTakes) {
            ++pacing.lateTakeChanges;
            disturbed = true;
        }
    }
    if (disturbed) pacing.disturbanceTime = std::max<std::uint64_t>(now, 1);
}

ZV_SESSION_ROUND_CODE bool zv_rsv_may(const std::optional<LadderVerdict>& ladder, std::uint64_t now,
                                      std::uint64_t lastDropTime, std::uint64_t previousDropTime,
                                      double ticksPerSecond) {
    const auto within = [&](double seconds, std::uint64_t earlier, std::uint64_t later) {
        return earlier != 0 && static_cast<double>(ticksSince(earlier, later)) < seconds * ticksPerSecond;
    };
    const bool dropsRepeat = within(kRepeatedDropSeconds, previousDropTime, lastDropTime);
    if (within(!ladder || dropsRepeat ? kLongPauseSeconds : kPauseAfterDropSeconds, lastDropTime, now)) return false;
    return !ladder || !(ladder->delayRising || now < ladder->holdUntil || ladder->share < 1.0 || ladder->congested ||
                        ladder->stalled);
}

} // namespace zv
