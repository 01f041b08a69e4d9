#pragma once

#include "base/status/link_grade.h"

#include <deque>
#include <limits>
#include <optional>

namespace zv {

/// Decides which grade is shown: smooths the measures with a time-weighted median, and changes the
/// grade only once a new one has lasted, so that it does not flicker. Fed from the session's tick.
class ZVLinkGradeTracker {
public:
    /// Returns the grade to show. The first feed shows its grade at once.
    ZVLinkGrade feed(const ZVLinkMeasure& measure, double now);
    void reset() { *this = {}; }

    [[nodiscard]] std::optional<ZVLinkGrade> shown() const { return shown_; }
    [[nodiscard]] const ZVLinkMeasure& smoothed() const { return smoothed_; }

    bool operator==(const ZVLinkGradeTracker&) const = default;

private:
    struct Sample {
        double time;
        std::optional<double> rtt;
        std::optional<double> loss;

        bool operator==(const Sample&) const = default;
    };

    [[nodiscard]] bool trackLongWeakness(bool coreWeak, double now);
    void addSample(const ZVLinkMeasure& measure, double now);
    [[nodiscard]] std::optional<double> median(std::optional<double> Sample::* field, double now) const;
    [[nodiscard]] bool hasLasted(ZVLinkGrade grade, double now);

    std::optional<ZVLinkGrade> shown_;
    std::optional<ZVLinkGrade> candidate_;
    double candidateSince_ = 0;
    double lastChange_ = -std::numeric_limits<double>::infinity();
    std::optional<double> weakSince_;
    std::deque<Sample> samples_;
    ZVLinkMeasure smoothed_;
};

} // namespace zv
