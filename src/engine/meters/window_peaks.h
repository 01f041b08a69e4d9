#pragma once

#include "engine/meters/meter_group.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <vector>

namespace zv {

/// The highest peak of each member over a long trailing window of entries. An entry counts while fewer than the
/// window's frames came after it, and while it is among the latest `entries`; a peak that is not above 0 counts
/// as 0. The entries that count are always the latest few, so they are kept in a ring, every member of an entry
/// side by side, with the highest peaks of each run of `kRun` entries beside them: an entry touches the same
/// few places of memory as the one before it, and a reading takes the highest of the runs that count whole and
/// of the entries before them.
class WindowPeaks {
public:
    using Peaks = std::array<float, MeterGroup::kMaxMembers>;

    WindowPeaks() = default;
    WindowPeaks(double frames, std::size_t entries)
        : frames_(frames),
          entries_(entries),
          // One more than count, since an entry is written before the oldest leaves.
          peaks_(roundedUp(entries + 1)),
          framesThrough_(peaks_.size()),
          runs_(roundedUp(entries / kRun + 2)) {}

    void add(const MeterGroup::Entry& entry) {
        const std::uint64_t index = added_++;
        framesAdded_ += entry.frames;
        Peaks& peaks = peaks_[index & (peaks_.size() - 1)];
        for (std::size_t member = 0; member < MeterGroup::kMaxMembers; ++member)
            peaks[member] = entry.peak[member] > 0 ? entry.peak[member] : 0;
        framesThrough_[index & (framesThrough_.size() - 1)] = framesAdded_;
        Peaks& run = runs_[(index / kRun) & (runs_.size() - 1)];
        if (index % kRun == 0) {
            run = peaks;
        } else {
            raise(run, peaks);
        }
        while (!counts(oldest_)) ++oldest_;
    }

    /// Every member's highest peak.
    [[nodiscard]] Peaks peaks() const {
        Peaks highest{};
        std::uint64_t index = oldest_;
        for (; index < added_ && index % kRun != 0; ++index) raise(highest, peaks_[index & (peaks_.size() - 1)]);
        for (; index < added_; index += kRun) raise(highest, runs_[(index / kRun) & (runs_.size() - 1)]);
        return highest;
    }

private:
    static constexpr std::uint64_t kRun = 32;

    static std::size_t roundedUp(std::size_t count) { return std::bit_ceil(std::max<std::size_t>(count, 1)); }

    static void raise(Peaks& highest, const Peaks& peaks) {
        for (std::size_t member = 0; member < MeterGroup::kMaxMembers; ++member)
            highest[member] = std::max(highest[member], peaks[member]);
    }

    [[nodiscard]] bool counts(std::uint64_t index) const {
        if (index >= added_) return true;
        return added_ - index <= entries_ &&
               static_cast<double>(framesAdded_ - framesThrough_[index & (framesThrough_.size() - 1)]) < frames_;
    }

    double frames_ = 0;
    std::size_t entries_ = 0;
    std::uint64_t added_ = 0;
    std::uint64_t framesAdded_ = 0;
    std::uint64_t oldest_ = 0; ///< The oldest entry that counts, or `added_` when none does.
    std::vector<Peaks> peaks_;
    std::vector<std::uint64_t> framesThrough_; ///< Of all entries up to each one.
    std::vector<Peaks> runs_;
};

} // namespace zv
