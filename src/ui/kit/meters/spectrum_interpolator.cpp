#include "ui/kit/meters/spectrum_interpolator.h"

#include "ui/kit/meters/meter_math.h"

#include <algorithm>
#include <cmath>

namespace zv {

void ZVSpectrumInterpolator::feed(std::span<const std::uint8_t> codes, double at) {
    if (codes.empty()) return;
    Levels fresh{};
    std::ranges::transform(codes.first(std::min(codes.size(), fresh.size())), fresh.begin(), ZVSpectrum::levelOfCode);

    const bool hadData = hasData();
    lastData_ = at;
    if (fresh == to_) return;

    from_ = hadData ? levels(at) : fresh;
    to_ = fresh;
    crossfadeStart_ = at;
}

ZVSpectrumInterpolator::Levels ZVSpectrumInterpolator::levels(double at) const {
    const double progress = meter_math::unit((at - crossfadeStart_) / ZVSpectrum::frameInterval);
    Levels blended{};
    std::ranges::transform(from_, to_, blended.begin(),
                           [progress](double from, double to) { return std::lerp(from, to, progress); });
    return blended;
}

double ZVSpectrumInterpolator::alpha(double at) const {
    if (!lastData_) return 0;
    return meter_math::unit(1 - (at - *lastData_ - ZVSpectrum::staleAfter) / ZVSpectrum::fadeTime);
}

} // namespace zv
