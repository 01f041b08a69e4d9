#pragma once

/// The performer's settings that travel with the account. Main thread only.

#include "services/profile/settings/settings_link.h"
#include "session/model/session_model.h"
#include "session/prefs/performer_prefs.h"

#include <functional>
#include <memory>
#include <vector>

namespace zv::ArtistProfile {

/// Every session has a new model, so the items ask for it each time. It must never give null.
using CurrentModel = std::function<std::shared_ptr<SessionModel>()>;

/// The small settings, and the effect presets. The preferences must outlive the items.
///
/// Their owner sets `onProfileChange` of the preferences, and of each new model, to the link's `changeHook()`.
[[nodiscard]] std::vector<ZVProfileSettingsLink::Item> items(const CurrentModel& model, PerformerPrefs& prefs);

} // namespace zv::ArtistProfile
