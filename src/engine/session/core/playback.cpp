#include "engine/session/core/playback.h"

#include "engine/session/core/perf.h"
#include "engine/util/cycle_code.h"
#include "engine/util/independent_loop.h"
#include "engine/util/saturate.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace zv {
namespace core {
namespace {

/// After this many the block stays silent; the callback does not wait for the network thread.
constexpr int kAnchorReadTries = 8;

/// Where one output block lies in the backing track.
struct Placement {
    MinusIndex first = 0;
    MinusIndex t0 = 0;
    MinusIndex trackEnd = 0;

    [[nodiscard]] bool isPlayable(MinusIndex index) const { return index >= t0 && MinusTrack::holds(index, trackEnd); }
};

std::optional<Placement> place(const zv_perf& perf, const IoBlock& block) {
    const auto anchor = perf.timeline.anchor.load(kAnchorReadTries);
    if (!anchor || !anchor->live || anchor->cardEpoch != perf.take.cardEpoch) return std::nullopt;
    const auto firstFrame = saturatingRound<CardFrame>(block.outputTime);
    if (anchor->switchFrame != 0 && firstFrame + block.frames <= anchor->switchFrame) {
        return Placement{firstFrame - anchor->previousDeltaB, anchor->previousT0, perf.minus.end()};
    }
    return Placement{firstFrame - anchor->deltaB, anchor->t0, perf.minus.end()};
}

/// Tells the gap log of the frames [from, to) that the track holds: those of a hole that no block filled are
/// silence, as much a gap as frames that never came. Only frames below the track's end of silence need a look, which
/// a track without holes has none of.
void noteHeldFrames(const MinusTrack& track, MinusGapLog& gaps, MinusIndex from, MinusIndex to) {
    const MinusIndex looked = std::min(to, track.silenceEnd());
    MinusIndex at = from;
    while (at < looked) {
        const MinusIndex first = at;
        const bool silent = track.isSilence(first);
        while (at < looked && track.isSilence(at) == silent) ++at;
        if (silent) {
            gaps.noteMissing({static_cast<std::uint64_t>(first), static_cast<std::uint64_t>(at)});
        } else {
            gaps.notePlayed();
        }
    }
    if (at < to) gaps.notePlayed();
}

/// The block is silent on entry. The frames that the track holds are one stretch, copied at once; the gap log
/// learns of those before and after it as one range each, as it would frame by frame.
void readTrack(zv_perf& perf, const Placement& placement, const IoBlock& block) {
    Playback& playback = perf.playback;
    const MinusIndex end = placement.first + block.frames;
    const MinusIndex from = std::max(placement.first, placement.t0);
    std::uint64_t underruns = 0;
    if (from < end) {
        constexpr MinusIndex kLowest = std::numeric_limits<MinusIndex>::min();
        const MinusIndex oldestHeld =
            placement.trackEnd < kLowest + MinusTrack::kFrames ? kLowest : placement.trackEnd - MinusTrack::kFrames;
        const MinusIndex playedFrom = std::clamp(oldestHeld, from, end);
        const MinusIndex playedTo = std::clamp(placement.trackEnd, playedFrom, end);
        const auto noteMissing = [&](MinusIndex missingFrom, MinusIndex missingTo) {
            if (missingFrom == missingTo) return;
            playback.gaps.noteMissing({static_cast<std::uint64_t>(missingFrom), static_cast<std::uint64_t>(missingTo)});
            underruns += static_cast<std::uint64_t>(missingTo - missingFrom);
        };
        noteMissing(from, playedFrom);
        if (playedFrom < playedTo) {
            const auto played = [&](MinusIndex index) { return static_cast<std::size_t>(index - placement.first); };
            perf.minus.read(playedFrom, block.output.subspan(played(playedFrom) * kStereo,
                                                             (played(playedTo) - played(playedFrom)) * kStereo));
            noteHeldFrames(perf.minus, playback.gaps, playedFrom, playedTo);
        }
        noteMissing(playedTo, end);
    }
    if (placement.t0 < end) playback.gaps.endBlock(static_cast<std::uint64_t>(end));
    if (underruns == 0) return;
    playback.underrunFrames += underruns;
    ++playback.underrunEvents;
}

void fillFromMemory(zv_perf& perf, const Placement& placement, const IoBlock& block) {
    auto& missing = perf.playback.missing;
    const std::uint32_t lookAhead = zv_pmem_look(perf.memory.get());
    if (block.frames + lookAhead > missing.size()) return;
    for (std::uint32_t offset = 0; offset < block.frames + lookAhead; ++offset) {
        const MinusIndex index = placement.first + offset;
        missing[offset] = index >= placement.t0 && !(placement.isPlayable(index) && perf.minus.wasReceived(index));
    }
    zv_pmem_rt(perf.memory.get(), placement.first, block.output.data(), block.frames, missing.data(), lookAhead);
}

void applyMusicLevel(zv_perf& perf, std::span<float> output) {
    Fade& music = perf.playback.music;
    const float target = perf.control.realtime().musicGain();
    if (music.gain == 1 && target == 1) return;
    const float step = Fade::stepFor(perf.format.rate);
    for (std::size_t sample = 0; sample < output.size(); sample += kStereo) {
        music.advance(target, step);
        output[sample] = music.applied(output[sample]);
        output[sample + 1] = music.applied(output[sample + 1]);
    }
}

void copyToLoop(const Playback& playback, std::span<const float> output) {
    std::copy_n(output.begin(), std::min(output.size(), playback.loopOutput.size()), playback.loopOutput.begin());
}

void readOwnVoice(zv_perf& perf, std::uint64_t firstFrame, std::size_t frames) {
    Playback& playback = perf.playback;
    const float target = playback.hearsOwnVoice ? 1 : 0;
    const float step = Fade::stepFor(perf.format.rate);
    // A fade at its target stays there, frame after frame: the block is then read at one gain, without the ring's
    // wrap to look at for each frame.
    if (frames > 0 && playback.ownVoice.gain == target) {
        const Fade steady{.gain = playback.ownVoice.advance(target, step)};
        const zv_fring& heard = perf.capture.monitorRing;
        for (std::size_t done = 0; done < frames;) {
            const std::uint64_t slot = (firstFrame + done) & heard.mask;
            const std::size_t count = std::min<std::size_t>(frames - done, heard.size - slot);
            const float* monitored = heard.samples.data() + slot * kStereo;
            float* left = playback.voiceLeft.data() + done;
            float* right = playback.voiceRight.data() + done;
            // `Fade::applied` for each sample, with the fade's test taken once for the stretch.
            if (steady.gain == 0) {
                std::fill_n(left, count, 0.0F);
                std::fill_n(right, count, 0.0F);
            } else {
                ZV_INDEPENDENT_ITERATIONS
                for (std::size_t offset = 0; offset < count; ++offset) {
                    left[offset] = steady.gain * monitored[offset * kStereo];
                    right[offset] = steady.gain * monitored[offset * kStereo + 1];
                }
            }
            done += count;
        }
        return;
    }
    for (std::size_t offset = 0; offset < frames; ++offset) {
        const auto monitored = perf.capture.monitorRing.frame(firstFrame + offset);
        playback.ownVoice.advance(target, step);
        playback.voiceLeft[offset] = playback.ownVoice.applied(monitored[0]);
        playback.voiceRight[offset] = playback.ownVoice.applied(monitored[1]);
    }
}

std::span<const float> readClick(zv_perf& perf, const std::optional<Placement>& placement, std::size_t blockOffset,
                                 std::size_t frames) {
    if (!perf.playback.producerSendsClick) return {};
    const auto click = std::span(perf.playback.click).first(frames);
    MinusIndex index = placement ? placement->first + static_cast<MinusIndex>(blockOffset) : 0;
    for (float& sample : click) {
        sample = placement && placement->isPlayable(index) ? perf.minus.click(index) : 0;
        ++index;
    }
    return click;
}

/// While the own voice is heard at a gain of exactly 1 its frames are the monitor ring's as they lie there, which the
/// mix can read in place where the ring does not wrap within them: a gain of 1 leaves every sample as it is, and
/// the mix silences what is not finite either way. Returns them, or none when they must be read otherwise.
std::span<const float> heardInPlace(zv_perf& perf, std::uint64_t firstFrame, std::size_t frames) {
    Playback& playback = perf.playback;
    const zv_fring& heard = perf.capture.monitorRing;
    const std::uint64_t slot = firstFrame & heard.mask;
    if (frames == 0 || !playback.hearsOwnVoice || playback.ownVoice.gain != 1 || heard.size - slot < frames) return {};
    return std::span<const float>(heard.samples).subspan(slot * kStereo, frames * kStereo);
}

void mixHeadphones(zv_perf& perf, const std::optional<Placement>& placement, const IoBlock& block) {
    const Playback& playback = perf.playback;
    for (std::size_t offset = 0; offset < block.frames; offset += kMaxMixFrames) {
        const std::size_t frames = std::min<std::size_t>(block.frames - offset, kMaxMixFrames);
        const std::size_t voiceFrames = block.input.empty() ? 0 : frames;
        const std::uint64_t firstVoiceFrame = saturatingRound<std::uint64_t>(block.inputTime) + offset;
        const std::span output = block.output.subspan(offset * kStereo, frames * kStereo);
        const std::span click = readClick(perf, placement, offset, frames);
        const MinusIndex position = placement ? placement->first + static_cast<MinusIndex>(offset) : -1;
        if (const std::span heard = heardInPlace(perf, firstVoiceFrame, voiceFrames); !heard.empty()) {
            zv_pmix_run_frames(perf.mix, perf.control.realtime(), output, heard, !perf.capture.stereo, click, position);
            continue;
        }
        readOwnVoice(perf, firstVoiceFrame, voiceFrames);
        zv_pmix_run_st(perf.mix, perf.control.realtime(), output, std::span(playback.voiceLeft).first(voiceFrames),
                       std::span(playback.voiceRight).first(perf.capture.stereo ? voiceFrames : 0), click, position);
    }
}

} // namespace

ZV_CYCLE_CODE void playBlock(zv_perf& perf, const IoBlock& block) noexcept {
    Playback& playback = perf.playback;
    const auto output = block.output.first(block.frames * kStereo);
    const auto placement = place(perf, block);

    std::ranges::fill(output, 0.0F);
    if (placement) {
        readTrack(perf, *placement, block);
    } else {
        playback.gaps.notePlaybackStopped();
    }
    if (playback.loopIsRaw) copyToLoop(playback, output);
    if (placement && perf.memory) fillFromMemory(perf, *placement, block);
    applyMusicLevel(perf, output);
    if (!playback.loopIsRaw) copyToLoop(playback, output);
    mixHeadphones(perf, placement, block);
    // Relaxed: the epoch is this thread's own.
    perf.timeline.io.store(
        {block.outputTime, block.hostTime, block.frames, perf.take.cardEpoch.load(std::memory_order_relaxed)});
}

} // namespace core

void zv_perf_set_ear(zv_perf& perf, bool on) {
    perf.playback.hearsOwnVoice = on;
}

ZV_ROUND_CODE bool zv_perf_ear(const zv_perf& perf) {
    return perf.playback.hearsOwnVoice;
}

void zv_perf_ear_start(zv_perf& perf, bool on) {
    zv_perf_set_ear(perf, on);
    perf.playback.ownVoice.gain = on ? 1 : 0;
}

} // namespace zv
