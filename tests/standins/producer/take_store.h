#pragma once

#include "os/file_descriptor.h"
#include "standins/producer/take_assembly.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <utility>

namespace zv::standin {

/// The producer's own copy of one session's take, as it arrives, kept on the producer's thread under its lock. Its
/// samples go to a file of its own, as a producer's project records to disk: a session of hours takes no more of the
/// producer's memory than one of minutes (23 MB a minute would be 1.4 GB at an hour), and nothing moves as it grows
/// (one vector for a whole session would copy all of it each time it doubled, while the same thread streams the
/// backing track). The file has no name, so that it goes with the store, however the process ends. `assembled`
/// gives the usual `TakeAssembly` of a part or of the whole.
class TakeStore {
public:
    /// The file is made in `folder` once the first block arrives.
    TakeStore(std::uint64_t session, std::uint64_t t0, std::uint32_t rate, std::filesystem::path folder)
        : session(session), t0(t0), rate(rate), folder_(std::move(folder)) {}

    std::uint64_t session = 0;
    std::uint64_t t0 = 0;
    std::uint32_t rate = 0;

    zv_rsg received;
    zv_rs offered; ///< By the performer's inventory.
    zv_rs notHeld; ///< The performer has said that it cannot resend these.
    std::uint64_t resentFrames = 0;
    std::uint64_t conflictingSamples = 0; ///< Arrived twice, with other bits.
    /// Of blocks that the file could not take, the disk being full for instance: they count as not arrived, so
    /// that the producer asks for them again and the performer keeps them meanwhile.
    std::uint64_t unkeptFrames = 0;

    void add(const TakeBlock& block);

    /// One past the highest tag that has arrived.
    [[nodiscard]] std::uint64_t end() const { return t0 + frames_; }
    [[nodiscard]] std::uint64_t frames() const { return frames_; }
    /// What is known to exist and is neither here nor given up: as much of it as one frame can name.
    [[nodiscard]] zv_rs missing() const;

    /// Of the same session, from `tags.from` on and with only what lies within the tags, such as a take's part of
    /// a long session; all of it for the tags from 0 to `kNoUpperBound`. Throws when the file cannot be read.
    [[nodiscard]] TakeAssembly assembled(zv_range tags) const;

private:
    /// Interleaved samples from the frame `frame` after `t0` on. A read finds zeros where nothing was written; a
    /// write that fails may leave part of its block, in frames that still count as not arrived.
    [[nodiscard]] bool write(std::uint64_t frame, std::span<const float> samples);
    void read(std::uint64_t frame, std::span<float> samples) const;
    [[nodiscard]] std::uint64_t countConflicts(zv_range tags, std::span<const float> samples) const;

    std::filesystem::path folder_;
    os::FileDescriptor file_;
    bool failing_ = false; ///< The latest write failed.
    std::uint64_t frames_ = 0;
};

} // namespace zv::standin
