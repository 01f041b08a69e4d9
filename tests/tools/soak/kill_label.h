#pragma once

/// What else was wrong when the soak killed the engine, as its verdict names and groups the kills.

#include <cstdint>
#include <string>

namespace zv::test {

struct KillCircumstances {
    bool dark = false;       ///< The soak held a blackout over the kill.
    bool diskFilled = false; ///< The soak filled the blackbox's disk for it.
    /// The write error that the engine last reported to the producer; 0 while its blackbox writes. It can outlast the
    /// fault that caused it, and the kill then meets a blackbox that cannot write, whatever the soak did this time.
    std::uint64_t blackboxErrno = 0;
};

[[nodiscard]] std::string describeKill(const KillCircumstances& circumstances);

} // namespace zv::test
