#include "engine/dsp/rate_converter.h"

#include "engine/dsp/sinc_resampler.h"
#include "engine/util/frame_ring.h"
#include "engine/util/saturate.h"
#include "engine/wire/capabilities.h"

#include <algorithm>
#include <array>
#include <new>

namespace zv {
namespace {

constexpr std::int64_t kPieceFrames = 1024;
/// Captured frames kept in hand. The two directions round differently from block to block,
/// and without these a piece would now and then find no input.
constexpr std::int64_t kSlackFrames = 2;
constexpr std::int64_t kSurplusMarginFrames = 64;
constexpr std::size_t kPlaybackMarginFrames = 4;

using Piece = std::array<float, kPieceFrames * kStereo>;

template <typename Sample>
std::span<Sample> framesOf(std::span<Sample> block, std::size_t first, std::size_t count) noexcept {
    return block.empty() ? block : block.subspan(first * kStereo, count * kStereo);
}

std::span<float> framesOf(Piece& piece, std::int64_t count) noexcept {
    return framesOf(std::span<float>(piece), 0, static_cast<std::size_t>(count));
}

} // namespace

struct zv_rsx {
    zv_rsx(std::uint32_t card, std::uint32_t project, std::uint32_t capacity, bool withLoop, double ticks)
        : cardRate(card),
          projectRate(project),
          blockCapacity(capacity),
          projectCapacity(dsp::ceilDivide(std::int64_t{project} * capacity, card)),
          loop(withLoop),
          ticksPerSecond(ticks),
          capture(card, project, kStereo, capacity),
          playback(project, card, loop ? 2 * kStereo : kStereo, projectCapacity + kPlaybackMarginFrames) {
        statistics.captureHalfLength = static_cast<std::uint32_t>(capture.halfLength());
        statistics.playbackHalfLength = static_cast<std::uint32_t>(playback.halfLength());
    }

    /// Project frames that the capture can deliver now.
    [[nodiscard]] std::int64_t captured() const noexcept { return capture.outputEnd() - nextProjectFrame; }

    const std::uint32_t cardRate;
    const std::uint32_t projectRate;
    const std::uint32_t blockCapacity;
    const std::int64_t projectCapacity;
    const bool loop;
    const double ticksPerSecond;

    dsp::SincResampler capture;
    dsp::SincResampler playback;
    bool started = false;
    std::int64_t expectedOutputFrame = 0;
    std::int64_t nextProjectFrame = 0;

    Piece input{};
    Piece output{};
    Piece loopOutput{};
    zv_rsx_statistics statistics;
};

namespace {

Ticks hostTimeAfter(const zv_rsx& pair, Ticks hostTime, double cardFrames) noexcept {
    if (hostTime == 0) return 0;
    return hostTime +
           static_cast<Ticks>(saturatingRound<std::int64_t>(pair.ticksPerSecond * cardFrames / pair.cardRate));
}

/// Gives the block the next captured frames as its input.
void attachCapture(zv_rsx& pair, IoBlock& block) noexcept {
    const std::span input = framesOf(pair.input, block.frames);
    pair.capture.dir_out(pair.nextProjectFrame, 0, input);
    block.input = input;
    block.inputTime = static_cast<double>(pair.nextProjectFrame);
    pair.nextProjectFrame += block.frames;
}

void runSessionUpTo(zv_rsx& pair, const IoCallback& session, const IoBlock& chunk, std::int64_t neededEnd) noexcept {
    while (pair.playback.writePosition() < neededEnd) {
        const auto position = static_cast<double>(pair.playback.writePosition());
        const std::int64_t captured = pair.captured();
        std::int64_t frames = std::min(kPieceFrames, neededEnd - pair.playback.writePosition());
        if (captured > 0) frames = std::min(frames, captured);

        const double cardFramesAhead = position * pair.cardRate / pair.projectRate - chunk.outputTime;
        IoBlock piece{.hostTime = hostTimeAfter(pair, chunk.hostTime, cardFramesAhead),
                      .frames = static_cast<std::uint32_t>(frames),
                      .output = framesOf(pair.output, frames),
                      .outputTime = position};
        std::ranges::fill(piece.output, 0.0F);
        if (captured > 0) {
            attachCapture(pair, piece);
        } else {
            pair.statistics.framesWithoutInput += piece.frames;
        }
        session(piece);
        pair.playback.dir_push(piece.frames, pair.output, pair.loopOutput);
    }
}

/// Should the capture ever run ahead of the playback, the take still gets every frame.
void deliverSurplusCapture(zv_rsx& pair, const IoCallback& session) noexcept {
    while (pair.captured() > 2 * pair.projectCapacity + kSurplusMarginFrames) {
        IoBlock piece{.frames = static_cast<std::uint32_t>(std::min(kPieceFrames, pair.captured() - kSlackFrames))};
        attachCapture(pair, piece);
        session(piece);
        pair.statistics.framesWithoutOutput += piece.frames;
    }
}

void convertChunk(zv_rsx& pair, const IoCallback& session, const IoBlock& chunk, std::span<float> loopOutput) noexcept {
    const auto inputFrame = saturatingRound<std::int64_t>(chunk.inputTime);
    const auto outputFrame = saturatingRound<std::int64_t>(chunk.outputTime);
    const bool continues =
        pair.started && inputFrame == pair.capture.writePosition() && outputFrame == pair.expectedOutputFrame;
    if (!continues) {
        if (pair.started) ++pair.statistics.discontinuities;
        pair.started = true;
        pair.capture.restartAt(inputFrame);
        pair.nextProjectFrame = pair.capture.outputAt(inputFrame);
    }
    pair.capture.dir_push(chunk.frames, chunk.input);
    pair.expectedOutputFrame = outputFrame + chunk.frames;

    const std::int64_t neededEnd = pair.playback.inputEndFor(pair.expectedOutputFrame - 1);
    if (!continues) pair.playback.restartAt(neededEnd - std::max(pair.captured(), kSlackFrames) + kSlackFrames);
    runSessionUpTo(pair, session, chunk, neededEnd);
    deliverSurplusCapture(pair, session);

    pair.playback.dir_out(outputFrame, 0, chunk.output);
    if (pair.loop) {
        pair.playback.dir_out(outputFrame, kStereo, loopOutput);
    } else {
        std::ranges::fill(loopOutput, 0.0F);
    }
    ++pair.statistics.calls;
}

} // namespace

int zv_rsx_code(std::uint32_t rate) noexcept {
    const auto found = std::ranges::find(kCardRateCodes, rate);
    return found == kCardRateCodes.end() ? -1 : static_cast<int>(found - kCardRateCodes.begin());
}

bool zv_rsx_pair_ok(std::uint32_t cardRate, std::uint32_t projectRate) noexcept {
    return cardRate != projectRate && zv_rsx_code(cardRate) >= 0 && zv_rsx_code(projectRate) >= 0;
}

std::int32_t zv_rsx_C(std::int32_t cardFrames, std::uint32_t cardRate, std::uint32_t projectRate) noexcept {
    if (cardRate == 0) return cardFrames;
    return saturatingRound<std::int32_t>(static_cast<double>(cardFrames) * projectRate / cardRate);
}

zv_rsx_ptr zv_rsx_new(std::uint32_t cardRate, std::uint32_t projectRate, std::uint32_t blockCapacity, bool loop,
                      double ticksPerSecond) noexcept {
    if (!zv_rsx_pair_ok(cardRate, projectRate) || blockCapacity == 0) return nullptr;
    try {
        return zv_rsx_ptr(new zv_rsx(cardRate, projectRate, blockCapacity, loop, ticksPerSecond));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void zv_rsx_free(zv_rsx* pair) noexcept {
    delete pair;
}

zv_rsx_statistics zv_rsx_stats(const zv_rsx& pair) noexcept {
    return pair.statistics;
}

std::span<float> zv_rsx_dry_sess(zv_rsx& pair) noexcept {
    return pair.loopOutput;
}

void zv_rsx_io(zv_rsx& pair, const IoCallback& session, const IoBlock& card, std::span<float> loopOutput) noexcept {
    for (std::uint32_t first = 0; first < card.frames; first += pair.blockCapacity) {
        const std::uint32_t frames = std::min(pair.blockCapacity, card.frames - first);
        const IoBlock chunk{.hostTime = hostTimeAfter(pair, card.hostTime, first),
                            .frames = frames,
                            .output = framesOf(card.output, first, frames),
                            .input = framesOf(card.input, first, frames),
                            .outputTime = card.outputTime + first,
                            .inputTime = card.inputTime + first};
        convertChunk(pair, session, chunk, framesOf(loopOutput, first, frames));
    }
}

} // namespace zv
