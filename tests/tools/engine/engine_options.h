#pragma once

#include "engine/session/config.h"
#include "support/command_line/command_line.h"

namespace zv::test {

extern const char* const kEngineUsage;
/// Every option of `kEngineUsage`.
extern const KnownOptions kEngineOptions;

/// The engine options that the application takes too, and a few for the test bench. Where the application gives
/// way to the default, this program ends: it throws `std::invalid_argument` for a number that is no number or out
/// of its range, and for an unknown network stack or transport.
[[nodiscard]] zv_pc_cfg engineConfigFrom(const CommandLine& line);

} // namespace zv::test
