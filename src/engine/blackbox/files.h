#pragma once

/// Names and small operations for the files of the blackbox. Functions that give an `int` give 0 or an errno.

#include "os/file_descriptor.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace zv::blackbox {

inline constexpr std::string_view kAudioSuffix = ".caf";
inline constexpr std::string_view kTemporarySuffix = ".tmp";

[[nodiscard]] std::string sidecarPathOf(const std::string& audioPath);
[[nodiscard]] std::string fileNameOf(const std::string& path);
[[nodiscard]] std::string folderOf(const std::string& path);

/// A file of the blackbox as the system is asked for it: a descriptor of its folder and its name there.
///
/// Every file operation of the blackbox goes through a descriptor of its folder, opened without following a link
/// other than the user's own and checked to be the folder that the name stood for when the blackbox first used it.
/// Another user who may write the folder's parent can rename our folder away and put a link or a folder of their own at
/// its name: then the folder counts as gone, as when its disk is unplugged (frames wait in memory, sidecars are
/// postponed, the folder is read again once it is back), and nothing is made, read or removed in what now stands there.
/// A folder of another identity is taken for our disk come back when it has the owner that ours had, and is a disk's
/// own folder where ours was one.
struct FileInFolder {
    os::FileDescriptor folder; ///< Invalid, with errno set, when there is no folder to use.
    std::string name;
};

[[nodiscard]] FileInFolder locate(const std::string& path);

/// A descriptor of the folder, or none with errno set. A link at the name is followed only when it is the user's
/// own (or the administrator's), as one that leads the recordings to a larger disk. Another user's link, or anything
/// else than a folder, is no folder of ours: its maker may have put it there after moving our folder away.
[[nodiscard]] os::FileDescriptor openFolderFollowingOwnLinks(const std::string& folder);

/// Makes the folder, and each missing one above it, for this user alone. The folder above each is reached as
/// `openFolderFollowingOwnLinks` reaches it, and nothing is made where anything, a link too, stands at the name
/// (EEXIST). Returns 0 or an errno.
int makePrivateFolder(const std::string& folder);

/// The descriptor of the folder as `locate` opens it.
[[nodiscard]] os::FileDescriptor openFolder(const std::string& folder);

/// The disk that the folder stood on when `openFolder` last opened it, known without asking the system, which may hang
/// on that disk; none before.
[[nodiscard]] std::optional<dev_t> knownDiskOf(const std::string& folder);

/// Whether the folder is there to use, as its files would be reached.
[[nodiscard]] bool isFolderThere(const std::string& folder);

/// Whether a file is the user's own (or the administrator's): in a folder that others may write to, another user's file
/// at one of our names is none of ours, whatever it holds.
[[nodiscard]] bool isOwnFile(const struct stat& status);

/// Opens a file of the blackbox only when it is a plain file of the user's own and never through a link; `flags` are
/// as for `open`. Another user's file at the name counts as no file (ENOENT).
[[nodiscard]] os::FileDescriptor openPlainFile(const std::string& path, int flags);

/// Like `lstat`, within the file's folder. Returns 0 or an errno.
int statFile(const std::string& path, struct stat& status);
int removeFile(const std::string& path);
/// Sets the file's access and modification times to `wallSeconds`, when that is positive. Returns 0 or an errno.
int setModificationTime(const std::string& path, double wallSeconds);
/// Both names are in one folder.
int renameFile(const std::string& from, const std::string& to);

/// The current errno, or EIO when the system gave none.
[[nodiscard]] int lastErrorOrIo();

/// What becomes of a file already at the name: it is removed first, or the creation fails with EEXIST.
enum class IfExists { replace, fail };

/// Reads a file of the blackbox whole when it is a plain file of at most `maxBytes`. A link, a pipe or a device at
/// its name is read as no file: the folder may be one that other users can write to. A longer file is not read
/// (errno EFBIG), however large it claims to be.
[[nodiscard]] std::optional<std::string> readPlainFile(const std::string& path, std::size_t maxBytes);

/// Creates a new file that only this user can read and write, and never follows a link at its name.
[[nodiscard]] os::FileDescriptor fopen_private(const std::string& path, IfExists ifExists = IfExists::replace);

/// A new file for content that is renamed to `path` once it is whole, at a name in the same folder that nobody can
/// know or take beforehand: `path`, ".tmp." and a random part. Another user who may write the folder could otherwise
/// hold a fixed name, which a sticky folder would not let us remove.
struct Temporary {
    os::FileDescriptor file; ///< Invalid, with errno set, when none could be made.
    std::string path;
};

[[nodiscard]] Temporary createTemporary(const std::string& path);

/// A file's name without the random part that `createTemporary` gives a temporary file.
[[nodiscard]] std::string_view withoutRandomPart(std::string_view name);

enum class Durability { cached, synced };

/// Why a file could not be replaced: the errno (0 for none) and the step that failed, as the log names it.
struct Replacement {
    int error = 0;
    const char* failedStep = "";
};

/// Replaces a file through a temporary file. Unlike `os::writeFileAtomically` it never creates the folder, which
/// may be the mount point of a disk that is unplugged.
Replacement replaceFileSaying(const std::string& path, std::string_view text, Durability durability);

/// The same, giving only the errno.
int replaceFile(const std::string& path, std::string_view text, Durability durability);

/// The space allocated to a segment's audio and sidecar.
[[nodiscard]] std::uint64_t seg_bytes(const std::string& audioPath);

/// Deletes a segment's audio and then its sidecar. Audio that is already gone counts as deleted, unless its folder
/// is gone too: then it may come back with its disk.
int deleteSegmentFiles(const std::string& audioPath);

} // namespace zv::blackbox
