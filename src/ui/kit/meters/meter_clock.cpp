#include "ui/kit/meters/meter_clock.h"

#include "ui/kit/meters/layer_batch.h"

#include <algorithm>

namespace zv {

ZVMeterClock& ZVMeterClock::shared() {
    // Never destroyed: its timer must not outlive the event loop in a static destructor.
    static auto* const instance = new ZVMeterClock(systemClock());
    return *instance;
}

void ZVMeterClock::add(ZVBallisticSource& source) {
    if (std::ranges::none_of(items_, [&](const auto& item) { return item == &source; })) items_.emplace_back(&source);
    if (!isRunning()) timer_ = clock_.every(interval, [this] { fire(uptime()); });
}

void ZVMeterClock::fire(double now) {
    ZVLayerBatch::run([round = items_, now] {
        for (const auto& source : round) {
            if (source) source->settle(now);
        }
    });
    std::erase_if(items_, [](const auto& source) { return !source || !source->isSettling(); });
    if (items_.empty()) timer_.cancel();
}

} // namespace zv
