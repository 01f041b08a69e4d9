#pragma once

#include "base/status/conn_stats.h"

#include <QString>

#include <array>
#include <map>
#include <optional>

/// The rows of the statistics panel and the text of each. English, with "." for decimals, in every language.
namespace zv::ZVConnStatsRows {

/// Stands wherever a value is absent.
inline constexpr const char* dash = "—";

/// In display order.
inline constexpr std::array keys{"status", "node",     "protocol",   "path",       "encryption", "rtt",    "jitter",
                                 "loss",   "rate",     "buffer",     "target",     "format",     "layout", "playback",
                                 "voice",  "recovery", "video.send", "video.recv", "versions"};

/// A text for each of `keys`.
[[nodiscard]] std::map<QString, QString> values(const ZVConnStats& stats);

/// Fractions of the playback-buffer bar's length.
struct BufferBar {
    double fill = 0;
    std::optional<double> target;
};

[[nodiscard]] std::optional<BufferBar> bufferBar(const ZVConnStats& stats);

/// With `digits` decimals, except that a single ".0" is dropped.
[[nodiscard]] QString num(double value, int digits);
[[nodiscard]] QString ms(std::optional<double> value);
[[nodiscard]] QString rate(std::optional<double> downKbps, std::optional<double> upKbps);
[[nodiscard]] QString format(const ZVConnStats& stats);
[[nodiscard]] QString layout(const ZVConnStats& stats);
[[nodiscard]] QString playback(const ZVConnStats& stats);
[[nodiscard]] QString recovery(const ZVConnStats& stats);
[[nodiscard]] QString video(const std::optional<ZVConnStats::Video>& direction, bool drop);
[[nodiscard]] QString versions(const ZVConnStats& stats);

} // namespace zv::ZVConnStatsRows
