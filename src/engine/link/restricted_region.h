#pragma once

/// Networks in the restricted region block a host that sees a burst of TLS connects, so the whole
/// process keeps to a few connects a window for each such host. Any thread.

#include "engine/link/connection.h"

#include <cstdint>
#include <string_view>

namespace zv {

inline constexpr int kRestrictedConnects = 3;
inline constexpr double kRestrictedWindowSeconds = 10;

/// Seconds until another TLS connect to the target's host is allowed; 0 when it is now.
[[nodiscard]] double zv_tls_ru_wait(std::string_view target, Ticks now);

/// Records a connect when one is allowed, else answers -1 with EAGAIN.
int zv_tls_ru_take(std::string_view target, Ticks now);

/// The rule in words when the settings fall under it, else an empty text.
[[nodiscard]] const char* zv_tls_ru_desc(const zv_tls_opt* opt);

} // namespace zv
