#include "engine/util/clock.h"

#include "engine/util/cycle_code.h"
#include "os/clock.h"

#include <ctime>

namespace zv {
namespace {

constexpr Ticks kTicksPerSecond = static_cast<Ticks>(zv_ticks_per_sec());

} // namespace

ZV_ROUND_CODE Ticks zv_now() noexcept {
    return os::monotonicNanoseconds();
}

ZV_ROUND_CODE int zv_sleep_ms(double milliseconds) noexcept {
    const Ticks span = ticksFromMs(milliseconds);
    const timespec request{static_cast<time_t>(span / kTicksPerSecond), static_cast<long>(span % kTicksPerSecond)};
    return nanosleep(&request, nullptr);
}

} // namespace zv
