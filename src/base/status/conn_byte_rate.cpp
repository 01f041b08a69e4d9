#include "base/status/conn_byte_rate.h"

namespace zv {

std::optional<ZVConnByteRate::Rates> ZVConnByteRate::feed(std::uint64_t rx, std::uint64_t tx, double now) {
    if (!samples_.empty()) {
        const Sample& newest = samples_.back();
        if (rx < newest.rx || tx < newest.tx || now < newest.time) reset();
    }
    samples_.push_back({now, rx, tx});
    while (samples_.size() > 2 && now - samples_[1].time >= window) samples_.pop_front();

    const Sample& oldest = samples_.front();
    const double seconds = now - oldest.time;
    if (!(seconds > 0)) return std::nullopt;
    const auto kbps = [seconds](std::uint64_t bytes) { return double(bytes) * 8 / seconds / 1000; };
    return Rates{kbps(rx - oldest.rx), kbps(tx - oldest.tx)};
}

} // namespace zv
