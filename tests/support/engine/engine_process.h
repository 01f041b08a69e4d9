#pragma once

/// `zv-engine` as its own process on the simulated card, as the benchmarks measure it.

#include "support/basics/private_home.h"
#include "support/system/child_process.h"

#include <string>

namespace zv::test {

/// With the memory off and the input rounded to 24 bits, connected to `producer` (none: without a session);
/// its log is engine.log in `home`.
[[nodiscard]] Command engineCommand(const PrivateHome& home, const std::string& producer);

/// Until the engine's card runs, which its blackbox's first segment shows; false when it never does.
[[nodiscard]] bool waitUntilTheCardRuns(const PrivateHome& home);

} // namespace zv::test
