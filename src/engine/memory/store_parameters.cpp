#include "engine/memory/store_parameters.h"

#include "engine/memory/minus_memory.h"

#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

namespace zv {

using namespace memory;

zv_mem_par zv_mem_par_default(double rate) {
    return {.rate = rate};
}

std::uint64_t zv_mem_need_bytes(const zv_mem_par& parameters) {
    constexpr std::uint64_t kBytesPerPage = 75'808;
    constexpr std::uint64_t kBytesPerLiveFrame = 9;
    constexpr std::uint64_t kBytesPerSlot = 16;
    constexpr std::uint64_t kFixedBytes = 2'774'512;

    const double rate = parameters.rate;
    if (!(rate > 0)) return 0;
    const std::size_t ringFrames = liveRingFrames(parameters);
    if (ringFrames == 0) return std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t pages =
        pagesFor(rate, 60 * parameters.tapeMinutes) + pagesFor(rate, 60 * parameters.bufferMinutes);
    return pages * kBytesPerPage + ringFrames * kBytesPerLiveFrame +
           pagesFor(rate, parameters.spanSeconds) * kBytesPerSlot + kFixedBytes;
}

int zv_pmem_fit(zv_mem_par& parameters, std::uint64_t availableBytes) {
    const double budget = static_cast<double>(availableBytes) / 2;
    const auto need = static_cast<double>(zv_mem_need_bytes(parameters));
    if (availableBytes == 0 || budget >= need) return 0;

    const auto shortened = [&](double minutes) { return std::floor(budget / need * minutes * 0.95 * 10) / 10; };
    if (shortened(parameters.tapeMinutes) < kShortestTapeMinutes) return -1;
    parameters.tapeMinutes = shortened(parameters.tapeMinutes);
    parameters.bufferMinutes = shortened(parameters.bufferMinutes);
    return static_cast<double>(zv_mem_need_bytes(parameters)) <= budget ? 1 : -1;
}

std::size_t memory::pagesFor(double rate, double seconds) {
    return saturatingCast<std::size_t>(std::ceil(rate * seconds / kPageFrames));
}

std::size_t memory::liveRingFrames(const zv_mem_par& parameters) {
    // Far beyond any machine's RAM, and small enough that the need in bytes stays countable.
    constexpr std::int64_t kLargestRing = std::int64_t{1} << 56;
    const std::int64_t hold = parameters.holdFrames;
    const auto settling = static_cast<std::int64_t>(saturatingCast<std::uint32_t>(4 * parameters.rate));
    if (hold < 0 || hold > kLargestRing - settling) return 0;
    return std::bit_ceil(asSize(hold + settling));
}

StoreSettings::StoreSettings(const zv_mem_par& parameters)
    : rate(parameters.rate),
      hold(parameters.holdFrames),
      xf(std::clamp<std::int64_t>(framesFromMs(rate, parameters.crossfadeMs), 1, 2048)),
      seamTolerance(framesFromMs(rate, parameters.seamToleranceMs)),
      freshness(framesFromMs(rate, parameters.freshnessMs)),
      returnTime(framesFromMs(rate, parameters.returnMs)),
      passTolerance(framesFromMs(rate, parameters.passToleranceMs)),
      gridTolerance(framesFromMs(rate, parameters.gridToleranceMs)),
      lineageWindow(framesFromMs(rate, parameters.lineageWindowMs)),
      lookBack(framesFromMs(rate, parameters.lookBackMs)),
      fadeIn(parameters.fadeResetMs >= 1 ? framesFromMs(rate, parameters.fadeInMs) : 0),
      fadeReset(framesFromMs(rate, parameters.fadeResetMs)),
      peakWindow(std::max<std::int64_t>(framesFromMs(rate, 5), 1)) {
    for (std::int64_t step = 0; step <= xf; ++step) {
        const double sine = std::sin(std::numbers::pi / 2 * static_cast<double>(step) / static_cast<double>(xf));
        equalPower.push_back(static_cast<float>(sine));
        equalGain.push_back(static_cast<float>(sine * sine));
    }
}

} // namespace zv
