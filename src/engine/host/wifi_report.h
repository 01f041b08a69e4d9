#pragma once

/// After a spike of round-trip time, puts the state of the Wi-Fi radio into the log.

#include "engine/util/log.h"
#include "os/wifi.h"

#include <string>

namespace zv {

/// Returns 0, or -1 when Wi-Fi could not be read; the text then says why.
int zv_wifi_snapshot(std::string& text);

/// The radio's part of a snapshot.
[[nodiscard]] std::string describeRadio(const os::WifiRadio& radio);

/// The report hook of the network diagnostics. Writes its line on a thread of its own, one at a time.
void zv_wifi_diag_cb(zv_log* log, double roundTripMs);

/// Waits for a report in progress. One that takes longer is abandoned, so the log may be closed afterwards.
void zv_wifi_wait(double limitSeconds);

} // namespace zv
