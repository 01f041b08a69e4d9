#pragma once

/// Whole-file reads and writes that survive a crash or a power cut. Any thread.
/// A result of type `std::error_code` is false on success.

#include "os/file_descriptor.h"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace zv::os {

inline constexpr mode_t kPrivateFileMode = 0600;
inline constexpr mode_t kPublicFileMode = 0644;

/// The current errno.
[[nodiscard]] std::error_code lastError() noexcept;

/// The system's text for an errno value; unlike `strerror`, safe on any thread.
[[nodiscard]] std::string errorText(int errorNumber);

/// Creates a folder and its missing parents, for this user only. Existing ones keep their modes.
std::error_code createPrivateFolders(const std::filesystem::path& path);

/// The whole content, or nothing with errno set.
[[nodiscard]] std::optional<std::string> readFile(const std::filesystem::path& path);

/// The whole content of a file that this program stored and reads back (a cache, a calibration), or nothing with
/// errno set: EFBIG when it holds more than `longest` bytes, EISDIR for a folder and EINVAL for anything else that is
/// not a plain file, whose name a link may give. A pipe planted at the name keeps nobody waiting.
[[nodiscard]] std::optional<std::string> readStoredFile(const std::filesystem::path& path, std::size_t longest);

/// The first line of a secret that the user hands over, without its line feed, or why there is none.
struct SecretLine {
    std::optional<std::string> line;
    std::string refusal; ///< when there is no line: "holds no line", "is longer than … bytes", …
};

/// Reads a secret's first line, of `longest` bytes at most, from a descriptor (standard input, a pipe).
[[nodiscard]] SecretLine readSecretLine(int descriptor, std::size_t longest);

/// Reads it from a file. `/dev/fd/N` and `/proc/self/fd/N` stand for descriptor N, as the caller opened it; any
/// other path must name a regular file of this user, reached by no link, that nobody else may read or change.
[[nodiscard]] SecretLine readSecretLine(const std::filesystem::path& path, std::size_t longest);

/// Replaces a file so that a reader, even after a power cut, finds the old content or the new one.
/// Creates missing parent folders. On failure the old file stays and nothing else is left behind.
[[nodiscard]] std::error_code writeFileAtomically(const std::filesystem::path& path, std::string_view content,
                                                  mode_t mode = kPrivateFileMode);

/// Opens a file for writing from its start, emptied, as a name in a folder that others may write to must be: reached
/// by no link, with no wait on a pipe planted at the name, and only a plain file of this user's without another name,
/// so that nothing else is emptied. A file made is given `mode`; one already there loses what a `mode` for this user
/// alone does not grant, and keeps its own under any other. Creates no folder. None, with errno set, when it refuses.
[[nodiscard]] FileDescriptor openFileInPlace(const std::filesystem::path& path, mode_t mode = kPublicFileMode);

/// Writes a whole file through `openFileInPlace`.
[[nodiscard]] std::error_code writeFileInPlace(const std::filesystem::path& path, std::string_view content,
                                               mode_t mode = kPublicFileMode);

/// Writes everything to a blocking descriptor, across short writes and signals.
[[nodiscard]] std::error_code writeAll(int descriptor, std::string_view content) noexcept;

/// A log opened for appending, or why there is none.
struct AppendFile {
    FileDescriptor file;
    std::uint64_t bytes = 0; ///< what it held when opened
    std::string refusal;     ///< when there is no file: "не обычный файл", "файл другого пользователя", or the system's
};

/// Opens a log for appending, created with `mode` and set to it again, as a name in a folder that others may write to
/// must be: reached by no link, with no wait on a pipe planted at the name, and only a plain file of this user's, so
/// that nobody else is handed the lines.
[[nodiscard]] AppendFile openLogForAppending(const std::filesystem::path& path, mode_t mode = kPrivateFileMode);

/// Makes the creations, renames and removals in a folder durable.
std::error_code syncFolder(const std::filesystem::path& path);

struct DiskSpace {
    std::uint64_t freeBytes = 0; ///< what an ordinary user may still write
    std::uint64_t totalBytes = 0;
};

/// The space on the volume that holds `path`, or would hold it once created.
[[nodiscard]] std::optional<DiskSpace> diskSpace(const std::filesystem::path& path);

} // namespace zv::os
