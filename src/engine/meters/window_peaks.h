#pragma once

#include "engine/meters/meter_group.h"
#include "engine/util/fixed_deque.h"

#include <array>
#include <cstdint>

namespace zv {

/// The highest peak of each member over a long trailing window of entries, kept up as the entries come, so that
/// reading it walks nothing. An entry counts while fewer than the window's frames came after it, and while it is
/// among the latest `entries`; a peak that is not above 0 counts as 0.
class WindowPeaks {
public:
    WindowPeaks() = default;
    WindowPeaks(double frames, std::size_t entries) : frames_(frames), entries_(entries) {
        // Only candidates among the latest `entries` are kept, so no more can wait at once.
        for (auto& candidates : candidates_) candidates = FixedDeque<Candidate>(entries);
    }

    void add(const MeterGroup::Entry& entry) {
        ++added_;
        framesAdded_ += entry.frames;
        for (std::size_t member = 0; member < MeterGroup::kMaxMembers; ++member) {
            const float peak = entry.peak[member];
            if (!(peak > 0)) continue;
            // Each candidate is higher than every later one; a lower or equal older one can never be the highest.
            FixedDeque<Candidate>& candidates = candidates_[member];
            while (!candidates.empty() && candidates.back().peak <= peak) candidates.pop_back();
            dropExpired(candidates);
            candidates.push_back({added_, framesAdded_, peak});
        }
    }

    [[nodiscard]] float peak(std::size_t member) {
        FixedDeque<Candidate>& candidates = candidates_[member];
        dropExpired(candidates);
        return candidates.empty() ? 0 : candidates.front().peak;
    }

private:
    struct Candidate {
        std::uint64_t number = 0;
        std::uint64_t framesThrough = 0; ///< Of all entries up to this one.
        float peak = 0;
    };

    [[nodiscard]] bool counts(const Candidate& candidate) const {
        return added_ - candidate.number < entries_ &&
               static_cast<double>(framesAdded_ - candidate.framesThrough) < frames_;
    }

    void dropExpired(FixedDeque<Candidate>& candidates) const {
        while (!candidates.empty() && !counts(candidates.front())) candidates.pop_front();
    }

    double frames_ = 0;
    std::size_t entries_ = 0;
    std::uint64_t added_ = 0;
    std::uint64_t framesAdded_ = 0;
    std::array<FixedDeque<Candidate>, MeterGroup::kMaxMembers> candidates_;
};

} // namespace zv
