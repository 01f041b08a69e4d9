#pragma once

// The contents of the statistics view's sections. Each follows a model that has to outlive it.

#include "ui/kit/design/layout.h"
#include "ui/kit/link/conn_stats_model.h"

namespace zv::stats_sections {

/// The display text of one of `ZVConnStatsRows::keys`.
[[nodiscard]] LiveText value(const ZVConnStatsModel& model, const char* key);

[[nodiscard]] QLayout* network(const ZVConnStatsModel& model, bool compact);
[[nodiscard]] QLayout* buffer(const ZVConnStatsModel& model);
[[nodiscard]] QLayout* audio(const ZVConnStatsModel& model);
[[nodiscard]] QLayout* video(const ZVConnStatsModel& model);
[[nodiscard]] QLayout* events(const ZVConnStatsModel& model);

} // namespace zv::stats_sections
