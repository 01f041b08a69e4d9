#pragma once

#include "runtime/clock.h"
#include "ui/kit/settings/settings_layout.h"
#include "ui/kit/settings/updates_state.h"

namespace zv {

/// The update channel, the two automatic switches and the check button with the last check's result.
class ZVUpdatesCard : public ZVSettingsCard {
public:
    /// `state` must outlive the card.
    ZVUpdatesCard(const ZVUpdatesState& state, const Live<ZVUpdatesStrings>& strings, Clock& clock = systemClock(),
                  QWidget* parent = nullptr);
};

} // namespace zv
