#pragma once

namespace zv::network {

/// The pause before the next connection attempt.
inline constexpr double kRetrySeconds = 1;
/// The same after a refusal that trying again soon will not cure.
inline constexpr double kSlowRetrySeconds = 10;

} // namespace zv::network
