/// The walk over the unconfirmed takes of finished sessions: one piece is read and hashed in each step.

#include "engine/blackbox/blackbox.h"
#include "engine/blackbox/bounded_calls.h"
#include "engine/blackbox/sample_hash.h"
#include "engine/util/cycle_code.h"
#include "engine/wire/capabilities.h"

#include <algorithm>
#include <cinttypes>
#include <tuple>
#include <utility>

namespace zv {

using namespace blackbox;

namespace {

constexpr double kFirstPassDelaySeconds = 3;

/// No piece crosses a multiple of this many tags, so the producer can hash its own copy on the same grid.
constexpr std::uint64_t kTagGrid = 65'536;

bool isOffered(const zv_bbseg& segment) {
    return !segment.gone && !segment.bad && segment.notLive && segment.frames > 0;
}

/// The first run of `frames` that is neither confirmed nor in a gap.
zv_range firstUnconfirmedRun(const zv_bbseg& segment, zv_range frames) {
    std::vector<zv_range> skipped(segment.confirmed.begin(), segment.confirmed.end());
    for (const zv_range& gap : segment.gaps) skipped.push_back({segment.c0 + gap.from, segment.c0 + gap.to});
    std::ranges::sort(skipped, {}, &zv_range::from);
    for (const zv_range& range : skipped) {
        if (range.from > frames.from) return frames.clippedTo({0, range.from});
        frames.from = std::max(frames.from, range.to);
    }
    return frames;
}

zv_range nextPieceOf(const zv_bbseg& segment, const Span& span, std::uint64_t notBefore) {
    if (!span.key.isSession() || !span.hasEpochAndD) return {};
    const TagScale scale = segment.scaleOf(span);
    const zv_range rest =
        segment.framesOf(span).clippedTo({std::max(notBefore, scale.frameOf(span.key.t0)), kNoUpperBound});
    const zv_range run = firstUnconfirmedRun(segment, rest);
    return run.clippedTo({0, run.from + kTagGrid - scale.tagOf(run.from) % kTagGrid});
}

zv_binv_msg emptyMessage(const zv_bb& box, const zv_binv_tx& queue) {
    const bool allConversions = (box.take->producerCaps.load() & ZV_CAP_BINV11) != 0;
    return {.pass = queue.passNumber,
            .rate = box.take->sampleRate,
            .conversions = allConversions ? kMaxBinvConversions : kMaxBinvConversions - 1};
}

std::optional<zv_binv_msg> hashPiece(const zv_bb& box, zv_binv_tx& queue, const zv_bbseg& segment, const Span& span,
                                     zv_range frames) {
    queue.samples.resize(frames.length() * kStereo);
    const os::FileDescriptor file = openAudioInTime(box.calls, segment);
    if (!file ||
        std::cmp_not_equal(readFrames(box.calls, file.get(), frames.from - segment.c0, queue.samples), frames.length()))
        return std::nullopt;

    const TagScale scale = segment.scaleOf(span);
    zv_binv_msg message = emptyMessage(box, queue);
    message.session = span.key.session;
    message.t0 = span.key.t0;
    message.epoch = span.epoch;
    message.delayFrames = span.d;
    message.entries[message.count++] = {scale.tagOf(frames.from), scale.tagOf(frames.to), zv_binv_hash(queue.samples)};
    return message;
}

/// Moves the cursor past the next piece and hashes it, if its file can be read. Returns false at the end of the pass.
bool inv_next(const zv_bb& box, zv_binv_tx& queue, InventoryPass& pass) {
    for (; pass.segment < box.inventory.size(); ++pass.segment, pass.span = 0, pass.nextFrame = 0) {
        const zv_bbseg& segment = box.inventory[pass.segment];
        if (!isOffered(segment) || segment.gapsOverflowed) continue;
        for (; pass.span < segment.spans.size(); ++pass.span, pass.nextFrame = 0) {
            const Span& span = segment.spans[pass.span];
            const zv_range frames = nextPieceOf(segment, span, pass.nextFrame);
            if (frames.empty()) continue;
            pass.nextFrame = frames.to;
            pass.piece = hashPiece(box, queue, segment, span, frames);
            return true;
        }
    }
    return false;
}

bool sameSession(const zv_binv_msg& left, const zv_binv_msg& right) {
    return std::tie(left.session, left.t0, left.epoch, left.delayFrames) ==
           std::tie(right.session, right.t0, right.epoch, right.delayFrames);
}

void addWaitingPiece(zv_binv_tx& queue, InventoryPass& pass) {
    const zv_binv_msg::Entry entry = pass.piece->entries.front();
    if (!pass.message) {
        pass.message = pass.piece;
        if (pass.pieces == 0) pass.message->flags |= kBinvFirstOfPass;
    } else if (sameSession(*pass.message, *pass.piece)) {
        pass.message->entries[pass.message->count++] = entry;
    } else {
        pass.messageReady = true;
        return;
    }
    pass.piece.reset();
    pass.messageReady = pass.message->count == kMaxBinvEntries;
    ++pass.pieces;
    ++queue.piecesQueued;
    pass.frames += entry.to - entry.from;
    queue.framesQueued += entry.to - entry.from;
}

void waitForNextPass(zv_binv_tx& queue, double until) {
    queue.pass.reset();
    queue.nextPassTime = until;
}

void pushMessage(const zv_bb& box, zv_binv_tx& queue, double now) {
    InventoryPass& pass = *queue.pass;
    if (zv_binv_tx_push(queue, queue.generationSeen, *pass.message) != 0) return;
    const bool wasLast = (pass.message->flags & kBinvLastOfPass) != 0;
    pass.message.reset();
    pass.messageReady = false;
    if (!wasLast) return;

    ++queue.passesFinished;
    zv_logf(box.log,
            "ОПИСЬ ЯЩИКА: проход %u — продюсеру %" PRIu64 " отрезков, %.1f мин неподтверждённого в закрытых сессиях; "
            "он сверит с дублями Logic и подтвердит целые (удалю сразу), остальное хранится до %.0f сут",
            queue.passNumber, pass.pieces, box.seconds(pass.frames) / 60,
            box.settings.sessionlessSeconds / kDaySeconds);
    waitForNextPass(queue, now + zv_binv_tx::kPassPeriodSeconds);
}

void advancePass(const zv_bb& box, zv_binv_tx& queue, double now) {
    InventoryPass& pass = *queue.pass;
    if (pass.messageReady) {
        pushMessage(box, queue, now);
    } else if (pass.piece || inv_next(box, queue, pass)) {
        if (pass.piece) addWaitingPiece(queue, pass);
    } else if (pass.pieces > 0) {
        if (!pass.message) pass.message = emptyMessage(box, queue);
        pass.message->flags |= kBinvLastOfPass;
        pass.messageReady = true;
    } else {
        waitForNextPass(queue, now + zv_binv_tx::kPassPeriodSeconds);
    }
}

void startPassWhenDue(const zv_bb& box, zv_binv_tx& queue, double now) {
    if (now < queue.nextPassTime) return;
    if (std::ranges::none_of(box.inventory, isOffered)) {
        waitForNextPass(queue, now + zv_binv_tx::kPassPeriodSeconds);
        return;
    }
    queue.pass = InventoryPass();
    ++queue.passNumber;
}

} // namespace

ZV_TURN_CODE void zv_bb_inv_step(zv_bb& box, zv_binv_tx* queue, double now) {
    if (queue == nullptr) return;
    const std::uint32_t generation = queue->generation.load();
    if (std::exchange(queue->generationSeen, generation) != generation)
        waitForNextPass(*queue, now + kFirstPassDelaySeconds);

    if (!box.take->connected.load() || (box.take->producerCaps.load() & ZV_CAP_BINV) == 0) {
        queue->pass.reset();
        return;
    }
    if (!queue->pass) startPassWhenDue(box, *queue, now);
    if (queue->pass) advancePass(box, *queue, now);
}

} // namespace zv
