#pragma once

#include "engine/link/carrier.h"

#include <memory>

namespace zv {

/// Lets a closing carrier deliver its last bytes: for up to `wait_s` on the calling thread, and then
/// for up to ten seconds on a thread of its own, so that a reconnect never waits for a dead path.
void finishClose(std::unique_ptr<Carrier> carrier, double wait_s);

} // namespace zv
