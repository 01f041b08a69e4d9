#pragma once

#include <array>
#include <cstddef>

namespace zv {

/// Tells from the peer's reports of queueing delay whether a queue on the path is growing: a trend
/// line through the smoothed reports, against a threshold that adapts to the path's own noise.
class DelayTrend {
public:
    enum class Hypothesis { under = -1, normal = 0, over = 1 };

    void add(double nowMs, double queueMs);

    [[nodiscard]] Hypothesis hypothesis() const { return hypothesis_; }
    [[nodiscard]] bool isRising() const { return hypothesis_ == Hypothesis::over; }

private:
    struct Point {
        double timeMs = 0;
        double queueMs = 0;
    };

    [[nodiscard]] double leastSquaresSlope() const;
    void judge(double trend, double elapsedMs);
    void adaptThreshold(double trend, double elapsedMs);

    std::array<Point, 20> points_{};
    std::size_t samples_ = 0;
    double epochMs_ = 0;
    double lastSampleMs_ = 0;
    double smoothedMs_ = 0;
    double slope_ = 0;
    double previousSlope_ = 0;
    double threshold_ = 12.5;
    double thresholdUpdatedMs_ = -1;
    double timeOverMs_ = -1;
    int samplesOver_ = 0;
    Hypothesis hypothesis_ = Hypothesis::normal;
};

} // namespace zv
