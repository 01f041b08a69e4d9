#pragma once

#include "engine/params/param_table.h"
#include "engine/params/param_value.h"

#include <array>
#include <atomic>

namespace zv {

/// The law of every mix level: a cubic curve with unity gain at 0.8 and about +5.8 dB at 1.
constexpr double zv_music_gain(double level) noexcept {
    constexpr double kUnityLevel = 0.8;
    if (!(level > 0)) return 0;
    const double relative = (level < 1 ? level : 1) / kUnityLevel;
    return relative * relative * relative;
}

/// The parameters as the audio callback reads them, without a lock: a level as it is, a flag as 1 or 0,
/// a choice as its position, an integer as a real. Starts with the table's initial values.
class RealtimeParams {
public:
    RealtimeParams();

    /// Any one thread at a time.
    void publish(Param param, const zv_pval& value) noexcept;

    [[nodiscard]] float operator[](Param param) const noexcept {
        return values_[indexOf(param)].load(std::memory_order_acquire);
    }
    [[nodiscard]] bool isOn(Param param) const noexcept { return (*this)[param] > 0.5F; }
    [[nodiscard]] float musicGain() const noexcept { return musicGain_.load(std::memory_order_acquire); }

private:
    std::array<std::atomic<float>, kParamCount> values_{};
    /// From the exact level: 0.8 as a float would miss unity gain.
    std::atomic<float> musicGain_{1};
};

} // namespace zv
