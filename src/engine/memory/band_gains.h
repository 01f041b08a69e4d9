#pragma once

#include "engine/memory/units.h"

#include <array>
#include <optional>

namespace zv::memory {

/// How much louder the live track is than memory: below 250 Hz, up to 1 kHz, up to 4 kHz and above.
using BandGains = std::array<float, 4>;

inline constexpr BandGains kUnityGains = {1, 1, 1, 1};

/// Makes memory sound like the live track when the producer has changed the mix since it was heard. Audio thread.
class GainMatcher {
public:
    enum class Kind { none, oneGain, fourBands };

    explicit GainMatcher(double rate);

    /// Chooses the least processing that does the job.
    void set(const std::optional<BandGains>& gains) noexcept;

    [[nodiscard]] Frame apply(Frame frame) noexcept;

    [[nodiscard]] Kind kind() const noexcept { return kind_; }
    [[nodiscard]] BandGains appliedDb() const noexcept;

private:
    /// A Butterworth low-pass in transposed direct form II.
    struct LowPass {
        LowPass(double rate, double cutoffHz);
        Frame process(Frame input) noexcept;

        float b0, b1, a1, a2;
        Frame first, second;
    };

    Kind kind_ = Kind::none;
    BandGains gains_ = kUnityGains;
    std::array<LowPass, 3> splits_;
};

} // namespace zv::memory
