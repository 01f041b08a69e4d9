#include "base/status/session_clock.h"

#include "runtime/numbers.h"

#include <algorithm>
#include <cmath>

namespace zv {

std::optional<int> ZVSessionClock::feed(bool bothOnline, double now) {
    if (bothOnline && !since) since = now;
    return seconds(now);
}

std::optional<int> ZVSessionClock::seconds(double now) const {
    if (!since) return std::nullopt;
    const double elapsed = now - *since;
    return std::isfinite(elapsed) ? std::max(0, saturate<int>(elapsed)) : 0;
}

QString ZVSessionClock::text(int seconds) {
    const int total = std::max(0, seconds);
    return QString::asprintf("%d:%02d:%02d", total / 3600, total / 60 % 60, total % 60);
}

std::optional<QString> ZVSessionClock::display(std::optional<int> shown) {
    return shown ? std::optional(text(*shown)) : std::nullopt;
}

} // namespace zv
