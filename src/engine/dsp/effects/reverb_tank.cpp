#include "engine/dsp/effects/reverb_tank.h"

#include "engine/util/cycle_code.h"
#include "engine/util/frame_ring.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <type_traits>

namespace zv::dsp {
namespace {

constexpr float kDiffusion = 0.6F;

/// A stretch of `run` at most, which its buffers hold.
constexpr std::size_t kStretchFrames = 256;

/// `output[first + k] = heard frame k + output[first + k]` for the four frames of a group from `first`, each side
/// its own addition, and for only as many of them as `output` still holds.
[[gnu::always_inline]] void addHeard(std::span<Stereo> output, std::size_t first,
                                     const std::array<Quad, 2>& heard) noexcept {
    static_assert(sizeof(Stereo) == kStereo * sizeof(float));
    constexpr std::size_t kFramesAQuad = kQuadLanes / kStereo;
    for (std::size_t half = 0; half < heard.size(); ++half) {
        const std::size_t at = first + half * kFramesAQuad;
        if (at + kFramesAQuad <= output.size()) {
            Quad frames;
            std::memcpy(&frames, &output[at], sizeof frames);
            frames = heard[half] + frames;
            std::memcpy(&output[at], &frames, sizeof frames);
        } else if (at < output.size()) {
            output[at] = Stereo{heard[half][0], heard[half][1]} + output[at];
        }
    }
}

// Every function here that takes or gives an `Oct` is always inlined, so that no call passes one between the two
// builds, whose registers for it differ: the compiler's warning of such calls does not look at the inlining.
#pragma clang diagnostic ignored "-Wpsabi"
using Oct = float __attribute__((ext_vector_type(8)));
using OctBits = std::uint32_t __attribute__((ext_vector_type(8)));
using Octs = std::array<Oct, kReverbLines>;

constexpr std::size_t kGroupFrames = 8;

[[gnu::always_inline]] [[nodiscard]] Oct loadOct(const float* from) noexcept {
    Oct oct;
    std::memcpy(&oct, from, sizeof oct);
    return oct;
}

[[gnu::always_inline]] void storeOct(float* to, Oct oct) noexcept {
    std::memcpy(to, &oct, sizeof oct);
}

/// The eight samples from `first`, with zeros past the end of `samples`.
[[gnu::always_inline]] [[nodiscard]] Oct octAt(std::span<const float> samples, std::size_t first) noexcept {
    if (first + kGroupFrames <= samples.size()) return loadOct(samples.data() + first);
    std::array<float, kGroupFrames> rest{};
    std::memcpy(rest.data(), samples.data() + first, (samples.size() - first) * sizeof(float));
    return loadOct(rest.data());
}

/// What `flushedWithoutBranch` gives each lane.
[[gnu::always_inline]] [[nodiscard]] Oct flushedWithoutBranch(Oct value) noexcept {
    const Oct magnitudes = std::bit_cast<Oct>(std::bit_cast<OctBits>(value) & 0x7fffffffU);
    const OctBits keep = ~std::bit_cast<OctBits>(magnitudes < 1e-20F);
    return std::bit_cast<Oct>(std::bit_cast<OctBits>(value) & keep);
}

/// Rows become columns: lane `j` of oct `i` is lane `i` of `rows[j]`. Pairs are interleaved within each half, then
/// pairs of pairs, then the halves are joined, as 256-bit registers do it in three steps of shuffles.
[[gnu::always_inline]] [[nodiscard]] Octs transposed(const Octs& rows) noexcept {
    std::array<Oct, 8> pairs;
    for (std::size_t i = 0; i < 8; i += 2) {
        pairs[i] = __builtin_shufflevector(rows[i], rows[i + 1], 0, 8, 1, 9, 4, 12, 5, 13);
        pairs[i + 1] = __builtin_shufflevector(rows[i], rows[i + 1], 2, 10, 3, 11, 6, 14, 7, 15);
    }
    std::array<Oct, 8> fours;
    for (std::size_t i = 0; i < 8; i += 4) {
        fours[i] = __builtin_shufflevector(pairs[i], pairs[i + 2], 0, 1, 8, 9, 4, 5, 12, 13);
        fours[i + 1] = __builtin_shufflevector(pairs[i], pairs[i + 2], 2, 3, 10, 11, 6, 7, 14, 15);
        fours[i + 2] = __builtin_shufflevector(pairs[i + 1], pairs[i + 3], 0, 1, 8, 9, 4, 5, 12, 13);
        fours[i + 3] = __builtin_shufflevector(pairs[i + 1], pairs[i + 3], 2, 3, 10, 11, 6, 7, 14, 15);
    }
    Octs columns;
    for (std::size_t i = 0; i < 4; ++i) {
        columns[i] = __builtin_shufflevector(fours[i], fours[i + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        columns[i + 4] = __builtin_shufflevector(fours[i], fours[i + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
    return columns;
}

/// `output[first + k] = (left[k], right[k]) + output[first + k]` for the eight frames of a group from `first`, each
/// side its own addition, and for only as many of them as `output` still holds.
[[gnu::always_inline]] void addHeard(std::span<Stereo> output, std::size_t first, Oct left, Oct right) noexcept {
    constexpr std::size_t kFramesAHalf = kGroupFrames / 2;
    addHeard(output, first,
             {__builtin_shufflevector(left, right, 0, 8, 1, 9), __builtin_shufflevector(left, right, 2, 10, 3, 11)});
    addHeard(output, first + kFramesAHalf,
             {__builtin_shufflevector(left, right, 4, 12, 5, 13), __builtin_shufflevector(left, right, 6, 14, 7, 15)});
}

} // namespace

ReverbTank::ReverbTank(double rate, LoopBuild build) : rate_(rate), build_(build) {
    for (std::size_t i = 0; i < kReverbDiffusers; ++i) diffusers_[i] = DelayLine(lengthOf(kHall.diffuserMs[i]));
    std::uint32_t room = 0;
    for (std::size_t i = 0; i < kReverbLines; ++i) {
        const auto length = static_cast<std::uint32_t>(lengthOf(kHall.lineMs[i]));
        lines_.start[i] = room;
        lines_.length[i] = length;
        lines_.zeroPushes[i] = length;
        room += length;
    }
    lines_.samples.resize(room);
}

ZV_CYCLE_CODE void ReverbTank::rvs_cfg(const ReverbType& type, const Decay& decay) noexcept {
    type_ = &type;
    for (std::size_t i = 0; i < kReverbDiffusers; ++i) diffusers_[i].reset(lengthOf(type.diffuserMs[i]));
    for (std::size_t i = 0; i < kReverbLines; ++i) {
        // Each line's room is the longest type's length.
        const std::uint32_t room =
            (i + 1 < kReverbLines ? lines_.start[i + 1] : lines_.samples.size()) - lines_.start[i];
        const auto length = std::min(static_cast<std::uint32_t>(lengthOf(type.lineMs[i])), room);
        lines_.length[i] = length;
        lines_.next[i] = 0;
        std::fill_n(lines_.samples.begin() + lines_.start[i], length, 0.0F);
        lines_.zeroPushes[i] = length;
        lines_.damped[i] = 0;
        lines_.gain[i] = lines_.gainTarget[i] = gainOf(i, decay);
        lines_.gainDelta[i] = 0;
    }
    damping_.jumpTo(dampingOf(decay));
}

ZV_CYCLE_CODE void ReverbTank::glideTo(const Decay& decay, const Block& block) noexcept {
    for (std::size_t i = 0; i < kReverbLines; ++i) {
        const float target = gainOf(i, decay);
        lines_.gainTarget[i] = target;
        if (block.first) {
            lines_.gain[i] = target;
            lines_.gainDelta[i] = 0;
        } else {
            lines_.gainDelta[i] = (target - lines_.gain[i]) / static_cast<float>(block.frames);
        }
    }
    damping_.glideTo(dampingOf(decay), block);
}

// Each loop over the lines does one line's own arithmetic in the order a line alone would, so the lines may be
// worked side by side; only the sum that feeds them back goes from line to line, in their order.
Stereo ReverbTank::step(float input) noexcept {
    const float feed = diffused(input);
    const float damping = damping_.next();
    Lines& l = lines_;
    std::array<std::uint32_t, kReverbLines> slot{};
    for (std::size_t i = 0; i < kReverbLines; ++i) slot[i] = l.start[i] + l.next[i];
    std::array<float, kReverbLines> oldest{};
    for (std::size_t i = 0; i < kReverbLines; ++i) oldest[i] = l.samples[slot[i]];
    for (std::size_t i = 0; i < kReverbLines; ++i) {
        l.damped[i] = flushedWithoutBranch(l.damped[i] + damping * (oldest[i] - l.damped[i]));
    }
    const float reflection = reflectionOf(l.damped);

    std::array<float, kReverbLines> pushed{};
    for (std::size_t i = 0; i < kReverbLines; ++i) {
        l.gain[i] += l.gainDelta[i];
        pushed[i] = flushedWithoutBranch(l.gain[i] * (l.damped[i] - reflection) + feed);
    }
    for (std::size_t i = 0; i < kReverbLines; ++i) l.samples[slot[i]] = pushed[i];
    for (std::size_t i = 0; i < kReverbLines; ++i) {
        const std::uint32_t zero = pushed[i] == 0 ? ~0U : 0U;
        l.zeroPushes[i] = std::min(l.zeroPushes[i] + 1, l.length[i]) & zero;
    }
    for (std::size_t i = 0; i < kReverbLines; ++i) {
        const std::uint32_t next = l.next[i] + 1;
        l.next[i] = next == l.length[i] ? 0 : next;
    }

    return {sideOf(l.damped, 0), sideOf(l.damped, 1)};
}

template <typename Lanes>
Lanes ReverbTank::reflectionOf(const std::array<Lanes, kReverbLines>& damped) noexcept {
    Lanes sum = 0;
    for (const Lanes line : damped) sum += line;
    return sum * (2.0F / kReverbLines);
}

// Each side hears its own four lines with alternating signs, which decorrelates the two.
template <typename Lanes>
Lanes ReverbTank::sideOf(const std::array<Lanes, kReverbLines>& damped, std::size_t first) noexcept {
    return (damped[first] - damped[first + 2] + damped[first + 4] - damped[first + 6]) / 2;
}

// A line is at least as long as a stretch, so every sample that a stretch reads was pushed before it: the lines'
// oldest samples are read for the whole stretch first, and what it pushes is stored after it. In between, each
// sample does the arithmetic of `step` in the same order.
ZV_CYCLE_CODE void ReverbTank::run(std::span<float> input, std::span<Stereo> output) noexcept {
    build_ == LoopBuild::wide ? runWidely(input, output) : runPlainly(input, output);
}

ZV_CYCLE_CODE void ReverbTank::runPlainly(std::span<float> input, std::span<Stereo> output) noexcept {
    runIn<LoopBuild::plain>(input, output);
}

ZV_CYCLE_CODE ZV_BUILT_WIDELY void ReverbTank::runWidely(std::span<float> input, std::span<Stereo> output) noexcept {
    runIn<LoopBuild::wide>(input, output);
}

ZV_CYCLE_CODE void ReverbTank::runLinesPlainly(std::span<const float> feed, std::span<Stereo> output) noexcept {
    runLines<LoopBuild::plain>(feed, output);
}

ZV_CYCLE_CODE ZV_BUILT_WIDELY void ReverbTank::runLinesWidely(std::span<const float> feed,
                                                              std::span<Stereo> output) noexcept {
    runLines<LoopBuild::wide>(feed, output);
}

template <LoopBuild build>
inline void ReverbTank::runIn(std::span<float> input, std::span<Stereo> output) noexcept {
    std::size_t stretch = kStretchFrames;
    for (const std::uint32_t length : lines_.length) stretch = std::min<std::size_t>(stretch, length);
    for (std::size_t done = 0; done < input.size(); done += stretch) {
        const std::span<float> fed = input.subspan(done, std::min(stretch, input.size() - done));
        for (DelayLine& diffuser : diffusers_) diffuser.allPass(fed, kDiffusion);
        if constexpr (build == LoopBuild::wide) {
            runLinesWidely(fed, output.subspan(done, fed.size()));
        } else {
            runLinesPlainly(fed, output.subspan(done, fed.size()));
        }
    }
}

// The lines' own arithmetic, the damping and what each line takes, goes line by line for each frame, eight lanes
// side by side; the sum that feeds them back and the two sides go line after line in their order, a group of frames
// side by side: four in the plain build, eight in the wide one, whose registers hold eight floats. Between the two, a
// group turns from one form into the other in registers, and what the two sides give its frames is added into the
// output there.
template <LoopBuild build>
inline void ReverbTank::runLines(std::span<const float> feed, std::span<Stereo> output) noexcept {
    using Lanes = std::conditional_t<build == LoopBuild::wide, Oct, Quad>;
    constexpr std::size_t kGroup = sizeof(Lanes) / sizeof(float);
    Lines& l = lines_;
    const std::size_t frames = feed.size();
    const std::size_t groups = (frames + kGroup - 1) / kGroup;
    // One row a line, one entry a frame, in whole groups: the oldest samples, then what the lines take in their place.
    // A line whose slots for the stretch lie in one piece of whole groups is its own row, read and written where its
    // samples lie; any other is copied into `taken` and back, with zeros to fill its last group. Written before they
    // are read, and not cleared for each stretch.
    std::array<std::array<float, kStretchFrames>, kReverbLines> taken;
    std::array<float*, kReverbLines> rows;
    std::array<std::array<float, kStretchFrames>, kReverbLines> gains; // only while they glide
    std::array<float, kStretchFrames> dampings;                        // only while it glides
    for (std::size_t i = 0; i < kReverbLines; ++i) {
        if (frames % kGroup == 0 && l.length[i] - l.next[i] >= frames) {
            rows[i] = l.samples.data() + l.start[i] + l.next[i];
            continue;
        }
        rows[i] = taken[i].data();
        eachSlot(i, frames, [&](std::size_t t, const float* samples, std::size_t count) {
            std::copy_n(samples, count, taken[i].begin() + t);
        });
        std::fill(taken[i].begin() + frames, taken[i].begin() + groups * kGroup, 0.0F);
    }
    // A gain that rests would add +0 for each frame, which leaves it as it is.
    const bool glides = std::ranges::any_of(l.gainDelta, [](float delta) { return delta != 0; });
    std::array<Lanes, kReverbLines> restingGains;
    for (std::size_t i = 0; i < kReverbLines; ++i) {
        restingGains[i] = l.gain[i];
        if (glides) glideGain(i, std::span(gains[i]).first(groups * kGroup), frames);
    }
    const std::optional<float> restingDamping = damping_.steady();
    if (!restingDamping) {
        for (std::size_t t = 0; t < frames; ++t) dampings[t] = damping_.next();
    }

    // One loop for each of gains and a damping that rest or glide, so that none asks which for each frame.
    const auto runGroups = [&](auto gainAt, auto dampingAt) __attribute__((always_inline)) {
        if constexpr (build == LoopBuild::wide) {
            runGroupsOfEight(feed, output, rows, gainAt, dampingAt);
        } else {
            runGroupsOfFour(feed, output, rows, gainAt, dampingAt);
        }
    };
    const auto withDamping = [&](auto gainAt) __attribute__((always_inline)) {
        if (restingDamping) {
            runGroups(gainAt, [&](std::size_t) { return *restingDamping; });
        } else {
            runGroups(gainAt, [&](std::size_t t) { return dampings[t]; });
        }
    };
    if (glides) {
        withDamping([&](std::size_t line, std::size_t t) {
            Lanes gain;
            std::memcpy(&gain, &gains[line][t], sizeof gain);
            return gain;
        });
    } else {
        withDamping([&](std::size_t line, std::size_t) { return restingGains[line]; });
    }

    for (std::size_t i = 0; i < kReverbLines; ++i) {
        if (rows[i] == taken[i].data()) {
            eachSlot(i, frames, [&](std::size_t t, float* samples, std::size_t count) {
                std::copy_n(taken[i].begin() + t, count, samples);
            });
        }
        const float* row = rows[i];
        std::size_t zeros = 0;
        while (zeros < frames && row[frames - 1 - zeros] == 0) ++zeros;
        l.zeroPushes[i] = zeros == frames ? std::min<std::uint32_t>(l.zeroPushes[i] + frames, l.length[i])
                                          : static_cast<std::uint32_t>(zeros);
        const std::uint32_t next = l.next[i] + static_cast<std::uint32_t>(frames);
        l.next[i] = next >= l.length[i] ? next - l.length[i] : next;
    }
}

// Four frames a group: a quad a frame for lines 0 to 3 and another for 4 to 7, then a quad a line.
template <typename GainAt, typename DampingAt>
inline void ReverbTank::runGroupsOfFour(std::span<const float> feed, std::span<Stereo> output,
                                        const std::array<float*, kReverbLines>& rows, GainAt gainAt,
                                        DampingAt dampingAt) noexcept {
    const std::size_t frames = feed.size();
    Quad dampedLow = loadQuad(lines_.damped.data());
    Quad dampedHigh = loadQuad(lines_.damped.data() + kQuadLanes);
    for (std::size_t t = 0; t < frames; t += kQuadLanes) {
        const auto linesAt = [&](std::size_t first) __attribute__((always_inline)) {
            return Quads{loadQuad(rows[first] + t), loadQuad(rows[first + 1] + t), loadQuad(rows[first + 2] + t),
                         loadQuad(rows[first + 3] + t)};
        };
        // A quad a frame, for lines 0 to 3 and 4 to 7.
        Quads low = transposed(linesAt(0));
        Quads high = transposed(linesAt(4));
        for (std::size_t k = 0; k < std::min(kQuadLanes, frames - t); ++k) {
            const float damping = dampingAt(t + k);
            low[k] = dampedLow = flushedWithoutBranch(dampedLow + damping * (low[k] - dampedLow));
            high[k] = dampedHigh = flushedWithoutBranch(dampedHigh + damping * (high[k] - dampedHigh));
        }
        // A quad a line, the four frames side by side.
        const Quads lowLines = transposed(low);
        const Quads highLines = transposed(high);
        const std::array<Quad, kReverbLines> damped = {lowLines[0],  lowLines[1],  lowLines[2],  lowLines[3],
                                                       highLines[0], highLines[1], highLines[2], highLines[3]};
        const Quad reflection = reflectionOf(damped);
        const Quad fed = quadAt(feed, t);
        for (std::size_t i = 0; i < kReverbLines; ++i) {
            storeQuad(rows[i] + t, flushedWithoutBranch(gainAt(i, t) * (damped[i] - reflection) + fed));
        }
        const Quad left = sideOf(damped, 0);
        const Quad right = sideOf(damped, 1);
        addHeard(output, t,
                 {__builtin_shufflevector(left, right, 0, 4, 1, 5), __builtin_shufflevector(left, right, 2, 6, 3, 7)});
    }
    storeQuad(lines_.damped.data(), dampedLow);
    storeQuad(lines_.damped.data() + kQuadLanes, dampedHigh);
}

// Eight frames a group: an oct a frame for all eight lines, then an oct a line.
template <typename GainAt, typename DampingAt>
inline void ReverbTank::runGroupsOfEight(std::span<const float> feed, std::span<Stereo> output,
                                         const std::array<float*, kReverbLines>& rows, GainAt gainAt,
                                         DampingAt dampingAt) noexcept {
    const std::size_t frames = feed.size();
    Oct damped = loadOct(lines_.damped.data());
    for (std::size_t t = 0; t < frames; t += kGroupFrames) {
        Octs lines;
        for (std::size_t i = 0; i < kReverbLines; ++i) lines[i] = loadOct(rows[i] + t);
        Octs frameLines = transposed(lines);
        for (std::size_t k = 0; k < std::min(kGroupFrames, frames - t); ++k) {
            frameLines[k] = damped = flushedWithoutBranch(damped + dampingAt(t + k) * (frameLines[k] - damped));
        }
        const Octs dampedLines = transposed(frameLines);
        const Oct reflection = reflectionOf(dampedLines);
        const Oct fed = octAt(feed, t);
        for (std::size_t i = 0; i < kReverbLines; ++i) {
            storeOct(rows[i] + t, flushedWithoutBranch(gainAt(i, t) * (dampedLines[i] - reflection) + fed));
        }
        addHeard(output, t, sideOf(dampedLines, 0), sideOf(dampedLines, 1));
    }
    storeOct(lines_.damped.data(), damped);
}

/// The slots of line `line` that the next `frames` pushes fill, oldest first: `visit(t, slots, count)` for each
/// stretch of them up to the line's wrap, `t` the first frame there.
template <typename Visit>
inline void ReverbTank::eachSlot(std::size_t line, std::size_t frames, Visit visit) noexcept {
    float* samples = lines_.samples.data() + lines_.start[line];
    const std::size_t first = std::min<std::size_t>(frames, lines_.length[line] - lines_.next[line]);
    visit(0, samples + lines_.next[line], first);
    if (first < frames) visit(first, samples, frames - first);
}

/// The gain of line `line` at each of `frames` frames, then as much again to the end of `gains`, and moves it on.
inline void ReverbTank::glideGain(std::size_t line, std::span<float> gains, std::size_t frames) noexcept {
    float& gain = lines_.gain[line];
    for (std::size_t t = 0; t < frames; ++t) gains[t] = gain += lines_.gainDelta[line];
    std::fill(gains.begin() + static_cast<std::ptrdiff_t>(frames), gains.end(), gain);
}

ZV_CYCLE_CODE bool ReverbTank::isSilent() const noexcept {
    if (!std::ranges::all_of(diffusers_, &DelayLine::isSilent)) return false;
    for (std::size_t i = 0; i < kReverbLines; ++i) {
        if (lines_.damped[i] != 0 || lines_.zeroPushes[i] < lines_.length[i]) return false;
    }
    return true;
}

ZV_CYCLE_CODE void ReverbTank::endBlock() noexcept {
    lines_.gain = lines_.gainTarget;
    lines_.gainDelta = {};
    damping_.endBlock();
}

// Odd, so that fewer lengths share a factor and fewer echoes coincide.
std::size_t ReverbTank::lengthOf(double milliseconds) const noexcept {
    return static_cast<std::size_t>(std::lround(rate_ * milliseconds / 1000)) | 1;
}

float ReverbTank::gainOf(std::size_t line, const Decay& decay) const noexcept {
    return static_cast<float>(std::pow(10, -3 * static_cast<double>(lines_.length[line]) / (decay.seconds * rate_)));
}

float ReverbTank::dampingOf(const Decay& decay) const noexcept {
    return lowPassCoefficient(decay.dampingHz * type_->dampingFactor, rate_);
}

float ReverbTank::diffused(float input) noexcept {
    for (DelayLine& diffuser : diffusers_) {
        const float delayed = diffuser.oldest();
        const float stored = input + kDiffusion * delayed;
        diffuser.push(stored);
        input = delayed - kDiffusion * stored;
    }
    return input;
}

} // namespace zv::dsp
