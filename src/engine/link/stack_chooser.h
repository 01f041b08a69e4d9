#pragma once

/// Chooses the network stack of the next connect, and logs how connects went. Network thread only.

#include "engine/link/connection.h"
#include "engine/util/log.h"

#include <cstdint>
#include <string>

namespace zv {

struct zv_netpath {
    int mode = ZV_NET_AUTO;
    int current = ZV_NET_NW; ///< The stack of the next connect.
    int last_ok = 0;         ///< The stack of the last successful connect, 0 for none.
};

/// A run of failed connects.
struct zv_fail_run {
    int last_err = 0;
    std::uint32_t count = 0;
};

/// The mode that an option names: ZV_NET_AUTO for none, -1 for an unknown text.
[[nodiscard]] int zv_net_mode_parse(const char* text);
[[nodiscard]] const char* zv_net_path_name(int mode);

void zv_np_init(zv_netpath& chooser, int mode);

/// In automatic mode a failure makes the next connect try the other stack.
void zv_np_result(zv_netpath& chooser, bool ok);

/// Logs the first failure with each errno, and then every 60th of the run.
void zv_net_conn_fail(zv_log* log, const std::string& target, int err, zv_fail_run& run);
void zv_net_conn_ok(zv_log* log, const std::string& target, zv_fail_run& run);

/// Logs whether the connection got the voice service class.
void zv_net_log_vo(zv_log* log, const zv_xc& xc, const char* detail);

} // namespace zv
