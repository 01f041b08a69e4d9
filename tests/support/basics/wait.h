#pragma once

#include <chrono>
#include <functional>

namespace zv::test {

/// Long enough for a loaded machine; a passing test never waits this long.
inline constexpr std::chrono::seconds kPatience{60};

/// Blocks until `condition` holds; false when it never did. Code on Qt's event loop uses `spinUntil`.
[[nodiscard]] bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds patience = kPatience);

} // namespace zv::test
