#pragma once

#include "standins/producer/take_assembly.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace zv::standin {

/// The producer's own copy of one session's take, as it arrives, kept on the producer's thread under its lock. Its
/// samples lie in pieces of a fixed length that are made as the take reaches them and never move: one vector for a
/// whole session would copy all of it each time it doubled (162 ms at 11.7 minutes, 618 ms at 46.6), and the same
/// thread streams the backing track. `assembled` gives the usual `TakeAssembly` of a part or of the whole.
class TakeStore {
public:
    /// 2^16 frames, 1.4 s at 48 kHz: 512 KiB to make at once.
    static constexpr std::uint64_t kPieceFrames = std::uint64_t{1} << 16;

    TakeStore() = default;
    TakeStore(std::uint64_t session, std::uint64_t t0, std::uint32_t rate) : session(session), t0(t0), rate(rate) {}

    std::uint64_t session = 0;
    std::uint64_t t0 = 0;
    std::uint32_t rate = 0;

    zv_rsg received;
    zv_rs offered; ///< By the performer's inventory.
    zv_rs notHeld; ///< The performer has said that it cannot resend these.
    std::uint64_t resentFrames = 0;
    std::uint64_t conflictingSamples = 0; ///< Arrived twice, with other bits.

    void add(const TakeBlock& block);

    /// One past the highest tag that has arrived.
    [[nodiscard]] std::uint64_t end() const { return t0 + frames_; }
    [[nodiscard]] std::uint64_t frames() const { return frames_; }
    /// What is known to exist and is neither here nor given up: as much of it as one frame can name.
    [[nodiscard]] zv_rs missing() const;

    /// Of the same session, from `tags.from` on and with only what lies within the tags, such as a take's part of
    /// a long session; all of it for the tags from 0 to `kNoUpperBound`.
    [[nodiscard]] TakeAssembly assembled(zv_range tags) const;

private:
    /// Interleaved samples from the frame `frame` after `t0` on. A read finds zeros where no piece is.
    void write(std::uint64_t frame, std::span<const float> samples);
    void read(std::uint64_t frame, std::span<float> samples) const;
    [[nodiscard]] std::uint64_t countConflicts(zv_range tags, std::span<const float> samples) const;

    std::vector<std::unique_ptr<float[]>> pieces_; ///< Of `kPieceFrames` each; none where nothing has arrived.
    std::uint64_t frames_ = 0;
};

} // namespace zv::standin
