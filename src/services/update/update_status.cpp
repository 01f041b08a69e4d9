#include "services/update/update_status.h"

#include "runtime/numbers.h"

#include <algorithm>
#include <utility>

namespace zv {

QString UpdateNowState::description() const {
    switch (kind) {
    case Kind::checking: return "проверка";
    case Kind::downloading:
        return fraction ? "скачивание " + QString::number(saturate<int>(*fraction * 100)) + " %" : "скачивание";
    case Kind::installing: return "установка";
    case Kind::failed: return "не вышло";
    }
    return {};
}

std::optional<double> DownloadProgress::fraction() const {
    if (expected_ == 0) return std::nullopt;
    return std::min(1.0, static_cast<double>(received_) / static_cast<double>(expected_));
}

bool DownloadProgress::add(std::uint64_t bytes) {
    received_ += bytes;
    const double exactPercent =
        expected_ > 0 ? 100 * static_cast<double>(received_) / static_cast<double>(expected_) : 0;
    const int percent = std::min(100, saturate<int>(exactPercent));
    return std::exchange(lastPercent_, percent) != percent;
}

} // namespace zv
