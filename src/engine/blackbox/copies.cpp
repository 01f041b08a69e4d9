#include "engine/blackbox/copies.h"

#include "engine/blackbox/bounded_calls.h"
#include "engine/blackbox/caf_file.h"
#include "engine/blackbox/files.h"
#include "engine/blackbox/open_segment.h"
#include "engine/util/format.h"
#include "engine/util/frame_ring.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace zv::blackbox {
namespace {

constexpr std::uint64_t kCompareFrames = 8192;

/// The name of the run that recorded a segment: its file name up to its number.
std::string runOf(const zv_bbseg& segment) {
    const std::string name = fileNameOf(segment.path);
    return name.substr(0, name.rfind("-seg"));
}

bool sameSession(const Span& left, const Span& right) {
    return left.key == right.key && left.deltaB == right.deltaB && left.hasEpochAndD == right.hasEpochAndD &&
           (!left.hasEpochAndD || (left.epoch == right.epoch && left.d == right.d));
}

/// Whether the holder serves every frame of `copy` that the copy serves: each frame that it lists as a gap the copy
/// lists too, as silence that the card heard is zeros as well as the frames that a gap lost. A holder that lists more
/// gaps than a sidecar can serves none.
bool servesWhatItServes(const zv_bbseg& copy, const zv_bbseg& holder) {
    if (holder.gapsOverflowed) return false;
    return std::ranges::all_of(holder.gaps, [&](const zv_range& gap) {
        const zv_range frames = zv_range{holder.c0 + gap.from, holder.c0 + gap.to}.clippedTo(copy.extent());
        return frames.empty() || std::ranges::any_of(copy.gaps, [&](const zv_range& own) {
                   return frames.clippedTo({copy.c0 + own.from, copy.c0 + own.to}) == frames;
               });
    });
}

/// Whether every frame of `copy` lies in `holder` and carries the same tag there: the same run, card epoch and C,
/// and for each of its sessions one of the holder's that reaches over the same frames.
bool liesWithin(const zv_bbseg& copy, const zv_bbseg& holder) {
    if (copy.frames == 0 || copy.cardEpoch != holder.cardEpoch || copy.compensation != holder.compensation ||
        copy.extent().clippedTo(holder.extent()) != copy.extent() || runOf(copy) != runOf(holder) ||
        !servesWhatItServes(copy, holder)) {
        return false;
    }
    return std::ranges::all_of(copy.spans, [&](const Span& span) {
        const zv_range frames = copy.framesOf(span);
        return frames.empty() || std::ranges::any_of(holder.spans, [&](const Span& other) {
                   return sameSession(span, other) && frames.clippedTo(holder.framesOf(other)) == frames;
               });
    });
}

/// Whether two descriptors lead to one file, as two paths to a disk mounted twice, or to a folder bound elsewhere, do:
/// the file is no copy of itself.
bool isOneFile(int left, int right) {
    struct stat one{};
    struct stat other{};
    return ::fstat(left, &one) != 0 || ::fstat(right, &other) != 0 ||
           (one.st_dev == other.st_dev && one.st_ino == other.st_ino);
}

/// Drops `copy`, which `holderPath` holds whole.
void drop(zv_bb& box, zv_bbseg& copy, const std::string& holderPath, DroppedCopies& dropped) {
    if (const int error = deleteSegmentFilesInTime(box.calls, copy.path)) {
        zv_logf(box.log, "ЧЁРНЫЙ ЯЩИК: %s — копия %s, но не удалить: %s — кадры в описи дважды", copy.path.c_str(),
                holderPath.c_str(), errnoText(error).c_str());
        return;
    }
    copy.gone = true;
    ++dropped.segments;
    dropped.bytes += copy.bytesOnDisk;
    box.totals.freedBytes += copy.bytesOnDisk;
    zv_logf(box.log,
            "ЧЁРНЫЙ ЯЩИК: все %" PRIu64 " кадров (%.1f с) %s есть и в %s — бит в бит, под теми же сессиями; "
            "копию удалил, чтобы их не держать, не описывать и не досылать дважды",
            copy.frames, box.seconds(copy.frames), copy.path.c_str(), holderPath.c_str());
}

/// Whether the holder whose frames were compared still stands, where a retention pass may have let it go meanwhile.
bool holderStands(const zv_bb& box, const CopyCheck& check) {
    if (check.holder > 0) return !box.inventory[check.holder - 1].gone;
    return (box.writer.isOpen() && box.writer.path == check.holderPath) ||
           std::ranges::any_of(box.inventory, [&](const zv_bbseg& segment) {
               return segment.path == check.holderPath && !segment.gone;
           });
}

/// Begins to compare the record `next` with the first holder from `holder` on that may hold it. False when none may.
bool beginComparison(zv_bb& box, CopyCheck& check, const zv_bbseg& copy) {
    for (; check.holder <= box.inventory.size(); ++check.holder) {
        const bool open = check.holder == 0;
        if (open && !box.writer.isOpen()) continue;
        const zv_bbseg holder = open ? describeOpenSegment(box) : box.inventory[check.holder - 1];
        if ((!open && &box.inventory[check.holder - 1] == &copy) || holder.gone || holder.bad ||
            !liesWithin(copy, holder))
            continue;
        check.copyFile = openAudioInTime(box.calls, copy);
        check.holderFile = open ? os::FileDescriptor(::fcntl(box.writer.file.get(), F_DUPFD_CLOEXEC, 0))
                                : openAudioInTime(box.calls, holder);
        if (!check.copyFile || !check.holderFile || isOneFile(check.copyFile.get(), check.holderFile.get())) continue;
        check.holderPath = holder.path;
        check.offset = copy.c0 - holder.c0;
        check.frame = 0;
        check.comparing = true;
        return true;
    }
    return false;
}

/// Compares the next frames of the comparison under way, at most `mostFrames`. False once they differ, or either
/// file fails to give them.
bool compareFrames(zv_bb& box, CopyCheck& check, const zv_bbseg& copy, std::uint64_t mostFrames) {
    std::vector<float> copied(kCompareFrames * kStereo);
    std::vector<float> held(kCompareFrames * kStereo);
    for (const std::uint64_t end = check.frame + std::min(mostFrames, copy.frames - check.frame); check.frame < end;) {
        const auto frames = static_cast<std::int64_t>(std::min(kCompareFrames, end - check.frame));
        const std::span<float> mine = std::span(copied).first(frames * kStereo);
        const std::span<float> theirs = std::span(held).first(frames * kStereo);
        if (readFrames(box.calls, check.copyFile.get(), check.frame, mine) != frames ||
            readFrames(box.calls, check.holderFile.get(), check.offset + check.frame, theirs) != frames ||
            std::memcmp(mine.data(), theirs.data(), mine.size_bytes()) != 0) {
            return false;
        }
        check.frame += static_cast<std::uint64_t>(frames);
    }
    return true;
}

void endComparison(CopyCheck& check) {
    check.comparing = false;
    check.copyFile.reset();
    check.holderFile.reset();
}

void nextCopy(CopyCheck& check) {
    endComparison(check);
    ++check.next;
    check.holder = 0;
}

} // namespace

void queueCopies(zv_bb& box, std::size_t firstFound) {
    CopyCheck& check = box.copies;
    if (!check.isDue()) check.next = firstFound;
    check.end = box.inventory.size();
}

DroppedCopies stepCopies(zv_bb& box, std::uint64_t mostFrames) {
    DroppedCopies dropped;
    CopyCheck& check = box.copies;
    while (check.isDue() && mostFrames > 0) {
        zv_bbseg& copy = box.inventory[check.next];
        // What this run recorded is no segment that a disk brought back.
        if (copy.gone || copy.bad || copy.recordedThisRun) {
            nextCopy(check);
            continue;
        }
        if (!check.comparing && !beginComparison(box, check, copy)) {
            nextCopy(check);
            continue;
        }
        const std::uint64_t before = check.frame;
        if (!compareFrames(box, check, copy, mostFrames)) {
            endComparison(check);
            ++check.holder;
            continue;
        }
        mostFrames -= std::min(mostFrames, std::max<std::uint64_t>(check.frame - before, 1));
        if (check.frame < copy.frames) continue;
        if (holderStands(box, check)) {
            drop(box, copy, check.holderPath, dropped);
            nextCopy(check);
        } else {
            endComparison(check);
            ++check.holder;
        }
    }
    return dropped;
}

DroppedCopies dropCopies(zv_bb& box, std::size_t firstFound) {
    queueCopies(box, firstFound);
    return stepCopies(box, kNoUpperBound);
}

} // namespace zv::blackbox
