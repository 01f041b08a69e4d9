#pragma once

#include "airhushd/holder_table.h"

namespace zv {

/// The hooks of the running daemon: the real awdl0, real processes, and standard error (the journal)
/// as the log. Changing the interface needs CAP_NET_ADMIN.
zv_awh_ops zv_awh_system_ops();

} // namespace zv
