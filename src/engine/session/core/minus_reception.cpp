#include "engine/session/core/minus_reception.h"

#include "engine/session/core/perf.h"
#include "engine/util/cycle_code.h"
#include "engine/util/saturate.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zv::core {
namespace {

using Origin = MinusTrack::Origin;

MinusIndex startOf(const zv_audio_msg& block) {
    return static_cast<MinusIndex>(block.index);
}

MinusIndex endOf(const zv_audio_msg& block) {
    return startOf(block) + block.frames;
}

/// Counts a block as far when its indices are beyond any session's.
bool dropIfAbsurd(zv_perf& perf, const zv_audio_msg& block) {
    if (block.index <= kLargestMinusIndex) return false;
    perf.reception.frames.far += block.frames;
    return true;
}

/// Whether storing the block would overwrite frames that have yet to play.
bool isTooFarAhead(const zv_perf& perf, const zv_audio_msg& block, double playing) {
    const std::int64_t reach = MinusTrack::kFrames - perf.format.rate / 10;
    return playing + static_cast<double>(reach) < static_cast<double>(endOf(block));
}

void feedMemory(zv_perf& perf, const zv_audio_msg& block) {
    if (!perf.memory) return;
    // In the received frame the samples may lie unaligned.
    std::array<float, kMaxAudioFrames * kStereo> samples;
    ByteReader(block.pcm).copyTo(std::span(samples).first(block.frames * kStereo));
    zv_pmem_minus(perf.memory.get(), startOf(block), samples.data(), block.frames);
    perf.reception.memoryFed = true;
}

/// The first index that the audio callback is sure not to have read yet.
MinusIndex earliestPlayable(const zv_perf& perf, const IoTiming& timing) {
    const double cardFrame = timing.earliestChangeable(perf.format.rate);
    return std::max<MinusIndex>(0, saturatingCast<CardFrame>(std::ceil(cardFrame)) -
                                       perf.session.anchor.deltaAt(cardFrame));
}

/// Writes what a late block can still contribute. Returns how many of its frames were in holes at all.
std::uint64_t fillHoles(zv_perf& perf, const zv_audio_msg& block) {
    const auto timing = perf.timeline.latestIo();
    if (!timing) return 0;
    MinusReception& reception = perf.reception;
    const MinusIndex playable = earliestPlayable(perf, *timing);
    reception.holes.forgetEndingBy(playable - perf.format.rate);

    std::uint64_t coveredFrames = 0;
    reception.holes.cover(startOf(block), endOf(block), [&](HoleList::Hole piece) {
        const MinusIndex from = std::clamp(playable, piece.from, piece.to);
        perf.minus.write(block, from, piece.to, Origin::received);
        reception.frames.late += from - piece.from;
        reception.frames.filled += piece.to - from;
        coveredFrames += piece.to - piece.from;
    });
    perf.minus.publishEnd(perf.minus.end());
    return coveredFrames;
}

/// Extends the track by a block's frames from `from` on, with silence for whatever was skipped.
void append(zv_perf& perf, const zv_audio_msg& block, MinusIndex from, Origin origin) {
    const MinusIndex trackEnd = perf.minus.end();
    perf.minus.writeSilence(trackEnd, from);
    perf.reception.frames.holes += from - trackEnd;
    perf.minus.write(block, from, endOf(block), origin);
    perf.minus.publishEnd(endOf(block));
}

void noteArrival(zv_perf& perf, Ticks arrival, const zv_audio_msg& block, double playing) {
    const double level = static_cast<double>(startOf(block)) - playing;
    perf.reception.levels.note(level);
    perf.reception.frames.received += block.frames;
    if (level < perf.session.jitterFrames / 2.0) noteLateMinus(perf, arrival);
}

ZV_SESSION_ROUND_CODE void minus_pcm(zv_perf& perf, Ticks arrival, const zv_audio_msg& block) {
    if (dropIfAbsurd(perf, block) || !anchorOnBlock(perf, arrival, startOf(block), block.frames)) return;
    MinusCounters& counted = perf.reception.frames;
    const double playing = zv_perf_play_idx(perf, arrival);
    noteArrival(perf, arrival, block, playing);

    const MinusIndex trackEnd = perf.minus.end();
    const std::uint64_t inHoles = startOf(block) < trackEnd ? fillHoles(perf, block) : 0;
    if (endOf(block) <= trackEnd) {
        counted.repeated += block.frames - inHoles;
        if (inHoles > 0) feedMemory(perf, block);
        return;
    }
    if (isTooFarAhead(perf, block, playing)) {
        counted.far += block.frames;
        return;
    }

    const MinusIndex from = std::max(startOf(block), trackEnd);
    if (from > trackEnd) perf.reception.holes.add({trackEnd, from});
    counted.late += std::clamp(saturatingCast<MinusIndex>(playing), from, endOf(block)) - from;
    if (!block.click.empty()) counted.withClick += endOf(block) - from;
    append(perf, block, from, Origin::received);
    feedMemory(perf, block);
}

/// What the decoder made up for a lost packet is better than silence, but the memory may know better still.
void storeConcealed(zv_perf& perf, Ticks arrival, const zv_audio_msg& piece) {
    if (dropIfAbsurd(perf, piece)) return;
    MinusCounters& counted = perf.reception.frames;
    const double playing = zv_perf_play_idx(perf, arrival);
    const MinusIndex useful = std::max(perf.minus.end(), saturatingCast<MinusIndex>(std::ceil(playing)));
    const MinusIndex from = std::clamp(useful, startOf(piece), endOf(piece));
    counted.concealedBehind += from - startOf(piece);
    if (!perf.session.anchor.live || from == endOf(piece)) return;
    if (isTooFarAhead(perf, piece, playing)) {
        counted.far += endOf(piece) - from;
        return;
    }
    append(perf, piece, from, Origin::substitute);
    counted.concealedAhead += endOf(piece) - from;
}

void mop_emit(zv_perf& perf, const zv_audio_msg& piece) {
    if (piece.flags & kAudioFlagGap) {
        storeConcealed(perf, perf.link.now, piece);
    } else {
        minus_pcm(perf, perf.link.now, piece);
    }
}

/// Turns a block's dictionary click into plain samples, or into none.
void ckz_rx(MinusReception& reception, zv_audio_msg& block) {
    if (!block.clickIsBlock) return;
    const auto samples = std::span(reception.decodedClick).first(block.frames);
    const int result = zv_ckz_dec_tail(reception.clickDictionary, block.click, samples);
    if (result < 0) reception.frames.silentClick += block.frames;
    block.click = result == 1 ? asBytes(samples) : ByteView();
    block.clickIsBlock = false;
    block.flags &= ~kAudioFlagClickBlock;
}

ZV_SESSION_ROUND_CODE void onOpusPart(zv_perf& perf, zv_mop_rx& receiver, const zv_audio_msg& part) {
    zv_audio_msg block;
    if (zv_pjoin_add(receiver.joiner, FrameType::minus, part, block) != 1) return;
    ckz_rx(perf.reception, block);
    zv_mop_rx_block(receiver, perf.format.rate, block, [&](const zv_audio_msg& piece) { mop_emit(perf, piece); });
}

} // namespace

void MinusLevels::note(double level) {
    if (!first) first = level;
    lowest = std::min(lowest.value_or(level), level);
    highest = std::max(highest.value_or(level), level);
    largestLateness = std::max(largestLateness, *first - level);
}

ZV_SESSION_ROUND_CODE void onMinus(zv_perf& perf, const zv_frame& frame) {
    zv_audio_msg block;
    if (!perf.link.welcomed || zv_dec_audio(frame, block) != 0 || dropIfAbsurd(perf, block)) return;
    if (block.codec == 0) {
        ckz_rx(perf.reception, block);
        minus_pcm(perf, perf.link.now, block);
    } else if (block.codec == ZV_CODEC_OPUS && perf.reception.opus) {
        onOpusPart(perf, *perf.reception.opus, block);
    }
}

void on_song(zv_perf& perf, std::int64_t song) {
    if (song <= 0 || song == perf.reception.rememberedSong) return;
    const bool replacesAnother = std::exchange(perf.reception.rememberedSong, song) != 0;
    zv_logf(perf.log, "ПАМЯТЬ: песня продюсера %016lx%s — память живёт до смены песни", song,
            replacesAnother ? " (была другая)" : "");
    if (replacesAnother) mem_reset(perf, "новая песня (проект Logic у продюсера сменился)");
}

void restartReception(zv_perf& perf, std::uint32_t epoch) {
    MinusReception& reception = perf.reception;
    reception.levels.first.reset();
    if (reception.rememberedEpoch != 0 && reception.rememberedEpoch != epoch) {
        mem_reset(perf, "новая эпоха ZOLVANE у продюсера (шкала индексов заново)");
    }
    if (reception.opus) zv_mop_rx_reset(*reception.opus);
}

void mem_reset(zv_perf& perf, const char* reason) {
    if (std::exchange(perf.reception.memoryFed, false)) zv_pmem_reset_why(perf.memory.get(), reason);
}

} // namespace zv::core
