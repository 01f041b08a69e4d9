#pragma once

/// The blackbox's ways to the system, which a host or a test may replace before the blackbox thread starts.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <sys/types.h>

struct stat;
struct statx;

namespace zv {

/// The bytes that this user may still write to the volume of `path`, or -1 with an errno in `error`.
extern std::int64_t (*zv_bb_disk_free)(const char* path, int* error);

/// The size of the volume of `path` in bytes, or -1 with an errno in `error`.
extern std::int64_t (*zv_bb_disk_total)(const char* path, int* error);

/// Whole seconds since 1970.
extern double (*zv_bb_wall)();

/// Writes samples, as `pwrite` does.
extern ssize_t (*zv_bb_pwrite)(int descriptor, const void* bytes, std::size_t length, off_t offset);

/// Reads samples, as `pread` does.
extern ssize_t (*zv_bb_pread)(int descriptor, void* bytes, std::size_t length, off_t offset);

/// Opens or makes a file in the folder open at `folder`, as `openat` does.
extern int (*zv_bb_openat)(int folder, const char* name, int flags, mode_t mode);

/// Renames a file, as `renameat` does.
extern int (*zv_bb_renameat)(int fromFolder, const char* from, int toFolder, const char* to);

/// Removes a file, as `unlinkat` does.
extern int (*zv_bb_unlinkat)(int folder, const char* name, int flags);

/// Puts what a file holds on its disk, as `fsync` does.
extern int (*zv_bb_fsync)(int descriptor);

/// Closes a segment's descriptor, as `close` does; on a network share a close may flush, and hang. Read by a disk's
/// thread that a call which hung left behind, after the call has returned, so a test may set it again meanwhile.
extern std::atomic<int (*)(int descriptor)> zv_bb_closefd;

/// Makes a folder in the folder open at `folder`, as `mkdirat` does.
extern int (*zv_bb_mkdirat)(int folder, const char* name, mode_t mode);

/// Looks at a file, as `statx` does.
extern int (*zv_bb_statx)(int folder, const char* name, int flags, unsigned int mask, struct statx* status);

/// Looks at an open file, as `fstat` does; on a network share the look may ask the server, and hang.
extern int (*zv_bb_fstat)(int descriptor, struct stat* status);

namespace blackbox {

// Each of these calls its hook, or the system while the hook is null.
std::int64_t freeBytes(const char* path, int* error = nullptr);
std::int64_t volumeBytes(const char* path);
double wallSeconds();
/// The monotonic clock in seconds, which no setting of the wall clock moves.
double monotonicSeconds();
/// Seconds that no setting of the wall clock moves and that go on while the computer sleeps: the time that has passed.
double passedSeconds();
ssize_t writeSome(int descriptor, const void* bytes, std::size_t length, off_t offset);
ssize_t readSome(int descriptor, void* bytes, std::size_t length, off_t offset);
int openAt(int folder, const char* name, int flags, mode_t mode = 0);
int renameAt(int fromFolder, const char* from, int toFolder, const char* to);
int unlinkAt(int folder, const char* name, int flags);
int syncFile(int descriptor);
int closeFile(int descriptor);
int statxAt(int folder, const char* name, int flags, unsigned int mask, struct statx& status);
int makeFolderAt(int folder, const char* name, mode_t mode);
int statOpenFile(int descriptor, struct stat& status);

/// The figures of `zv_bb_disk_free` and `zv_bb_disk_total` for one volume, each -1 when unknown.
struct VolumeSpace {
    std::int64_t freeBytes = -1;
    std::int64_t totalBytes = -1;
};

/// Both figures of the volume of `path`: from one question to the system, or from each hook that replaces it, the
/// free bytes first.
VolumeSpace volumeSpace(const char* path);

} // namespace blackbox
} // namespace zv
