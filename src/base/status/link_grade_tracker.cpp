#include "base/status/link_grade_tracker.h"

#include <algorithm>
#include <vector>

namespace zv {

using namespace ZVLinkGradeRules;

ZVLinkGrade ZVLinkGradeTracker::feed(const ZVLinkMeasure& measure, double now) {
    const bool longWeak = trackLongWeakness(measure.coreWeak, now);
    addSample(measure, now);
    smoothed_ = {median(&Sample::rtt, now), median(&Sample::loss, now), measure.coreWeak};

    const ZVLinkGrade grade = longWeak ? ZVLinkGrade::poor : raw(smoothed_, shown_);
    if (grade == shown_) {
        candidate_.reset();
    } else if (!shown_ || hasLasted(grade, now)) {
        shown_ = grade;
        lastChange_ = now;
        candidate_.reset();
    }
    return *shown_;
}

bool ZVLinkGradeTracker::trackLongWeakness(bool coreWeak, double now) {
    weakSince_ = coreWeak ? std::optional(weakSince_.value_or(now)) : std::nullopt;
    return weakSince_ && now - *weakSince_ >= longWeakSeconds;
}

void ZVLinkGradeTracker::addSample(const ZVLinkMeasure& measure, double now) {
    if (!samples_.empty() && now < samples_.back().time) samples_.clear();
    samples_.push_back({now, measured(measure.rttMs), measured(measure.lossPct)});
    // The newest sample from before the window stays: its value covers the window's start.
    while (samples_.size() >= 2 && samples_[1].time <= now - smoothSeconds) samples_.pop_front();
}

std::optional<double> ZVLinkGradeTracker::median(std::optional<double> Sample::* field, double now) const {
    struct Stretch {
        double value;
        double seconds;
    };
    std::vector<Stretch> stretches;
    double total = 0;
    for (std::size_t i = 0; i + 1 < samples_.size(); ++i) {
        const auto& value = samples_[i].*field;
        const double seconds = samples_[i + 1].time - std::max(now - smoothSeconds, samples_[i].time);
        if (!value || seconds <= 0) continue;
        stretches.push_back({*value, seconds});
        total += seconds;
    }
    if (stretches.empty()) return samples_.back().*field;

    std::ranges::stable_sort(stretches, {}, &Stretch::value);
    double covered = 0;
    for (const Stretch& stretch : stretches) {
        covered += stretch.seconds;
        if (covered >= total / 2) return stretch.value;
    }
    return stretches.back().value;
}

bool ZVLinkGradeTracker::hasLasted(ZVLinkGrade grade, double now) {
    if (candidate_ != grade) {
        candidate_ = grade;
        candidateSince_ = now;
    }
    const double needed = grade < *shown_ ? holdSeconds : upHoldSeconds;
    return now - candidateSince_ >= needed && now - lastChange_ >= holdSeconds;
}

} // namespace zv
