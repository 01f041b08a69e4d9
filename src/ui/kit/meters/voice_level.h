#pragma once

#include "ui/kit/meters/live_value.h"

#include <optional>

namespace zv {

/// A one-pole filter over a level between 0 and 1.
struct ZVLevelSmoother {
    explicit ZVLevelSmoother(double tauSeconds, double start = 0);

    /// Moves towards `input` for `dt` seconds and returns the new value.
    double step(double input, double dt);

    double tau;
    double value;
};

/// How loudly someone speaks, smoothed for the ring around their avatar.
class ZVVoiceLevel : public LiveValue {
public:
    explicit ZVVoiceLevel(double tauSeconds = 0.1, double level = 0) : smoother_(tauSeconds, level) {}

    /// Places an average level between `floorDB` (0) and `topDB` (1), as `push` takes it.
    static double normalized(double rmsDB, double floorDB, double topDB);

    /// Always tells the listeners, even when the level stays.
    void push(double level, double at);

    [[nodiscard]] double level() const { return smoother_.value; }

private:
    ZVLevelSmoother smoother_;
    std::optional<double> last_;
};

} // namespace zv
