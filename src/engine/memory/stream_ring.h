#pragma once

#include "engine/memory/units.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <span>
#include <vector>

namespace zv::memory {

/// The latest stretch of the stream by its index, knowing which frames have arrived. One thread.
///
/// Every call that covers a range of indices goes over the slots that it covers a stretch of consecutive slots at a
/// time, at most two for a range no longer than the ring, so that its frames are copied, cleared, counted or searched
/// as plain arrays: the memory's thread takes each frame of the backing track in and out of the ring once.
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

    /// Puts `convert(value)` for each value at `from` onwards, as `put` would one after the other.
    template <class Value, class Convert = std::identity>
    void putAll(Index from, std::span<const Value> values, Convert convert = {}) {
        forEachStretch(from, std::ssize(values), [&](std::size_t slot, std::size_t count, std::size_t offset) {
            const std::span part = values.subspan(offset, count);
            std::ranges::transform(part, samples_.begin() + asDifference(slot), convert);
            std::fill_n(present_.begin() + asDifference(slot), count, std::uint8_t{1});
            return true;
        });
    }

    /// The samples from `from` onwards, present or not, as `at` gives them one by one.
    void read(Index from, std::span<Sample> out) const {
        forEachStretch(from, std::ssize(out), [&](std::size_t slot, std::size_t count, std::size_t offset) {
            std::copy_n(samples_.begin() + asDifference(slot), count, out.begin() + asDifference(offset));
            return true;
        });
    }

    /// The samples from `from` onwards, with `absent` where a frame has not arrived.
    void readPresent(Index from, std::span<Sample> out, Sample absent) const {
        forEachStretch(from, std::ssize(out), [&](std::size_t slot, std::size_t count, std::size_t offset) {
            for (std::size_t i = 0; i < count; ++i)
                out[offset + i] = present_[slot + i] != 0 ? samples_[slot + i] : absent;
            return true;
        });
    }

    /// Marks [from, to) as absent, touching no slot twice.
    void forget(Index from, Index to) {
        forEachStretch(from, std::min(to, from + length()) - from,
                       [&](std::size_t slot, std::size_t count, std::size_t) {
                           std::fill_n(present_.begin() + asDifference(slot), count, std::uint8_t{0});
                           return true;
                       });
    }

    [[nodiscard]] std::int64_t countPresent(Index from, Index to) const {
        std::int64_t count = 0;
        forEachStretch(from, to - from, [&](std::size_t slot, std::size_t slots, std::size_t) {
            count += std::count(present_.begin() + asDifference(slot), present_.begin() + asDifference(slot + slots),
                                std::uint8_t{1});
            return true;
        });
        return count;
    }

    /// Where the run of present, or of absent, frames that begins at `from` ends; at most `limit`.
    [[nodiscard]] Index endOfRun(Index from, Index limit) const {
        if (limit <= from) return from;
        // A slot holds 0 or 1, so the run ends at the first slot that holds the other.
        const int other = has(from) ? 0 : 1;
        Index end = from;
        forEachStretch(from, limit - from, [&](std::size_t slot, std::size_t count, std::size_t) {
            const auto* first = present_.data() + slot;
            const auto* found = static_cast<const std::uint8_t*>(std::memchr(first, other, count));
            end += found != nullptr ? found - first : static_cast<std::int64_t>(count);
            return found == nullptr;
        });
        return end;
    }

private:
    [[nodiscard]] std::size_t slotOf(Index index) const { return asSize(index & (length() - 1)); }

    static std::ptrdiff_t asDifference(std::size_t value) { return static_cast<std::ptrdiff_t>(value); }

    /// Calls `visit(slot, count, offset)` for each stretch of consecutive slots that the `count` indices from `from`
    /// cover, in their order, `offset` being how far into them the stretch begins, until `visit` answers false. A
    /// range longer than the ring comes round to the same slots again, as a walk index by index would.
    template <class Visit>
    void forEachStretch(Index from, std::int64_t count, Visit visit) const {
        for (std::int64_t done = 0; done < count;) {
            const std::size_t slot = slotOf(from + done);
            const std::int64_t stretch = std::min(count - done, length() - static_cast<std::int64_t>(slot));
            if (!visit(slot, asSize(stretch), asSize(done))) return;
            done += stretch;
        }
    }

    std::vector<Sample> samples_;
    std::vector<std::uint8_t> present_;
};

} // namespace zv::memory
