#pragma once

/// What the kernel reports of the open segment's name, so that the turns need not walk its path to learn that it still
/// leads to the file being written. Blackbox thread.
///
/// The name can lead elsewhere only when something along the way changes: the file is removed, moved or another file
/// is moved onto its name; a folder or a link of its path is moved, removed or replaced; or a disk is mounted over
/// one. The watch hears each: the file and every folder and link that the path goes through, followed link by link,
/// for changes of their own, and the mount table for any change. (A folder that can no longer be passed through leaves
/// the name leading where it did, as far as anybody can reach it.) While it hears nothing, the name
/// leads where it led when the watch was set; after anything, the caller sets the watch again and looks at the name
/// itself. Where a watch cannot be set (no rights to read a folder, the system's limit of watches, no mount table to
/// read), or would not hear everything (a network share, which other computers change too, a file system in user
/// space or an overlay, a disk mounted in a folder that another user may write), the caller looks at the name every
/// turn.

#include "os/file_descriptor.h"

#include <string>

namespace zv::blackbox {

class SegmentWatch {
public:
    /// Whether the watch is set on `path` and heard nothing since the last call (or since it was set), without waiting.
    /// False for any other path, and where the watch could not be set: then the caller sets it with `watch` and
    /// looks at the name.
    [[nodiscard]] bool isQuiet(const std::string& path);

    /// Sets the watch afresh on the file at `path` and on everything that its name goes through. A path that the
    /// watch could not be set on is not tried again: `isQuiet` stays false for it.
    void watch(const std::string& path);

    /// Sleeps `milliseconds`, taking note of what is reported meanwhile, so that the next `isQuiet` needs no question
    /// of its own. Sleeps as plainly as `zv_sleep_ms` while nothing is watched.
    void sleep(double milliseconds);

private:
    [[nodiscard]] bool watchAlong(const std::string& path) const;
    /// Whether anything was reported since the watch was set. What was stays queued until the watch is set again.
    [[nodiscard]] bool heardAnything(int timeoutMs);

    os::FileDescriptor events_;      ///< What the watches heard.
    os::FileDescriptor mounts_;      ///< The mount table, which tells of each change.
    os::FileDescriptor waits_;       ///< For either, registered once rather than at each sleep.
    std::string path_;               ///< What the watch is set on, or could not be set on.
    bool set_ = false;               ///< On `path_`.
    bool heard_ = false;             ///< Reported during a sleep, for the next `isQuiet`.
    bool asked_ = false;             ///< The sleep asked last, and heard nothing.
    bool wholeMilliseconds_ = false; ///< The wait to the nanosecond was refused: the sleeps wait to the millisecond.
};

} // namespace zv::blackbox
