#pragma once

/// The main window with the audio device banner, at each main-window size.

#include "ui/screens/shots/shots.h"

namespace zv::AudioShots {

[[nodiscard]] std::vector<Shots::Shot> scenarios(const L10n& t, const QString& producer, const QString& performer);

} // namespace zv::AudioShots
