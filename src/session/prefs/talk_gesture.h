#pragma once

#include <optional>
#include <utility>

namespace zv {

/// Tells what a press of the talk key means: a double tap latches talk on, and the next press lets it go.
class ArtistTalkGesture {
public:
    enum class Action { begin, latch, unlatch };

    static constexpr double doubleTapWindow = 0.3; ///< seconds

    Action press(double time, bool latched) {
        const auto earlier = std::exchange(firstTap_, std::nullopt);
        if (latched) return Action::unlatch;
        if (earlier && time - *earlier <= doubleTapWindow) return Action::latch;
        firstTap_ = time;
        return Action::begin;
    }

    void reset() { firstTap_.reset(); }

private:
    std::optional<double> firstTap_;
};

} // namespace zv
