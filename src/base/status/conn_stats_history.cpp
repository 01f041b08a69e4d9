#include "base/status/conn_stats_history.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace zv {
namespace {

constexpr double kChartHeadroom = 1.25;
constexpr std::size_t kFewestForSpread = 6;

double standardDeviation(const std::vector<double>& values) {
    const auto count = double(values.size());
    const double mean = std::reduce(values.begin(), values.end()) / count;
    double squares = 0;
    for (const double value : values) squares += (value - mean) * (value - mean);
    return std::sqrt(squares / count);
}

double autoScale(const ZVConnStatsHistory::Values& points, double floor) {
    double scale = floor;
    for (const auto& value : points) {
        if (value) scale = std::max(scale, kChartHeadroom * *value);
    }
    return scale;
}

} // namespace

void ZVConnStatsHistory::add(const ZVConnStats& stats) {
    const bool hasRate = stats.downKbps || stats.upKbps;
    push(Series::rtt, stats.rttMs);
    push(Series::jitter, stats.jitterMs);
    push(Series::loss, stats.lossPct);
    push(Series::rate, hasRate ? std::optional(stats.downKbps.value_or(0) + stats.upKbps.value_or(0)) : std::nullopt);
    push(Series::buffer, stats.bufferMs);
}

void ZVConnStatsHistory::push(Series which, std::optional<double> value) {
    Values& values = points_[static_cast<std::size_t>(which)];
    if (values.size() == capacity) values.erase(values.begin());
    values.push_back(value && std::isfinite(*value) ? value : std::nullopt);
}

std::optional<double> ZVConnStatsHistory::rttSpread(std::optional<double> value, int last) const {
    if (!value) return std::nullopt;
    const Values& stored = series(Series::rtt);
    const auto earlier = std::clamp<std::ptrdiff_t>(last - 1, 0, std::ssize(stored));

    std::vector<double> recent{*value};
    for (auto each = stored.end() - earlier; each != stored.end(); ++each) {
        if (*each) recent.push_back(**each);
    }
    if (recent.size() < kFewestForSpread) return std::nullopt;
    return std::round(standardDeviation(recent) * 10) / 10;
}

std::vector<ZVConnStatsHistory::Segment> ZVConnStatsHistory::path(const Values& points, double width, double height,
                                                                  double floor, std::optional<double> top) {
    const double scale = top.value_or(autoScale(points, floor));
    const double firstSlot = double(capacity) - double(points.size());
    std::vector<Segment> segments;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!points[i]) continue;
        if (i == 0 || !points[i - 1]) segments.emplace_back();
        const double quotient = *points[i] / scale;
        const double fraction = quotient > 0 ? std::min(quotient, 1.0) : 0;
        segments.back().emplace_back(width * (firstSlot + double(i)) / (capacity - 1), height - height * fraction);
    }
    return segments;
}

} // namespace zv
