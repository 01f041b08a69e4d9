#pragma once

#include "engine/util/range_set.h"
#include "standins/producer/frames.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zv::standin {

/// A block that ends further from the session's start than this is a fault of the performer, not a reason to make
/// room: 2^36 frames, 16 days at 48 kHz and a day at 768 kHz, far beyond any session of hours. A `TakeStore` gives a
/// block only its own bytes on disk wherever it lies, so the bound costs no memory; a `TakeAssembly`, which holds all
/// before it in memory, is for takes of minutes.
inline constexpr std::uint64_t kLongestTakeFrames = std::uint64_t{1} << 36;

/// What is known to exist (`offered`, and the frames from `t0` to `end`) and is neither `received` nor given up
/// (`notHeld`): what a take lacks, whichever way its samples are kept.
[[nodiscard]] zv_rs missingFrames(const zv_rs& offered, const zv_rsg& received, const zv_rs& notHeld, std::uint64_t t0,
                                  std::uint64_t end);

/// A copy of one session's take as the producer has it, put together from live and resent blocks: what
/// `Producer::take` gives, and what a test puts together by hand. The producer's own is a `TakeStore`.
struct TakeAssembly {
    std::uint64_t session = 0;
    std::uint64_t t0 = 0;
    std::uint32_t rate = 0;

    std::vector<float> samples; ///< Interleaved, from `t0` on; zeros where nothing has arrived.
    zv_rsg received;
    zv_rs offered; ///< By the performer's inventory.
    zv_rs notHeld; ///< The performer has said that it cannot resend these.
    std::uint64_t resentFrames = 0;
    std::uint64_t conflictingSamples = 0; ///< Arrived twice, with other bits.

    void add(const TakeBlock& block);

    /// One past the highest tag that has arrived.
    [[nodiscard]] std::uint64_t end() const { return t0 + samples.size() / 2; }
    [[nodiscard]] std::uint64_t frames() const { return end() - t0; }

    /// Only the frames of `tags`, with what arrived of them; the lists of what is offered or given up stay behind.
    [[nodiscard]] TakeAssembly part(zv_range tags) const;

    /// What is known to exist and is neither here nor given up: as much of it as one frame can name.
    [[nodiscard]] zv_rs missing() const;
    [[nodiscard]] bool isWhole() const { return missing().count == 0 && notHeld.count == 0; }

    /// Which frames differ from `played` (interleaved, from `t0` on), whether they arrived, and whether they
    /// hold silence: what a failed comparison says. Empty when every frame outside `unjudged` is the same.
    [[nodiscard]] std::string differencesFrom(const std::vector<float>& played, const zv_rsg& unjudged = {}) const;

    /// 32-bit float. False when the file could not be written.
    [[nodiscard]] bool writeWav(const std::filesystem::path& path) const;
};

} // namespace zv::standin
