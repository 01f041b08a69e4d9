#pragma once

#include "engine/session/config.h"
#include "support/command_line/command_line.h"

namespace zv::test {

extern const char* const kEngineUsage;

/// The engine options that the application takes too, by the same rules, and a few for the test bench.
/// Throws `std::invalid_argument` for an unknown network stack or transport.
[[nodiscard]] zv_pc_cfg engineConfigFrom(const CommandLine& line);

} // namespace zv::test
