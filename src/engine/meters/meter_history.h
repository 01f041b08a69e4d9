#pragma once

#include "engine/meters/meter_group.h"
#include "engine/util/cycle_code.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

namespace zv {

/// The latest entries of a meter group, kept so that reading any of a few trailing windows of them costs little.
/// Network thread.
///
/// An entry counts in a window while fewer than the window's frames came after it, and while it is among the
/// latest `entries`. Each window's oldest entry that counts moves on as entries come. The entries lie in a ring,
/// every member of an entry side by side. Beside them, for each run of `kRun` entries, the highest peaks of the
/// run so far and, once the run is whole, of each entry to the run's end: so the highest peaks of a window are
/// the end of its first run and the runs after it. A peak that is not above 0 counts as 0, which is what a
/// largest-of walk that starts from 0 finds.
///
/// The squares are added from the newest entry back, as a walk over the window adds them, so that each member's
/// float sum is the same. Entries whose squares are all zero add nothing to it wherever they stand, so the sum
/// starts at the newest entry that had any: in silence a reading adds nothing.
class MeterHistory {
public:
    using Lanes = std::array<float, MeterGroup::kMaxMembers>;
    static constexpr std::size_t kMaxWindows = 4;

    struct Energy {
        std::uint64_t frames = 0; ///< Of the entries that count.
        Lanes squares{};
    };

    MeterHistory() = default;
    /// Each window by its frames, at most `kMaxWindows` of them.
    MeterHistory(std::initializer_list<double> windowFrames, std::size_t entries)
        : entries_(entries),
          // Two more than count, since an entry is written before the oldest leaves and the one before the oldest
          // still tells where the oldest began; and a whole run, whose end looks back over it.
          mask_(roundedUp(std::max<std::size_t>(entries + 2, kRun)) - 1),
          runMask_(roundedUp(entries / kRun + 2) - 1),
          levels_(mask_ + 1),
          toRunEnd_(mask_ + 1),
          framesThrough_(mask_ + 1),
          runs_(runMask_ + 1) {
        for (const double frames : windowFrames) windows_.at(windowCount_++).frames = wholeFrames(frames);
    }

    ZV_ROUND_CODE void add(const MeterGroup::Entry& entry) {
        const std::uint64_t index = added_++;
        framesAdded_ += entry.frames;
        Lanes peaks;
        unsigned loudMembers = 0;
        unsigned peakingMembers = 0;
        for (std::size_t member = 0; member < MeterGroup::kMaxMembers; ++member) {
            peaks[member] = entry.peak[member] > 0 ? entry.peak[member] : 0;
            peakingMembers += peaks[member] != 0 ? 1 : 0;
            // A NaN is loud too: it makes the sum what it makes it.
            loudMembers += entry.squares[member] != 0 ? 1 : 0;
        }
        levels_[slot(index)] = {.peaks = peaks, .squares = entry.squares};
        framesThrough_[slot(index)] = framesAdded_;
        if (loudMembers != 0) loudUntil_ = added_;
        if (peakingMembers != 0) peakedUntil_ = added_;

        Lanes& run = runs_[runSlot(index)];
        run = index % kRun == 0 ? peaks : highestOf(run, peaks);
        if (index % kRun == kRun - 1) endRun(index);
        for (Window& window : std::span(windows_).first(windowCount_)) {
            while (!counts(window, window.oldest)) ++window.oldest;
        }
    }

    /// Every member's highest peak in a window.
    ZV_ROUND_CODE [[nodiscard]] Lanes highestPeaks(std::size_t window) const {
        const std::uint64_t oldest = windows_[window].oldest;
        Lanes highest{};
        // Where no entry of the window peaked above 0, every member's highest is the 0 that the walk starts from:
        // in silence a reading reads nothing.
        if (oldest >= peakedUntil_) return highest;
        const std::uint64_t lastRun = (added_ - 1) / kRun;
        if (oldest / kRun == lastRun) {
            // The window lies within the run that is still growing, whose highest peaks are those from its start.
            if (oldest % kRun == 0) return runs_[runSlot(oldest)];
            for (std::uint64_t index = oldest; index < added_; ++index)
                highest = highestOf(highest, levels_[slot(index)].peaks);
            return highest;
        }
        highest = toRunEnd_[slot(oldest)];
        for (std::uint64_t run = oldest / kRun + 1; run <= lastRun; ++run)
            highest = highestOf(highest, runs_[run & runMask_]);
        return highest;
    }

    /// Every member's squares in a window, added from the newest entry back, and the window's frames.
    [[nodiscard]] Energy energy(std::size_t window) const {
        const std::uint64_t oldest = windows_[window].oldest;
        Energy energy;
        if (oldest == added_) return energy;
        energy.frames = framesAdded_ - (oldest == 0 ? 0 : framesThrough_[slot(oldest - 1)]);
        for (std::uint64_t index = loudUntil_; index > oldest; --index) {
            const Lanes& squares = levels_[slot(index - 1)].squares;
            for (std::size_t member = 0; member < MeterGroup::kMaxMembers; ++member)
                energy.squares[member] += squares[member];
        }
        return energy;
    }

private:
    static constexpr std::uint64_t kRun = 32;

    /// An entry's peaks and squares, on the one cache line that adding it writes.
    struct alignas(64) Levels {
        Lanes peaks;
        Lanes squares;
    };

    struct Window {
        std::uint64_t frames = 0; ///< Fewer than these come after an entry that counts.
        std::uint64_t oldest = 0; ///< The oldest entry that counts, or `added_` when none does.
    };

    static std::size_t roundedUp(std::size_t count) { return std::bit_ceil(std::max<std::size_t>(count, 1)); }

    /// A whole number of frames is fewer than `frames` when it is fewer than these.
    static std::uint64_t wholeFrames(double frames) {
        constexpr double kLargest = 0x1p63;
        if (!(frames > 0)) return 0;
        return frames < kLargest ? static_cast<std::uint64_t>(std::ceil(frames)) : std::uint64_t{1} << 63U;
    }

    static Lanes highestOf(Lanes highest, const Lanes& peaks) {
        for (std::size_t member = 0; member < MeterGroup::kMaxMembers; ++member)
            highest[member] = std::max(highest[member], peaks[member]);
        return highest;
    }

    [[nodiscard]] std::size_t slot(std::uint64_t index) const { return index & mask_; }
    [[nodiscard]] std::size_t runSlot(std::uint64_t index) const { return (index / kRun) & runMask_; }

    /// The run that ends with `last` is whole: each of its entries gets the highest peaks from it to the end.
    ZV_ROUND_CODE void endRun(std::uint64_t last) {
        Lanes highest = levels_[slot(last)].peaks;
        toRunEnd_[slot(last)] = highest;
        for (std::uint64_t index = last; index-- > last + 1 - kRun;) {
            highest = highestOf(highest, levels_[slot(index)].peaks);
            toRunEnd_[slot(index)] = highest;
        }
    }

    [[nodiscard]] bool counts(const Window& window, std::uint64_t index) const {
        if (index >= added_) return true;
        return added_ - index <= entries_ && framesAdded_ - framesThrough_[slot(index)] < window.frames;
    }

    std::size_t entries_ = 0;
    std::size_t mask_ = 0;
    std::size_t runMask_ = 0;
    std::array<Window, kMaxWindows> windows_{};
    std::size_t windowCount_ = 0;
    std::uint64_t added_ = 0;
    std::uint64_t framesAdded_ = 0;
    std::uint64_t loudUntil_ = 0;   ///< One past the newest entry whose squares were not all zero.
    std::uint64_t peakedUntil_ = 0; ///< One past the newest entry with a peak above 0.
    std::vector<Levels> levels_;
    std::vector<Lanes> toRunEnd_;
    std::vector<std::uint64_t> framesThrough_; ///< Of all entries up to each one.
    std::vector<Lanes> runs_;
};

} // namespace zv
