#include "engine/session/audio/simulated_card.h"

#include "engine/dsp/rate_converter.h"
#include "engine/util/cycle_code.h"
#include "engine/util/format.h"
#include "engine/util/frame_ring.h"
#include "engine/util/saturate.h"
#include "engine/util/silence.h"
#include "engine/util/thread.h"
#include "os/clock.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <functional>
#include <immintrin.h>
#include <numbers>
#include <stop_token>
#include <vector>

namespace zv::audio {
namespace {

constexpr std::uint32_t kDefaultRate = 48000;
constexpr std::uint32_t kDefaultBufferFrames = 256;
/// What it played comes back two buffers later: the loop holds the buffer being read, the one after it and the one
/// being written, and is no larger than that needs, so that it stays in the processor's cache.
constexpr std::size_t kLoopBuffers = 4;
constexpr std::size_t kMaxListedRates = 16;

/// Three tones, for a tenth of a second twice a second.
float testVoice(std::uint64_t frame, std::uint32_t rate) {
    if (frame % std::max(rate / 2, 1U) >= rate / 10) return 0;
    const double phasePerHertz = 2 * std::numbers::pi * static_cast<double>(frame) / rate;
    return static_cast<float>(
        (std::sin(120 * phasePerHertz) + std::sin(1000 * phasePerHertz) + std::sin(8000 * phasePerHertz)) / 3);
}

float roundedTo24Bits(float sample) {
    constexpr float kFullScale = 1 << 23;
    // To the nearest step, ties to even, without a call into the maths library for each sample: below 2^23 the
    // sum with 2^23 has no bits below the unit, and 2^23 itself, the only larger magnitude that the limits leave,
    // comes back whole. The bounds are whole, so limiting first gives what rounding first would.
    float scaled = sample * kFullScale;
    scaled = scaled < -kFullScale ? -kFullScale : scaled;
    scaled = scaled > kFullScale - 1 ? kFullScale - 1 : scaled;
    const float whole = std::copysign((std::abs(scaled) + kFullScale) - kFullScale, scaled);
    // As through an integer on a real card: no negative zero, and nothing for a NaN. Every step is a select or
    // plain arithmetic, so that a block is rounded several samples at once.
    return (scaled == scaled ? whole + 0.0F : 0.0F) * (1 / kFullScale);
}

/// `roundedTo24Bits` of every sample, four at a time through the processor's conversion to an integer, which
/// rounds to the nearest step, ties to even, in the same rounding mode as the sums above, and gives neither a
/// negative zero nor anything of a NaN, which the limits turn into a number and the mask into +0.
void roundTo24Bits(std::span<float> samples) {
    constexpr float kFullScale = 1 << 23;
    const __m128 scale = _mm_set1_ps(kFullScale);
    const __m128 lowest = _mm_set1_ps(-kFullScale);
    const __m128 highest = _mm_set1_ps(kFullScale - 1);
    const __m128 step = _mm_set1_ps(1 / kFullScale);
    constexpr std::size_t kLanes = 4;
    std::size_t at = 0;
    for (; at + kLanes <= samples.size(); at += kLanes) {
        const __m128 scaled = _mm_mul_ps(_mm_loadu_ps(&samples[at]), scale);
        const __m128 limited = _mm_min_ps(_mm_max_ps(scaled, lowest), highest);
        const __m128 whole = _mm_cvtepi32_ps(_mm_cvtps_epi32(limited));
        _mm_storeu_ps(&samples[at], _mm_and_ps(_mm_mul_ps(whole, step), _mm_cmpord_ps(scaled, scaled)));
    }
    for (; at < samples.size(); ++at) samples[at] = roundedTo24Bits(samples[at]);
}

class SimulatedCard final : public Card {
public:
    SimulatedCard(const zv_pc_cfg& config, CardFacts cardFacts)
        : config_(config),
          voiceAmplitude_(config.sim_voice),
          roundsTo24Bits_(config.sim_in24),
          output_(cardFacts.bufferFrames * kStereo),
          played_(output_.size()),
          loop_(kLoopBuffers * output_.size()) {
        facts = std::move(cardFacts);
    }

    bool start(IoCallback callback) override {
        // Each run begins with a silent loop: the first cycles hear nothing of what a run before played.
        std::ranges::fill(loop_, 0.0F);
        loopSilent_.fill(true);
        stopping_ = false;
        callback_ = std::move(callback);
        thread_ = startThread("zv-sim-card", ThreadPriority::interactive, std::bind_front(&SimulatedCard::run, this));
        return true;
    }

    void stop() override { stopThread(thread_); }
    std::span<float> loopOutput() override { return played_; }
    std::optional<bool> supportsRate(std::uint32_t rate) const override { return simulatedCardSupports(config_, rate); }
    void logSummary() const override { zv_logf(config_.log, "имитация карты: циклов %lu", cycles_); }

private:
    /// One buffer of the loop, and whether it holds positive zeros alone.
    struct LoopBuffer {
        std::span<float> samples;
        bool& silent;
    };

    ZV_CYCLE_CODE void run(const std::stop_token& stop) {
        // The token's state lies on a page of the heap that nothing else of a cycle touches: the loop reads a flag
        // beside the card's own members, which the request to stop sets.
        const std::stop_callback onStop(stop, [this] { stopping_.store(true, std::memory_order_relaxed); });
        startedAt_ = zv_now();
        for (std::uint64_t position = 2 * facts.bufferFrames; !stopping_.load(std::memory_order_relaxed);
             position += facts.bufferFrames) {
            os::sleepUntilNanoseconds(timeOf(position));
            runCycle(position);
        }
    }

    [[nodiscard]] Ticks timeOf(std::uint64_t frame) const {
        return startedAt_ + ticksFromSeconds(static_cast<double>(frame) / facts.rate);
    }

    /// Like a real card, it delivers the buffer before `position` and asks for the one after the next.
    void runCycle(std::uint64_t position) {
        const std::uint64_t inputFrame = position - facts.bufferFrames;
        const std::uint64_t outputFrame = position + facts.bufferFrames;
        callback_({.hostTime = timeOf(outputFrame),
                   .frames = facts.bufferFrames,
                   .output = output_,
                   .input = readInput(inputFrame),
                   .outputTime = static_cast<double>(outputFrame),
                   .inputTime = static_cast<double>(inputFrame)});
        loopBack(outputFrame);
        ++cycles_;
    }

    /// Buffers start at whole multiples of the buffer's length, so each is one stretch of the loop.
    [[nodiscard]] LoopBuffer loopBufferAt(std::uint64_t firstFrame) {
        const std::size_t index = firstFrame / facts.bufferFrames % kLoopBuffers;
        return {std::span(loop_).subspan(index * played_.size(), played_.size()), loopSilent_[index]};
    }

    /// The input is the loop's own buffer, which is read once and written again only two cycles later.
    std::span<const float> readInput(std::uint64_t firstFrame) {
        const LoopBuffer input = loopBufferAt(firstFrame);
        if (voiceAmplitude_ > 0) {
            for (std::uint32_t offset = 0; offset < facts.bufferFrames; ++offset) {
                input.samples[offset * kStereo] +=
                    static_cast<float>(voiceAmplitude_) * testVoice(firstFrame + offset, facts.rate);
            }
            input.silent = false;
        }
        // Rounding gives a block of positive zeros, the input of an engine without a session, back as it was.
        if (roundsTo24Bits_ && !input.silent && !isPositiveZeros(input.samples)) {
            roundTo24Bits(input.samples);
        }
        return input.samples;
    }

    /// A silent block into a buffer that is silent already leaves it as it is, untouched.
    void loopBack(std::uint64_t firstFrame) {
        const LoopBuffer output = loopBufferAt(firstFrame);
        const bool silent = isPositiveZeros(played_);
        if (silent && output.silent) return;
        std::ranges::copy(played_, output.samples.begin());
        output.silent = silent;
    }

    const zv_pc_cfg& config_;
    // Options read once, beside what the cycle touches anyway.
    const double voiceAmplitude_;
    const bool roundsTo24Bits_;
    IoCallback callback_;
    std::vector<float> output_;
    std::vector<float> played_;
    std::vector<float> loop_; ///< `kLoopBuffers` buffers.
    std::array<bool, kLoopBuffers> loopSilent_{};
    std::atomic<bool> stopping_{false};
    Ticks startedAt_ = 0;
    std::uint64_t cycles_ = 0;
    std::jthread thread_;
};

/// Sets the card's rate and the session's. False when the project's rate can be neither set nor converted to.
bool settleRates(const zv_pc_cfg& config, CardFacts& facts) {
    facts.rate = facts.sessionRate = config.sim_sr != 0 ? config.sim_sr : kDefaultRate;
    if (!config.sim_card_sr) return true;

    std::atomic<std::uint32_t>& sharedRate = *config.sim_card_sr;
    const auto projectRate = saturatingRound<std::uint32_t>(config.set_rate);
    if (sharedRate == 0) sharedRate = facts.rate;
    if (projectRate != 0 && simulatedCardSupports(config, config.set_rate)) sharedRate = projectRate;
    facts.rate = sharedRate;
    facts.sessionRate = projectRate != 0 ? projectRate : facts.rate;
    return facts.sessionRate == facts.rate || zv_rsx_pair_ok(facts.rate, facts.sessionRate);
}

} // namespace

bool simulatedCardSupports(const zv_pc_cfg& config, double rate) {
    const std::string_view list =
        config.sim_rates.empty() ? "44100,48000,88200,96000" : std::string_view(config.sim_rates);
    std::size_t listed = 0;
    for (std::string_view piece : splitAt(',', list)) {
        piece.remove_prefix(std::min(piece.find_first_not_of(' '), piece.size()));
        const auto supported = parsedReal(piece);
        if (!supported) break;
        if (*supported <= 0) continue;
        if (std::abs(*supported - rate) <= 0.5) return true;
        if (++listed == kMaxListedRates) break;
    }
    return false;
}

std::unique_ptr<Card> openSimulatedCard(const zv_pc_cfg& config, std::uint32_t requestedBufferFrames) {
    CardFacts facts{.bufferFrames = requestedBufferFrames != 0 ? requestedBufferFrames : config.sim_buf,
                    .key = "sim-card"};
    if (facts.bufferFrames == 0) facts.bufferFrames = kDefaultBufferFrames;
    if (!settleRates(config, facts)) {
        zv_logf(config.log, "частота %.0f не встала", config.set_rate);
        return nullptr;
    }
    zv_logf(config.log,
            "карта: ИМИТАЦИЯ (--sim-card): %u Гц, буфер %u, вход = сыгранное (петля), C = 0; «Микрофон» не нужен",
            facts.rate, facts.bufferFrames);
    if (config.buf_frames != 0) {
        zv_logf(config.log, "буфер: просили %u, %u кадров (имитация карты)", config.buf_frames, facts.bufferFrames);
    }
    return std::make_unique<SimulatedCard>(config, std::move(facts));
}

} // namespace zv::audio
