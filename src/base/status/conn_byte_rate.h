#pragma once

#include <cstdint>
#include <deque>
#include <optional>

namespace zv {

/// Turns the engine's cumulative byte counters into rates over the last `window` seconds.
class ZVConnByteRate {
public:
    /// In kbit/s.
    struct Rates {
        double down = 0;
        double up = 0;
    };

    double window;

    explicit ZVConnByteRate(double windowSeconds) : window(windowSeconds) {}

    /// None until there are two samples. A counter or clock that goes back starts the meter afresh.
    std::optional<Rates> feed(std::uint64_t rx, std::uint64_t tx, double now);
    void reset() { samples_.clear(); }

    bool operator==(const ZVConnByteRate& other) const {
        return window == other.window && samples_.size() == other.samples_.size();
    }

private:
    struct Sample {
        double time;
        std::uint64_t rx;
        std::uint64_t tx;
    };

    std::deque<Sample> samples_;
};

} // namespace zv
