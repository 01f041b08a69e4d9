#pragma once

/// The figures of a benchmark that measures each of its rows once a round, in several rounds within the same few
/// minutes, put together for its table: each figure as the median of its rounds, so that a round that met the machine
/// in another state does not move it, and the figures that are judged with the least and the most of the rounds
/// beside them. Pure; a benchmark's main thread calls it once its rounds are over.

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zv::test {

/// A row's counters from one round, by name.
using Figures = std::map<std::string, double>;

/// The middle one of `values`, or the mean of the two in the middle; NaN when there are none.
[[nodiscard]] inline double medianOf(std::vector<double> values) {
    if (values.empty()) return std::numeric_limits<double>::quiet_NaN();
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    if (values.size() % 2 == 1) return *middle;
    return (*middle + *std::max_element(values.begin(), middle)) / 2;
}

/// What the rounds say together, in the names of the rounds' figures: each figure that a round gave, as the median
/// of the rounds that gave it; a figure named in `checks`, which every round must pass, as the least of them instead;
/// a figure named in `spread` also as "<figure>, least of the rounds" and "<figure>, most of the rounds"; and
/// "rounds", how many rounds there were.
[[nodiscard]] inline Figures figuresOfRounds(const std::vector<Figures>& rounds, const std::set<std::string>& spread,
                                             const std::set<std::string>& checks) {
    std::map<std::string, std::vector<double>> byName;
    for (const Figures& round : rounds) {
        for (const auto& [name, value] : round) byName[name].push_back(value);
    }
    Figures together;
    for (const auto& [name, values] : byName) {
        const auto [least, most] = std::minmax_element(values.begin(), values.end());
        together[name] = checks.contains(name) ? *least : medianOf(values);
        if (spread.contains(name)) {
            together[name + ", least of the rounds"] = *least;
            together[name + ", most of the rounds"] = *most;
        }
    }
    together["rounds"] = static_cast<double>(rounds.size());
    return together;
}

} // namespace zv::test
