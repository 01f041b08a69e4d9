#pragma once

#include "base/status/conn_stats.h"
#include "base/status/conn_stats_log.h"

#include <QString>

#include <map>

/// The statistics as plain text that a user can paste into a message to support.
namespace zv::ZVConnStatsCopy {

/// The report's label for each row key.
[[nodiscard]] const std::map<QString, QString>& labels();

/// The scrubbed report; `at` is in seconds since 1970.
[[nodiscard]] QString text(const ZVConnStats& stats, const ZVConnStatsLog& log, const QString& title, double at);

/// Replaces links, secrets, e-mail addresses, file paths and network addresses by placeholders.
[[nodiscard]] QString scrub(QString text);

} // namespace zv::ZVConnStatsCopy
