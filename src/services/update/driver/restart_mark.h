#pragma once

#include <QString>
#include <filesystem>
#include <optional>

/// The files through which the application asks the driver's installer package to restart the audio system,
/// and hears whether it did.
namespace zv::RestartMark {

/// The answer that means that the new driver already runs.
inline constexpr const char* kRestarted = "restarted";

[[nodiscard]] std::filesystem::path folder();

/// Leaves the mark, and removes the answer to an earlier one.
[[nodiscard]] bool write(const std::filesystem::path& folder);
/// The package's answer, trimmed; none while there is none, and for anything but a plain file of UTF-8 within 4 kB,
/// which is left where it is.
[[nodiscard]] std::optional<QString> result(const std::filesystem::path& folder);
void clear(const std::filesystem::path& folder);

} // namespace zv::RestartMark
