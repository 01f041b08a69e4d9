#pragma once

/// The standalone audio card in a dozen device situations, from a multichannel card to no device at all, and then the
/// main window with the device banner at each main-window size.

#include "ui/screens/shots/shots.h"

namespace zv::AudioShots {

[[nodiscard]] std::vector<Shots::Shot> scenarios(const L10n& t, const QString& producer, const QString& performer);

} // namespace zv::AudioShots
