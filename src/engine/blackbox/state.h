#pragma once

/// The parts of the blackbox record. Only `Settings` is for the engine to write.

#include "engine/blackbox/mount_table.h"
#include "engine/blackbox/segment.h"
#include "engine/blackbox/segment_watch.h"
#include "engine/blackbox/session_table.h"
#include "engine/blackbox/take_record.h"
#include "os/file_descriptor.h"

#include <atomic>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace zv::blackbox {

inline constexpr double kDaySeconds = 86'400;
inline constexpr double kHourSeconds = 3'600;

constexpr double megabytes(std::integral auto bytes) {
    return static_cast<double>(bytes) / 1e6;
}

constexpr std::int64_t wholeMegabytes(std::integral auto bytes) {
    return static_cast<std::int64_t>(bytes / 1'000'000);
}

constexpr double gigabytes(std::integral auto bytes) {
    return static_cast<double>(bytes) / 1e9;
}

struct Settings {
    std::uint64_t segmentFrames = 0; ///< 0 sets no length. `zv_bb_init` makes it ten minutes.
    bool diskAlarms = false;

    bool automaticLimit = false;
    std::uint64_t limitBytes = 20'000'000'000;   ///< 0 is no limit.
    bool floorOn = true;                         ///< Warn when the volume's free space falls below a tenth.
    std::uint64_t ringBytes = 2'000'000'000;     ///< How much of what lies outside takes is kept.
    double sessionlessSeconds = 7 * kDaySeconds; ///< Without take marks: how long a finished session is kept.
    double overLimitSeconds = 7 * kDaySeconds;   ///< Without take marks: the same, when over the limit.
    double takeKeepSeconds = 30 * kDaySeconds;   ///< Unconfirmed takes of a silent session are orphans after this.

    bool trimOff = false;
    std::uint64_t trimMarginFrames = 0;   ///< Kept on each side of an unconfirmed part; half a second.
    std::uint64_t trimMergeGapFrames = 0; ///< Remnants closer than this become one; a second.
    double trimSettleSeconds = 120;

    /// Files of ours that a scan lists in one folder, far beyond what a disk of takes holds; it reads no further.
    std::size_t maxListedFiles = 100'000;
};

/// A series of failed writes.
struct WriteFailure {
    int error = 0;
    double startTime = 0;
    double lastReportTime = 0;
};

/// Why the open segment moves to a new file.
enum class MoveReason {
    nameTaken,     ///< Another user took the segment's name from its file.
    diskUnmounted, ///< Its disk was unmounted lazily: no name leads to the file, which takes writes still.
};

/// An open file's number on its disk, which stays its own while it is open.
struct FileNumber {
    dev_t device = 0;
    ino_t inode = 0;
};

/// A copy of the open segment into a new file, made a bounded step at a time while writing goes on.
struct Move {
    os::FileDescriptor file;
    std::optional<FileNumber> fileNumber; ///< Of `file`, taken when it opened; none when that could not be asked.
    std::string path;
    int number = 0;
    std::uint64_t frames = 0; ///< Copied so far.
    MoveReason reason = MoveReason::nameTaken;
    /// Of a disk unmounted lazily that failed meanwhile: what it no longer gave back, and what of that the ring still
    /// held.
    int readError = 0;
    std::uint64_t unreadFrames = 0;
    std::uint64_t framesFromRing = 0;
    /// Where the frames that it gave back to nothing lie, as gaps of the segment: the new file's once the copy is
    /// whole. The file that the segment leaves holds them, and the gaps go with the copy where it is dropped.
    std::vector<Gap> gaps;
};

/// The segment being written, or the last one that was.
struct Writer {
    os::FileDescriptor file;
    std::optional<FileNumber> fileNumber; ///< Of `file`, taken when it opened; none when that could not be asked.
    std::string path;
    int segmentNumber = 0; ///< 0 until the first segment opens.
    std::uint32_t cardEpoch = 0;
    std::uint64_t epochStart = 0;
    std::uint64_t c0 = 0;
    std::uint64_t frames = 0;
    std::vector<Gap> gaps;
    zv_rs confirmed;
    std::uint64_t skipsRead = 0;

    std::optional<WriteFailure> failure;
    int openError = 0;
    bool lagAlarm = false;
    std::uint64_t framesLeftAsZeros = 0;
    double nextMoveTime = 0; ///< Monotonic seconds before which a segment that lost its name is not moved again.
    std::optional<Move> move;
    bool unmountedDiskReported = false; ///< That the segment's disk was unmounted with no fallback folder to go to.
    SegmentWatch watch; ///< Over the open segment's name, so that a turn looks at it only when something changed.
    MountTable mounts;  ///< For a look that finds no name leading to the open segment: is its disk still mounted?

    /// The session table's entries of card epoch `sessionsEpoch` as of its revision `sessionsRevision`, which
    /// `sessionsOfCardEpoch` keeps.
    std::vector<SessionEntry> sessions;
    std::uint32_t sessionsEpoch = 0;
    std::optional<std::uint64_t> sessionsRevision;
    std::vector<float> chunk;
    /// The frames from `position()` on of the write that a turn handed to the disk's thread: they count as written,
    /// and leave the ring, only once the next step has taken the disk's answer.
    std::uint64_t handedOverFrames = 0;

    [[nodiscard]] bool isOpen() const { return file.valid(); }

    /// The next card frame to write.
    [[nodiscard]] std::uint64_t position() const { return c0 + frames; }
};

struct DiskWatch {
    double nextCheckTime = 0;
    std::int64_t freeBytes = -1;
    int alarmLevel = 0;
    int error = 0;
};

struct Sidecars {
    struct Postponed {
        std::string path;
        std::string text;
        std::optional<dev_t> disk; ///< Of its segment, when known: while a call there hangs, it is not tried.
    };

    int error = 0;                     ///< Of the running series of failures.
    std::uint64_t sessionRevision = 0; ///< Of the session table that the stored sidecar describes.
    /// The open segment's sidecar was not rewritten while its disk hung, and is due as soon as the disk answers.
    bool owed = false;
    std::vector<Postponed> postponed; ///< Of closed segments whose folder was unavailable.
};

/// The search for segments found in the run that hold nothing but what another one holds, a bounded share of it a turn:
/// the comparison of a segment of ten minutes reads all of it twice, and would hold the turn up for as long.
struct CopyCheck {
    std::size_t next = 0; ///< The inventory's first record that has yet to be compared.
    std::size_t end = 0;  ///< The inventory's records before this one are to be compared.
    /// The one that may hold the record `next`: 0 for the segment being written, else 1 + its place in the inventory.
    std::size_t holder = 0;
    bool comparing = false; ///< The frames of `next` and `holder` are being compared, from `frame` on.
    std::uint64_t frame = 0;
    std::uint64_t offset = 0; ///< Where the frames of `next` begin in the holder.
    std::string holderPath;
    os::FileDescriptor copyFile;
    os::FileDescriptor holderFile;

    [[nodiscard]] bool isDue() const { return next < end; }
};

/// An alarm whose log line repeats while it lasts.
struct Alarm {
    bool on = false;
    double lastLineTime = 0;

    /// Turns the alarm on. Returns whether its line is due.
    bool raise(double now, double repeatSeconds) {
        if (on && now - lastLineTime < repeatSeconds) return false;
        on = true;
        lastLineTime = now;
        return true;
    }
};

struct Retention {
    static constexpr std::int64_t kNoLimitChange = std::numeric_limits<std::int64_t>::min();

    std::atomic<std::int64_t> pendingLimit{kNoLimitChange}; ///< -1 automatic, 0 none, else bytes.
    std::atomic<bool> clearRequested{false};

    double nextPassTime = 0;
    bool pressure = false; ///< During a pass that must free space: trims do not wait for confirmations to settle.
    ProducerMarks producerMarks = ProducerMarks::unknown;
    bool firstConfirmationLogged = false;
    std::vector<zv_bbseg*> newestFirst; ///< Scratch.
    // Where each turn's acknowledgements and take marks are copied out: most turns have none, and a message made
    // afresh each turn would clear its 2 KB of ranges only to be thrown away.
    zv_tagset incomingAck;
    zv_mark_msg incomingMarks;

    Alarm orphanWarning;
    Alarm freeHoursAlarm;
    Alarm limitAlarm;
    bool floorAlarm = false;

    void askForPass() { nextPassTime = 0; }
};

/// What happened in this run.
struct Totals {
    struct Freed {
        std::uint64_t segments = 0;
        std::uint64_t bytes = 0;

        void count(std::uint64_t segmentBytes) {
            ++segments;
            bytes += segmentBytes;
        }
    };

    std::uint64_t writeFailures = 0;
    std::uint64_t fallovers = 0;
    std::uint64_t acks = 0;
    std::uint64_t freedBytes = 0;
    Freed confirmed;
    Freed byLevels;
    Freed sessionless;
    Freed overLimit;
    Freed trimmed;
    std::uint64_t remnants = 0;
    std::uint64_t failedTrims = 0;
};

} // namespace zv::blackbox
