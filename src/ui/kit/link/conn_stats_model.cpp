#include "ui/kit/link/conn_stats_model.h"

#include "base/status/conn_stats_report.h"

namespace zv {
namespace {

constexpr int kJitterWindow = 20; ///< Round trips whose spread stands in for the jitter.

} // namespace

ZVConnStatsModel::ZVConnStatsModel(QString reportTitle, Provider snapshots, Clock& time)
    : title(std::move(reportTitle)), provider(std::move(snapshots)), clock(time) {}

void ZVConnStatsModel::tick() {
    ZVConnStats snapshot = provider();
    if (!snapshot.jitterMs) snapshot.jitterMs = history.peek().rttSpread(snapshot.rttMs, kJitterWindow);
    log.edit().feed(snapshot, clock.now());
    history.edit().add(snapshot);
    stats = std::move(snapshot);
    ++ticks.edit();
}

void ZVConnStatsModel::note(const QString& text, ZVConnStatsLog::Kind kind) {
    log.edit().add(text, kind, clock.now());
}

QString ZVConnStatsModel::copyText() const {
    return ZVConnStatsCopy::text(stats(), log(), title, clock.now());
}

} // namespace zv
