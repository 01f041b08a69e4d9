#include "engine/memory/passes.h"

#include "engine/memory/store_parameters.h"

#include <array>
#include <cmath>

namespace zv::memory {
namespace {

/// How many times larger than measured a variance may really be, at 99 % confidence.
double varianceAllowance(std::int64_t degreesOfFreedom) {
    constexpr std::array kLowerChiSquare = {0.000157, 0.0201, 0.115, 0.297, 0.554, 0.872, 1.239, 1.646, 2.088, 2.558};
    const auto degrees = static_cast<double>(degreesOfFreedom);
    if (degreesOfFreedom <= std::ssize(kLowerChiSquare)) return degrees / kLowerChiSquare[asSize(degreesOfFreedom - 1)];
    const double spread = 2 / (9 * degrees); // Wilson and Hilferty's approximation
    return 1 / std::pow(1 - spread - 2.326 * std::sqrt(spread), 3);
}

bool isSameTempo(double tempo, double reference, const LockSettings& settings) {
    return std::abs(tempo / reference - 1) <= settings.tempoTolerance;
}

} // namespace

void TickLine::add(const GridTick& tick) {
    const double tickOffset = static_cast<double>(tick.tick) - meanTick;
    const double indexOffset = static_cast<double>(tick.index) - meanIndex;
    const double share = 1 / static_cast<double>(++count);
    meanTick += tickOffset * share;
    meanIndex += indexOffset * share;
    tickSpread += tickOffset * tickOffset * (1 - share);
    jointSpread += tickOffset * indexOffset * (1 - share);
    indexSpread += indexOffset * indexOffset * (1 - share);
}

double Pass::tempo() const {
    return line.count >= 3 && line.tickSpread >= 16 ? line.slope() : lastTick.framesPerTick();
}

bool Pass::isContinuedBy(const GridTick& tick, const LockSettings& settings) const {
    return tick.follows(lastTick, tempo(), settings.gridTolerance) &&
           isSameTempo(tick.framesPerTick(), tempo(), settings);
}

void TempoMemory::learn(const Pass& pass) {
    const TickLine& line = pass.line;
    variance_ = kUnknown;
    if (!(line.tickSpread > 0)) {
        tempo_ = pass.lastTick.framesPerTick();
        return;
    }
    tempo_ = line.slope();
    if (line.count > 2) {
        residual_ += std::max(line.indexSpread - line.jointSpread * line.slope(), 0.0);
        degreesOfFreedom_ += line.count - 2;
    }
    if (degreesOfFreedom_ >= 5 && residual_ > 0)
        variance_ =
            residual_ / static_cast<double>(degreesOfFreedom_) * varianceAllowance(degreesOfFreedom_) / line.tickSpread;
}

double TempoMemory::refine(double statedTempo, const LockSettings& settings) const {
    const double statedVariance = std::pow(settings.tempoPriorPpm * 1e-6 * settings.rate, 2);
    const bool comparable = tempo_ > 0 && variance_ > 0 && variance_ != kUnknown && statedVariance > 0;
    if (!comparable || !isSameTempo(statedTempo, tempo_, settings)) return statedTempo;
    return (tempo_ / variance_ + statedTempo / statedVariance) / (1 / variance_ + 1 / statedVariance);
}

void WhereTable::open(Index start, std::int64_t lag) {
    entries_.add({start, kOpen, lag, ++lastId_});
}

void WhereTable::close(Index end) {
    if (const Entry* entry = openEntry()) entries_.newest()->end = std::max(entry->start, end);
}

void WhereTable::wt_retarget(Index from, std::int64_t lag, Index liveEnd) {
    const Entry* entry = openEntry();
    if (entry == nullptr || entry->lag == lag) return;
    if (liveEnd - entry->start <= zv_mem_par().holdFrames) {
        entries_.newest()->lag = lag;
        return;
    }
    close(from);
    open(entry->end, lag);
}

std::optional<Location> WhereTable::locate(Index index) const {
    std::optional<Location> location;
    for (const Entry& entry : entries_) {
        if (entry.start <= index && index < entry.end) location = Location{index + entry.lag, entry.id};
    }
    return location;
}

const WhereTable::Entry* WhereTable::openEntry() const {
    const Entry* newest = entries_.newest();
    return newest != nullptr && newest->end == kOpen ? newest : nullptr;
}

} // namespace zv::memory
