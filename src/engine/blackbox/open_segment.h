#pragma once

/// The life of the segment being written: opening, describing, closing and moving on. Blackbox thread.

#include "engine/blackbox/blackbox.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zv::blackbox {

/// The session table's entries of one card epoch, in table order. The copy is taken again only once the table has
/// changed since, or another epoch is asked for, so that asking each turn takes its lock only then; the entries hold
/// until the next call.
[[nodiscard]] const std::vector<SessionEntry>& sessionsOfCardEpoch(zv_bb& box, std::uint32_t cardEpoch);

/// The sessions of a segment, from the session table. An `open` segment also gets those that have yet to begin.
[[nodiscard]] std::vector<Span> seg_spans(zv_bb& box, std::uint64_t c0, std::uint64_t frames, std::uint32_t cardEpoch,
                                          bool open);

/// The segment being written as an inventory record, its last span open.
[[nodiscard]] zv_bbseg describeOpenSegment(zv_bb& box);

/// Whether the writer's last segment lies on the card's present time scale.
[[nodiscard]] bool writerIsOnCardEpoch(const zv_bb& box);

/// The card epoch that the writer is on has ended: the callback's own end of it, and what the epochs after it have
/// written into the ring since.
struct EndedEpoch {
    std::uint64_t end = 0;
    std::uint32_t current = 0; ///< The card epoch that runs now.
    std::uint64_t currentStart = 0;
    std::array<zv_range, EndedEpochs::kCapacity> between{}; ///< The frames of each epoch that ended after it.
    std::size_t endedAfter = 0;
};

/// The end of the writer's card epoch, once the card has left it; none while the card is on it still, or where the
/// card restarted so many times that the epoch's record is gone.
[[nodiscard]] std::optional<EndedEpoch> writersEpochEnded(const zv_bb& box);

/// Whether the ring still holds `frames` of the ended epoch, from `first` on: the card has begun no restart since
/// `ended` was read, and none of the epochs after it has written into their slots.
[[nodiscard]] bool ringHoldsEndedEpoch(const TakeRecord& take, const EndedEpoch& ended, std::uint64_t first,
                                       std::uint64_t frames);

/// Opens the next segment: at the write position while the card epoch lasts, else at the start of the new epoch.
/// `inEndedEpoch` goes on at the write position in the writer's epoch, which the card has left, for the frames of it
/// that are still to be written.
bool open_segment(zv_bb& box, bool inEndedEpoch = false);

/// Finishes the open segment, if any, and puts it into the inventory. Gaps and confirmations that lie past its end
/// stay with the writer for the next one; `endsCardEpoch` keeps a mark at its end in it.
void close_segment(zv_bb& box, bool endsCardEpoch = false);

/// Where the open segment's name leads now.
enum class SegmentName {
    /// To the file, or to no folder that anybody can reach.
    leadsToIt,
    /// Elsewhere: another user who may write the folder removed the file, or put one of their own there, and what is
    /// written into the file then is lost.
    leadsElsewhere,
    /// No name leads to the file: its disk was unmounted lazily, which takes writes until its last file closes, and
    /// what they wrote is seen again only if the disk is mounted again.
    leadsToNoDisk,
};

[[nodiscard]] SegmentName whereItsNameLeads(zv_bb& box);

/// Whether the file open at `descriptor` lies on a disk that this process's table of mounted disks no longer lists;
/// false where that cannot be known.
[[nodiscard]] bool isOnAnUnmountedDisk(MountTable& mounts, int descriptor);

/// Makes the fallback folder the one that is written, as when a write fails, for the open segment whose disk was
/// unmounted; the disk's folder waits as one that is away. False, with a line in the log once, where there is no
/// fallback folder to go to: the segment then stays on the unmounted disk, the one place that holds what it has.
bool leaveTheUnmountedDisk(zv_bb& box);

enum class MoveStep { copying, done, failed };

/// Moves the open segment to the next file name, with all that its file holds, and goes on writing there. Each call
/// copies at most `mostFrames` more, so that the writer keeps up with the card while a long segment moves; writing
/// goes on into the old file until the copy has caught up. A failure drops the copy, having logged why when
/// `reportFailure`. `reason` is that of a move that begins with this call.
MoveStep moveToNewFile(zv_bb& box, std::uint64_t mostFrames, bool reportFailure,
                       MoveReason reason = MoveReason::nameTaken);

/// Closes the open segment and opens the next one in `folder`.
bool rotate_to(zv_bb& box, const std::string& folder, bool inEndedEpoch = false);

/// Moves writing to the fallback folder, if one is left; `inEndedEpoch` as for `open_segment`.
bool fall_over(zv_bb& box, int error, bool inEndedEpoch = false);

void storePostponedSidecars(zv_bb& box);

/// Publishes the error of failing opens or writes, or that there is none.
void publishWriterError(zv_bb& box);

} // namespace zv::blackbox
