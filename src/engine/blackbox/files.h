#pragma once

/// Names and small operations for the files of the blackbox. Functions that give an `int` give 0 or an errno.

#include "os/file_descriptor.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zv::blackbox {

inline constexpr std::string_view kAudioSuffix = ".caf";
inline constexpr std::string_view kTemporarySuffix = ".tmp";

[[nodiscard]] std::string sidecarPathOf(const std::string& audioPath);
[[nodiscard]] std::string temporaryPathOf(const std::string& path);
[[nodiscard]] std::string fileNameOf(const std::string& path);
[[nodiscard]] std::string folderOf(const std::string& path);
[[nodiscard]] bool isFolder(const std::string& path);

/// The current errno, or EIO when the system gave none.
[[nodiscard]] int lastErrorOrIo();

/// What becomes of a file already at the name: it is removed first, or the creation fails with EEXIST.
enum class IfExists { replace, fail };

/// Reads a file of the blackbox whole when it is a plain file of at most `maxBytes`. A link, a pipe or a device at
/// its name is read as no file: the folder may be one that other users can write to.
[[nodiscard]] std::optional<std::string> readPlainFile(const std::string& path, std::size_t maxBytes);

/// Creates a new file that only this user can read and write, and never follows a link at its name.
[[nodiscard]] os::FileDescriptor fopen_private(const std::string& path, IfExists ifExists = IfExists::replace);

enum class Durability { cached, synced };

/// Replaces a file through its temporary file. Unlike `os::writeFileAtomically` it never creates the folder, which
/// may be the mount point of a disk that is unplugged.
int replaceFile(const std::string& path, std::string_view text, Durability durability);

/// The space allocated to a segment's audio and sidecar.
[[nodiscard]] std::uint64_t seg_bytes(const std::string& audioPath);

/// Deletes a segment's audio and then its sidecar. Audio that is already gone counts as deleted, unless its folder
/// is gone too: then it may come back with its disk.
int deleteSegmentFiles(const std::string& audioPath);

} // namespace zv::blackbox
