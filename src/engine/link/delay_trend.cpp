#include "engine/link/delay_trend.h"

#include <algorithm>
#include <cmath>

namespace zv {
namespace {

constexpr double kSmoothing = 0.9;
constexpr std::size_t kMaxWeight = 60;
constexpr double kGain = 4;
constexpr double kOveruseMs = 300;

constexpr double kThresholdFall = 0.039;
constexpr double kThresholdRise = 0.0087;
constexpr double kMinThreshold = 6;
constexpr double kMaxThreshold = 600;
constexpr double kMaxThresholdStepMs = 100;
/// A trend this far beyond the threshold is an event, not noise for the threshold to learn from.
constexpr double kOutlierMargin = 15;

} // namespace

void DelayTrend::add(double nowMs, double queueMs) {
    if (samples_ == 0) {
        epochMs_ = nowMs;
        lastSampleMs_ = nowMs;
        smoothedMs_ = queueMs;
    }
    const double elapsedMs = nowMs - lastSampleMs_;
    lastSampleMs_ = nowMs;

    smoothedMs_ = kSmoothing * smoothedMs_ + (1 - kSmoothing) * queueMs;
    points_[samples_ % points_.size()] = {nowMs - epochMs_, smoothedMs_};
    if (++samples_ >= points_.size()) slope_ = leastSquaresSlope();

    const double trend = slope_ * static_cast<double>(std::min(samples_, kMaxWeight)) * kGain;
    judge(trend, elapsedMs);
    previousSlope_ = slope_;

    adaptThreshold(trend, thresholdUpdatedMs_ < 0 ? 0 : nowMs - thresholdUpdatedMs_);
    thresholdUpdatedMs_ = nowMs;
}

double DelayTrend::leastSquaresSlope() const {
    Point mean;
    for (const Point& point : points_) {
        mean.timeMs += point.timeMs / static_cast<double>(points_.size());
        mean.queueMs += point.queueMs / static_cast<double>(points_.size());
    }
    double covariance = 0;
    double variance = 0;
    for (const Point& point : points_) {
        covariance += (point.timeMs - mean.timeMs) * (point.queueMs - mean.queueMs);
        variance += (point.timeMs - mean.timeMs) * (point.timeMs - mean.timeMs);
    }
    return variance > 0 ? covariance / variance : slope_;
}

void DelayTrend::judge(double trend, double elapsedMs) {
    if (trend <= threshold_) {
        timeOverMs_ = -1;
        samplesOver_ = 0;
        hypothesis_ = trend < -threshold_ ? Hypothesis::under : Hypothesis::normal;
        return;
    }
    timeOverMs_ = timeOverMs_ < 0 ? elapsedMs / 2 : timeOverMs_ + elapsedMs;
    ++samplesOver_;
    if (timeOverMs_ > kOveruseMs && samplesOver_ > 1 && slope_ >= previousSlope_) {
        timeOverMs_ = 0;
        samplesOver_ = 0;
        hypothesis_ = Hypothesis::over;
    }
}

void DelayTrend::adaptThreshold(double trend, double elapsedMs) {
    const double size = std::abs(trend);
    if (size > threshold_ + kOutlierMargin) return;
    const double gain = size < threshold_ ? kThresholdFall : kThresholdRise;
    threshold_ += (size - threshold_) * gain * std::min(elapsedMs, kMaxThresholdStepMs);
    threshold_ = std::clamp(threshold_, kMinThreshold, kMaxThreshold);
}

} // namespace zv
