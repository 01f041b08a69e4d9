#pragma once

#include <filesystem>
#include <string_view>

namespace zv::test {

/// A program of this build, such as "zv-engine".
[[nodiscard]] std::filesystem::path programPath(std::string_view name);

/// A file of the checkout, such as "tests/runtime/net/server.py".
[[nodiscard]] std::filesystem::path sourcePath(std::string_view relative);

/// A file in the build's artifacts/ folder, for pictures and reports that a person looks at afterwards.
[[nodiscard]] std::filesystem::path artifactPath(std::string_view relative);

} // namespace zv::test
