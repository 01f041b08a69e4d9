#include "engine/session/core/take_sender.h"

#include "engine/dsp/lossless_coder.h"
#include "engine/session/core/perf.h"
#include "engine/util/cycle_code.h"
#include "engine/util/saturate.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace zv::core {
namespace {

/// With this much waiting in the transport, the take waits in its ring.
constexpr std::uint64_t kBacklogLimitBytes = 1024 * 1024;
constexpr double kDeadlineMarginMs = 20;

/// The capture that the ring holds now.
struct Captured {
    CardFrame start = 0;
    CardFrame end = 0;
    std::int64_t safetyFrames = 0;

    [[nodiscard]] bool isAboutToOverwrite(CardFrame frame) const {
        return end - frame > static_cast<std::int64_t>(TakeRecord::kRingFrames) - safetyFrames;
    }
    void keepInside(TakeCursor& cursor) const {
        if (cursor.next < start) cursor = {.next = start, .afterGap = true};
    }
};

/// Packs the block when the producer can unpack it and it comes out shorter.
void packIfWorthwhile(zv_perf& perf, std::span<const float> samples, zv_audio_msg& block) {
    if (!(perf.link.codecs & ZV_CODEC_LLC)) return;
    TakeSender& sender = perf.sender;
    const ByteSpan room = ByteSpan(sender.packed).first(block.pcm.size() - 1);
    const std::size_t bytes = zv_llc_take_enc_m(samples, room, (perf.link.codecs & ZV_CODEC_MONO) != 0);
    if (bytes == 0) {
        sender.unpackableFrames += block.frames;
        return;
    }
    block.pcm = {};
    block.codec = ZV_CODEC_LLC;
    block.packed = room.first(bytes);
    sender.packedFrames += block.frames;
    sender.packedBytes += bytes;
}

ZV_SESSION_ROUND_CODE void sendUpTo(zv_perf& perf, TakeCursor& cursor, CardFrame end, std::int64_t deltaB) {
    while (cursor.next < end && zv_tr_backlog(perf.link.transport) < kBacklogLimitBytes) {
        const auto frames = static_cast<std::uint32_t>(std::min<std::int64_t>(end - cursor.next, kMaxAudioFrames));
        const std::int64_t tag = cursor.next - perf.format.compensation - deltaB;
        const auto samples = std::span(perf.sender.samples).first(frames * kStereo);
        zv_fring_read(perf.take.ring, static_cast<std::uint64_t>(cursor.next), samples);

        zv_audio_msg block{.index = static_cast<std::uint64_t>(tag),
                           .frames = frames,
                           .flags = cursor.afterGap ? kAudioFlagGap : 0,
                           .pcm = asBytes(samples)};
        packIfWorthwhile(perf, samples, block);
        const auto encode = [&](ByteSpan out, std::uint32_t seq) {
            return zv_enc_audio(out, FrameType::take, seq, block);
        };
        perf.link.send(kClassTake, encode, take_deadline(perf, perf.link.now, tag));
        cursor = {.next = cursor.next + frames};
        perf.sender.sentFrames += frames;
    }
}

void skipWhatIsAboutToBeOverwritten(zv_perf& perf, const Captured& captured) {
    TakeCursor& cursor = perf.sender.live;
    if (!captured.isAboutToOverwrite(cursor.next)) return;
    const CardFrame resumeAt = captured.end - captured.safetyFrames;
    zv_logf(perf.log, "CAPTURE ПЕРЕПОЛНЕНИЕ: пропуск %ld кадров", resumeAt - cursor.next);
    perf.sender.overflowFrames += resumeAt - cursor.next;
    cursor = {.next = resumeAt, .afterGap = true};
}

void sendTail(zv_perf& perf, const Captured& captured) {
    TakeTail& tail = *perf.sender.tail;
    captured.keepInside(tail.cursor);
    if (captured.isAboutToOverwrite(tail.cursor.next)) tail.cursor.next = tail.end;
    sendUpTo(perf, tail.cursor, std::min(captured.end, tail.end), tail.deltaB);
    if (tail.cursor.next >= tail.end) perf.sender.tail.reset();
}

} // namespace

ZV_SESSION_ROUND_CODE void sendTake(zv_perf& perf) {
    sendTakeUpTo(perf, std::numeric_limits<CardFrame>::max());
}

ZV_SESSION_ROUND_CODE void sendTakeUpTo(zv_perf& perf, CardFrame upTo) {
    const auto end = std::min(upTo, static_cast<CardFrame>(perf.take.captureNext.load(std::memory_order_acquire)));
    const auto start = static_cast<CardFrame>(perf.take.captureStart.load(std::memory_order_acquire));
    // Positions of a new card run must not be sent under the old run's tags.
    if (!isResumable(perf)) return;

    const Captured captured{start, end, perf.format.rate / 10};
    captured.keepInside(perf.sender.live);
    skipWhatIsAboutToBeOverwritten(perf, captured);
    if (perf.sender.tail) sendTail(perf, captured);
    if (!perf.sender.tail) sendUpTo(perf, perf.sender.live, captured.end, perf.session.anchor.deltaB);
}

ZV_SESSION_ROUND_CODE bool takeWaits(const zv_perf& perf) {
    const auto end = static_cast<CardFrame>(perf.take.captureNext.load(std::memory_order_acquire));
    return isResumable(perf) && (perf.sender.tail || perf.sender.live.next < end);
}

Ticks take_deadline(const zv_perf& perf, Ticks now, std::int64_t tag) {
    const auto roundTripMs = perf.link.roundTrips.lowest;
    if (!roundTripMs) return 0;
    const double travelFrames = (*roundTripMs + kDeadlineMarginMs) * perf.format.rate / 1000;
    const double budgetFrames =
        static_cast<double>(perf.session.delayFrames) - perf.session.jitterFrames - travelFrames;
    if (budgetFrames <= 0) return 0;

    const double framesLeft = budgetFrames + static_cast<double>(tag) - zv_perf_play_idx(perf, now);
    if (framesLeft <= 0) return std::max<Ticks>(now, 1);
    return now + ticksFromSeconds(perf.format.seconds(framesLeft)) + 1;
}

ZV_SESSION_ROUND_CODE void tr_wire(zv_perf& perf, TrafficClass trafficClass, ByteSpan frame, Ticks now) {
    if (trafficClass != kClassTake) return;
    const auto playing = static_cast<std::uint64_t>(saturatingRound<MinusIndex>(zv_perf_play_idx(perf, now)));
    stampTakeFrame(frame, playing, std::exchange(perf.sender.droppedSinceLastSent, false));
}

void tr_drop(zv_perf& perf, TrafficClass trafficClass, ByteView frame, Ticks) {
    if (trafficClass != kClassTake) return;
    TakeSender& sender = perf.sender;
    ++sender.droppedBlocks;
    sender.droppedSinceLastSent = true;

    zv_frame parsed;
    std::size_t length = 0;
    zv_audio_msg block;
    if (zv_parse(frame, parsed, length) != 1 || zv_dec_audio(parsed, block) != 0) return;
    sender.droppedFrames += block.frames;
    zv_rs_add(sender.droppedTags, block.index, block.index + block.frames);
}

} // namespace zv::core
