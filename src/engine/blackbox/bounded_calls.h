#pragma once

/// The blackbox's calls on a folder's disk other than reads and writes of samples, each made on that disk's thread so
/// that a disk that hangs holds the blackbox thread up no longer than a read or write of samples there would.

#include "engine/blackbox/disk_calls.h"
#include "engine/blackbox/files.h"
#include "engine/blackbox/folders.h"
#include "engine/blackbox/segment.h"
#include "engine/blackbox/system_hooks.h"
#include "engine/util/directories.h"

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace zv::blackbox {

/// What `work` returns, made on the thread of the disk that `folder` stands on; none, with errno ETIMEDOUT, when that
/// disk did not answer in time or hangs still. Where no call of the blackbox has opened the folder yet, so that its
/// disk is not known, as at its first opening or its making, it is made on a thread of the folder's own in the same
/// way. `work` holds copies of what it works with: one given up runs on after the caller has gone on.
template <class Work>
[[nodiscard]] std::optional<std::invoke_result_t<Work&>> onDiskOf(DiskCalls& calls, const std::string& folder,
                                                                  Work work) {
    if (const std::optional<dev_t> disk = knownDiskOf(folder)) return calls.bounded(*disk, std::move(work));
    return calls.boundedIn(folder, std::move(work));
}

/// An errno of `work`, made as by `onDiskOf`: ETIMEDOUT where the disk did not answer in time.
template <class Work>
[[nodiscard]] int inTime(DiskCalls& calls, const std::string& folder, Work work) {
    return onDiskOf(calls, folder, std::move(work)).value_or(ETIMEDOUT);
}

/// Whether a call on the disk that `folder` stood on when last opened hangs still, or, before it was first opened, a
/// call on the folder, asked of no disk.
[[nodiscard]] inline bool folderHangs(const DiskCalls& calls, const std::string& folder) {
    const std::optional<dev_t> disk = knownDiskOf(folder);
    return disk ? calls.hangsOn(*disk) : calls.hangsIn(folder);
}

/// `makePrivateFolder`, bounded: ETIMEDOUT where the folder's disk did not answer in time.
[[nodiscard]] inline int makePrivateFolderInTime(DiskCalls& calls, const std::string& folder) {
    return inTime(calls, folder, [folder] { return makePrivateFolder(folder); });
}

/// `zv_mkdirs_mode`, bounded: 0 or an errno, ETIMEDOUT where the folder's disk did not answer in time.
[[nodiscard]] inline int makeFoldersInTime(DiskCalls& calls, const std::string& folder, mode_t mode) {
    return inTime(calls, folder,
                  [folder, mode] { return zv_mkdirs_mode(folder, mode, makeFolderAt) == 0 ? 0 : lastErrorOrIo(); });
}

/// `zv_bb_protect`, bounded: 0 or an errno, ETIMEDOUT where the folder's disk did not answer in time.
[[nodiscard]] inline int protectInTime(DiskCalls& calls, const std::string& folder) {
    return inTime(calls, folder, [folder] { return zv_bb_protect(folder) == 0 ? 0 : lastErrorOrIo(); });
}

/// `isFolderThere`, bounded: a folder on a disk that hangs is not there to use.
[[nodiscard]] inline bool isFolderThereInTime(DiskCalls& calls, const std::string& folder) {
    return !folderHangs(calls, folder) &&
           onDiskOf(calls, folder, [folder] { return isFolderThere(folder); }).value_or(false);
}

/// `freeBytes`, bounded: -1 with `error` ETIMEDOUT where the disk did not answer in time.
[[nodiscard]] inline std::int64_t freeBytesInTime(DiskCalls& calls, const std::string& folder, int* error = nullptr) {
    const auto asked = onDiskOf(calls, folder, [folder] {
        int error = 0;
        const std::int64_t bytes = freeBytes(folder.c_str(), &error);
        return std::pair(bytes, error);
    });
    if (error != nullptr) *error = asked ? asked->second : ETIMEDOUT;
    return asked ? asked->first : -1;
}

/// `zv_bbseg_open_audio`, bounded: none, with errno ETIMEDOUT where the segment's disk did not answer in time, else
/// with the errno of the open. A descriptor that an open given up returns at last is closed on that disk's thread.
[[nodiscard]] inline os::FileDescriptor openAudioInTime(DiskCalls& calls, const zv_bbseg& segment) {
    auto opened =
        onDiskOf(calls, folderOf(segment.path), [named = zv_bbseg{.path = segment.path, .identity = segment.identity}] {
            os::FileDescriptor file = zv_bbseg_open_audio(named);
            return std::pair(std::move(file), errno);
        });
    if (!opened) return {};
    errno = opened->second;
    return std::move(opened->first);
}

/// `deleteSegmentFiles`, bounded: ETIMEDOUT, with the files kept as far as the disk says, where it did not answer in
/// time.
[[nodiscard]] inline int deleteSegmentFilesInTime(DiskCalls& calls, const std::string& audioPath) {
    return inTime(calls, folderOf(audioPath), [audioPath] { return deleteSegmentFiles(audioPath); });
}

} // namespace zv::blackbox
