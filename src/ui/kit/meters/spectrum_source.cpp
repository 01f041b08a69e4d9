#include "ui/kit/meters/spectrum_source.h"

namespace zv {

void ZVSpectrumSource::setSupported(bool supported) {
    supported_ = supported;
    notifyListeners();
}

void ZVSpectrumSource::want(bool wanted) {
    const bool on = wanted && supported_;
    if (std::exchange(subscribed_, on) == on) return;
    if (!on) frames_ = {};
    if (switchFeed_) switchFeed_(on);
}

void ZVSpectrumSource::feed(std::span<const std::uint8_t> codes, std::optional<double> at) {
    if (!subscribed_) return;
    frames_.feed(codes, at.value_or(now()));
    notifyListeners();
}

} // namespace zv
