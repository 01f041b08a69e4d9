#include "ui/screens/shots/shot_clock.h"

namespace zv {

ShotClock::ShotClock() : now_(systemClock().now()), uptime_(systemClock().uptime()) {}

std::shared_ptr<void> ShotClock::setAlarm(double, std::function<void()>) {
    return std::make_shared<int>(0);
}

} // namespace zv
