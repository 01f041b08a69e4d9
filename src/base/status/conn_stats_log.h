#pragma once

#include "base/status/conn_stats.h"

#include <QString>

#include <optional>
#include <vector>

namespace zv {

/// The statistics panel's list of events, derived from what changes between snapshots.
/// Times are seconds since 1970.
class ZVConnStatsLog {
public:
    enum class Kind { info, warn, good };

    struct Event {
        double at = 0;
        QString text;
        Kind kind = Kind::info;

        bool operator==(const Event&) const = default;
    };

    static constexpr std::size_t capacity = 50;

    /// Oldest first.
    [[nodiscard]] const std::vector<Event>& events() const { return events_; }

    void add(const QString& text, Kind kind, double at);

    /// Adds an event for each notable change since the previous snapshot.
    void feed(const ZVConnStats& stats, double at);

    /// "HH:mm:ss" in local time.
    [[nodiscard]] static QString clock(double time);

    bool operator==(const ZVConnStatsLog&) const = default;

private:
    void addRouteEvents(const ZVConnStats& stats, double at);
    void addPlaybackEvent(const ZVConnStats& stats, double at);
    void addGrowthEvent(const QString& counter, std::optional<std::int64_t> before, std::optional<std::int64_t> now,
                        double at);
    void addTakeEvent(const ZVConnStats& stats, double at);

    std::vector<Event> events_;
    std::optional<ZVConnStats> last_;
};

} // namespace zv
