#pragma once

#include "engine/memory/units.h"

#include <vector>

namespace zv::memory {

/// The latest stretch of the stream by its index, knowing which frames have arrived. One thread.
template <class Sample>
class StreamRing {
public:
    /// `length` is a power of two.
    explicit StreamRing(std::size_t length) : samples_(length), present_(length) {}

    [[nodiscard]] std::int64_t length() const { return std::ssize(samples_); }
    [[nodiscard]] bool has(Index index) const { return present_[slotOf(index)] != 0; }
    [[nodiscard]] Sample at(Index index) const { return samples_[slotOf(index)]; }

    void put(Index index, Sample sample) {
        samples_[slotOf(index)] = sample;
        present_[slotOf(index)] = 1;
    }

    /// Marks [from, to) as absent, touching no slot twice.
    void forget(Index from, Index to) {
        for (Index index = from; index < std::min(to, from + length()); ++index) present_[slotOf(index)] = 0;
    }

    [[nodiscard]] std::int64_t countPresent(Index from, Index to) const {
        std::int64_t count = 0;
        for (Index index = from; index < to; ++index) count += present_[slotOf(index)];
        return count;
    }

    /// Where the run of present, or of absent, frames that begins at `from` ends; at most `limit`.
    [[nodiscard]] Index endOfRun(Index from, Index limit) const {
        Index end = from;
        while (end < limit && has(end) == has(from)) ++end;
        return end;
    }

private:
    [[nodiscard]] std::size_t slotOf(Index index) const { return asSize(index & (length() - 1)); }

    std::vector<Sample> samples_;
    std::vector<std::uint8_t> present_;
};

} // namespace zv::memory
