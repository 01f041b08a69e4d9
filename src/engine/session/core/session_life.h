#pragma once

/// How the producer opens, continues, replaces, refuses and ends a session. Network thread.

#include "engine/wire/frame.h"

namespace zv {
struct zv_perf;
}

namespace zv::core {

/// A WELCOME that cannot be used asks for the link to close.
void onWelcome(zv_perf& perf, const zv_frame& frame);

/// The link closes after either of these.
void onReject(zv_perf& perf, const zv_frame& frame);
void onBye(zv_perf& perf, const zv_frame& frame);

} // namespace zv::core
