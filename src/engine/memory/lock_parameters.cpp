#include "engine/memory/lock_parameters.h"

namespace zv {

zv_ml_par zv_ml_par_default(double rate) {
    return {.rate = rate};
}

memory::LockSettings::LockSettings(const zv_ml_par& parameters) : zv_ml_par(parameters) {
    rate = std::max(rate, 8000.0);
    const auto frames = [&](double milliseconds) { return framesFromMs(rate, milliseconds); };
    constexpr std::int64_t kSearchSlack = 32;

    // At most this, for the uncertainty cap below is what the window leaves of the longest one.
    window = std::clamp(frames(windowMs), kHop, kLongestWindow - kSearchSlack);
    shortWindow = std::clamp<std::int64_t>(frames(shortWindowMs), 64, window);
    featureMax = std::min(frames(featureMaxMs), kLongestWindow - 2 * kHop);
    featureMin = std::min(frames(featureMinMs), featureMax);
    uncertaintyCap = std::min({frames(uncertaintyCapMs), 8 * kHop, kLongestWindow - kSearchSlack - window});
    baseUncertainty = std::min(frames(baseUncertaintyMs), uncertaintyCap);
    searchPeriod = frames(searchPeriodMs);
    settle = frames(settleMs);
    loss = frames(lossMs);
    gridTolerance = frames(gridToleranceMs);
    passMargin = frames(passMarginMs);
    shiftRange = std::clamp(shiftRangeFrames, 8, 256);
    shiftHops = std::clamp<std::int64_t>(hopsToCover(settle), 4, 128);
    lagTolerance = frames(lagToleranceMs);
    recheckWindow = std::min(frames(recheckWindowMs), kLongestWindow);
    bridgeGap = frames(bridgeGapMs);
    bridgeMin = frames(bridgeMinMs);
}

} // namespace zv
