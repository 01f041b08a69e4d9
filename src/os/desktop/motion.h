#pragma once

/// Whether the desktop asks applications to keep still, through the settings portal. Any thread; waits for the
/// bus, for two seconds at the worst.

namespace zv::os {

/// False when there is no bus or no portal, or it does not say.
[[nodiscard]] bool desktopReducesMotion();

} // namespace zv::os
