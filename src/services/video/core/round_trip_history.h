#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace zv {

/// What the yield controller remembers of the take link's round trips, in fixed space.
class RoundTripHistory {
public:
    void add(double time, double roundTripMs);
    /// The lowest of the newest samples, and of whole seconds; -1 when the window holds none.
    [[nodiscard]] double recentMinimum(double time, double windowSeconds) const;
    [[nodiscard]] double base(double time, double windowSeconds) const;

    void notePressure(double time, bool bad);
    /// There are samples, and fewer than half of them are bad.
    [[nodiscard]] bool mostlyClean(double time, double windowSeconds) const;

private:
    static constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::min();

    struct Sample {
        double time = -std::numeric_limits<double>::infinity();
        double ms = 0;
    };
    struct Second {
        std::int64_t index = kNever;
        double lowestMs = 0;
    };
    struct Quarter {
        std::int64_t index = kNever;
        std::int64_t samples = 0;
        std::int64_t bad = 0;
    };

    std::array<Sample, 64> samples_{};
    std::size_t nextSample_ = 0;
    std::array<Second, 64> seconds_{};
    std::array<Quarter, 96> quarters_{};
};

} // namespace zv
