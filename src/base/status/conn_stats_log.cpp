#include "base/status/conn_stats_log.h"

#include "base/status/conn_stats_rows.h"
#include "runtime/numbers.h"

#include <QDateTime>

#include <limits>

namespace zv {
namespace {

template <class T>
bool isNew(const std::optional<T>& before, const std::optional<T>& now) {
    return now && now != before;
}

QString change(const std::optional<QString>& before, const QString& now) {
    return before.value_or(ZVConnStatsRows::dash) + " → " + now;
}

bool playbackGotWorse(const ZVConnStats& before, const ZVConnStats& now) {
    constexpr int kUnlimited = std::numeric_limits<int>::max();
    if (now.playbackKbps.value_or(kUnlimited) < before.playbackKbps.value_or(kUnlimited)) return true;
    return before.playbackCodec == ZVConnStats::kUncompressed && now.playbackCodec != ZVConnStats::kUncompressed;
}

} // namespace

void ZVConnStatsLog::add(const QString& text, Kind kind, double at) {
    if (events_.size() == capacity) events_.erase(events_.begin());
    events_.push_back({at, text, kind});
}

void ZVConnStatsLog::feed(const ZVConnStats& stats, double at) {
    if (last_) {
        addRouteEvents(stats, at);
        addPlaybackEvent(stats, at);
        addGrowthEvent("substituted", last_->substituted, stats.substituted, at);
        addGrowthEvent("gaps", last_->gaps, stats.gaps, at);
        addTakeEvent(stats, at);
        if (last_->encrypted == true && stats.encrypted == false) add("encryption off", Kind::warn, at);
    }
    last_ = stats;
}

QString ZVConnStatsLog::clock(double time) {
    return QDateTime::fromMSecsSinceEpoch(saturate<qint64>(time * 1000)).toString("HH:mm:ss");
}

void ZVConnStatsLog::addRouteEvents(const ZVConnStats& stats, double at) {
    if (isNew(last_->proto, stats.proto)) add(change(last_->proto, *stats.proto), Kind::info, at);
    if (isNew(last_->node, stats.node)) add("node: " + change(last_->node, *stats.node), Kind::info, at);
    if (isNew(last_->path, stats.path))
        add("path: " + *stats.path + (stats.node ? ' ' + *stats.node : QString()), Kind::info, at);
}

void ZVConnStatsLog::addPlaybackEvent(const ZVConnStats& stats, double at) {
    if (!last_->playbackCodec || !stats.playbackCodec) return;
    if (last_->playbackCodec == stats.playbackCodec && last_->playbackKbps == stats.playbackKbps) return;
    add("playback " + change(ZVConnStatsRows::playback(*last_), ZVConnStatsRows::playback(stats)),
        playbackGotWorse(*last_, stats) ? Kind::warn : Kind::info, at);
}

void ZVConnStatsLog::addGrowthEvent(const QString& counter, std::optional<std::int64_t> before,
                                    std::optional<std::int64_t> now, double at) {
    if (before && now > before) add(QString("%1 +%2 (%3)").arg(counter).arg(*now - *before).arg(*now), Kind::warn, at);
}

void ZVConnStatsLog::addTakeEvent(const ZVConnStats& stats, double at) {
    if (!isNew(last_->savedTake, stats.savedTake)) return;
    const QString saved = QString("take %1 saved").arg(*stats.savedTake);
    if (!stats.savedTakeGapMs) {
        add(saved, Kind::good, at);
    } else if (*stats.savedTakeGapMs == 0) {
        add(saved + " · 0 gaps", Kind::good, at);
    } else {
        add(saved + QString(" · gaps %1 ms").arg(*stats.savedTakeGapMs), Kind::warn, at);
    }
}

} // namespace zv
