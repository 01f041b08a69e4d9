#pragma once

#include "base/status/conn_stats.h"
#include "base/status/conn_stats_history.h"
#include "base/status/conn_stats_log.h"
#include "runtime/clock.h"
#include "runtime/properties.h"

#include <functional>

namespace zv {

/// What the statistics panel shows. It has no timer: each `tick` pulls one snapshot. Main thread.
class ZVConnStatsModel {
public:
    using Provider = std::function<ZVConnStats()>;

    static constexpr double interval = 0.5; ///< Seconds between two ticks of a shown panel.

    ZVConnStatsModel(QString reportTitle, Provider snapshots, Clock& time = systemClock());

    void tick();
    /// Adds an event of the host's own to the log.
    void note(const QString& text, ZVConnStatsLog::Kind kind);
    /// The scrubbed report for the clipboard.
    [[nodiscard]] QString copyText() const;

    Published<ZVConnStats, ZVConnStatsModel> stats;
    Published<ZVConnStatsHistory, ZVConnStatsModel> history;
    Published<ZVConnStatsLog, ZVConnStatsModel> log;
    Published<std::int64_t, ZVConnStatsModel> ticks;
    Observable<bool> compact;
    const QString title;
    Provider provider;
    Clock& clock; ///< Dates the events, and paces the panel.
};

} // namespace zv
