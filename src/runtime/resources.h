#pragma once

#include <QString>
#include <filesystem>

namespace zv {

/// A file of resources/, such as "texts/en". Found relative to the running program, in a build as in an install.
[[nodiscard]] QString resourcePath(const QString& relative);

/// A file that the build makes for the program, such as a derived font.
[[nodiscard]] QString generatedResourcePath(const QString& relative);

[[nodiscard]] std::filesystem::path toPath(const QString& path);
[[nodiscard]] QString fromPath(const std::filesystem::path& path);

} // namespace zv
