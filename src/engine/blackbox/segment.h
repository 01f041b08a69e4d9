#pragma once

/// What the blackbox knows of one segment: a CAF file and the sidecar that maps its frames to the producer's tags.

#include "engine/blackbox/session_table.h"
#include "engine/util/range_set.h"
#include "engine/wire/recovery_frames.h"
#include "os/file_descriptor.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace zv {
namespace blackbox {

inline constexpr std::size_t kMaxSpans = 64;
inline constexpr std::size_t kMaxListedGaps = 64;
/// Of the segment being written, which its sidecar lists.
inline constexpr std::size_t kMaxGaps = 1024;

/// The part of a segment that belongs to one session. `from` and `end` count from the segment's first frame.
struct Span {
    static constexpr std::int64_t kOpen = -1;

    std::int64_t from = 0;
    std::int64_t end = kOpen; ///< Open for the last span of the segment being written.
    std::int64_t deltaB = 0;
    SessionKey key;
    std::uint32_t epoch = 0;
    std::uint32_t d = 0;
    bool hasEpochAndD = false;
};

/// Lets each span end where the next begins, and the last one at `lastEnd`.
void chainSpans(std::vector<Span>& spans, std::int64_t lastEnd);

enum class GapKind {
    callbackSkip, ///< The card skipped this time: the zeros are what the producer got live, too.
    lost,         ///< The ring overflowed before the writer came to these frames.
    notWritten,   ///< The ring overflowed while the disk refused writes.
    unexplained,  ///< A sidecar lists it without a known reason.
};

/// A stretch of a segment that holds zeros. `at` counts from the segment's first frame.
struct Gap {
    std::uint64_t at = 0;
    std::uint64_t frames = 0;
    GapKind kind = GapKind::callbackSkip;
};

/// Converts between the tags of one session and card frames. Tags come from the peer, so it saturates.
class TagScale {
public:
    TagScale(std::int64_t deltaB, std::int32_t compensation) : offset_(static_cast<__int128>(deltaB) + compensation) {}

    /// 0 for a tag that lies before the card's first frame.
    [[nodiscard]] std::uint64_t frameOf(std::uint64_t tag) const { return saturated(tag + offset_); }
    [[nodiscard]] zv_range framesOf(zv_range tags) const { return {frameOf(tags.from), frameOf(tags.to)}; }
    [[nodiscard]] std::uint64_t tagOf(std::uint64_t frame) const { return saturated(frame - offset_); }

    /// Whether `frameOf(tag)` is the tag's own frame and not a saturated one.
    [[nodiscard]] bool reaches(std::uint64_t tag) const { return frameOf(tag) == tag + offset_; }

private:
    static std::uint64_t saturated(__int128 value) {
        if (value < 0) return 0;
        return value > kNoUpperBound ? kNoUpperBound : static_cast<std::uint64_t>(value);
    }

    __int128 offset_;
};

/// What tells a file from another put at its name: where it lies on its disk, and its length and the time it was last
/// written. A FAT disk numbers a file anew whenever it reads it in again, and a disk plugged in again may have another
/// device number, so a file whose length and time to the nanosecond are those known is the same file too. Another
/// user cannot give a file of ours a time of their choosing.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1; ///< Unknown: no file is the same.
    timespec modified{};
};

[[nodiscard]] FileIdentity identityOf(const struct stat& status);
[[nodiscard]] bool isSameFile(const FileIdentity& known, const struct stat& status);

} // namespace blackbox

struct zv_bbseg {
    std::string path;
    std::uint64_t c0 = 0; ///< The card frame of the first frame.
    std::uint64_t frames = 0;
    std::int32_t compensation = 0;
    std::uint32_t cardEpoch = 0;
    std::vector<blackbox::Span> spans;
    std::vector<zv_range> gaps; ///< Frames that were captured but are not in the file, relative to `c0`.
    bool gapsOverflowed = false;

    /// The audio file that the sidecar was written for, or loaded with; any other file at the path is none of ours.
    blackbox::FileIdentity identity;

    std::uint64_t bytesOnDisk = 0;
    double modified = 0; ///< Wall-clock seconds.
    /// `passedSeconds` at `modified`, for a segment of this run; 0 for one found on disk.
    double passedAtModified = 0;
    /// `modified` was put right by the run and its file's time does not say so yet, as where its disk did not answer.
    bool modifiedUnwritten = false;
    bool bad = false; ///< The sidecar is missing or unreadable.
    bool recordedThisRun = false;
    bool gone = false; ///< Deleted, or replaced by remnants.
    bool trimmed = false;
    bool notLive = false; ///< It belongs to no session that is running now.
    bool deleteFailed = false;
    bool trimFailed = false;
    double nextTrimTime = 0;
    /// The remnants of a trim that could not remove the segment after writing them: only that removal is still owed.
    std::vector<zv_range> remnantsWritten;

    zv_rs confirmed; ///< Card frames that the producer has.
    std::uint64_t confirmedTotal = 0;
    double confirmedChangeTime = 0;

    // Set by each retention pass. The counts are of unconfirmed frames.
    bool byLevels = false;
    zv_rs levels; ///< Card frames that may go under retention by levels.
    std::uint64_t takeFrames = 0;
    std::uint64_t orphanFrames = 0;
    std::uint64_t outsideFrames = 0;

    [[nodiscard]] zv_range extent() const { return {c0, c0 + frames}; }
    [[nodiscard]] std::uint64_t confirmedFrames() const { return zv_rs_total_in(confirmed, extent()); }
    [[nodiscard]] blackbox::TagScale scaleOf(const blackbox::Span& span) const { return {span.deltaB, compensation}; }

    /// The card frames of a span; an open one has no upper bound.
    [[nodiscard]] zv_range reachOf(const blackbox::Span& span) const;

    /// The card frames of a span that the segment holds.
    [[nodiscard]] zv_range framesOf(const blackbox::Span& span) const { return reachOf(span).clippedTo(extent()); }

    [[nodiscard]] bool hasSession(SessionKey key) const;

    /// Lists a gap unless its zeros count as audio.
    void listGap(const blackbox::Gap& gap);
};

/// Fills `segment` from a CAF file and its sidecar. Returns 0, or -1 when the sidecar is missing or unreadable (errno
/// EFBIG when it is too long to read); the record is then marked bad and holds only path, size and age.
int zv_bbseg_load(zv_bbseg& segment, const std::string& path);

/// Opens a segment's audio for reading only while it is the file that the record describes; for any other file at
/// its path, or none, it gives none with errno ENOENT.
[[nodiscard]] os::FileDescriptor zv_bbseg_open_audio(const zv_bbseg& segment);

/// Whether the producer has confirmed every frame.
[[nodiscard]] bool zv_bbseg_done(const zv_bbseg& segment);

/// Returns how many frames the acknowledgement newly confirms. The last span of an `open` segment has no end.
std::uint64_t zv_bbseg_ack(zv_bbseg& segment, const zv_tagset& ack, bool open);

} // namespace zv
