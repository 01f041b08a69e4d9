#include "engine/blackbox/copies.h"

#include "engine/blackbox/caf_file.h"
#include "engine/blackbox/files.h"
#include "engine/blackbox/open_segment.h"
#include "engine/util/format.h"
#include "engine/util/frame_ring.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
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

/// Whether the files hold the same samples at the frames of `copy`. `openFile` is the descriptor of the segment being
/// written when `holder` is that one, else -1.
bool holdsTheSameSamples(zv_bb& box, const zv_bbseg& copy, const zv_bbseg& holder, int openFile) {
    const os::FileDescriptor copyFile = zv_bbseg_open_audio(copy);
    os::FileDescriptor closedFile;
    if (openFile < 0) closedFile = zv_bbseg_open_audio(holder);
    const int holderFile = openFile >= 0 ? openFile : closedFile.get();
    if (!copyFile || holderFile < 0 || isOneFile(copyFile.get(), holderFile)) return false;

    std::vector<float> copied(kCompareFrames * kStereo);
    std::vector<float> held(kCompareFrames * kStereo);
    const std::uint64_t offset = copy.c0 - holder.c0;
    for (std::uint64_t frame = 0; frame < copy.frames; frame += kCompareFrames) {
        const auto frames = static_cast<std::int64_t>(std::min(kCompareFrames, copy.frames - frame));
        const std::span<float> mine = std::span(copied).first(frames * kStereo);
        const std::span<float> theirs = std::span(held).first(frames * kStereo);
        if (readFrames(box.calls, copyFile.get(), frame, mine) != frames ||
            readFrames(box.calls, holderFile, offset + frame, theirs) != frames ||
            std::memcmp(mine.data(), theirs.data(), mine.size_bytes()) != 0) {
            return false;
        }
    }
    return true;
}

} // namespace

DroppedCopies dropCopies(zv_bb& box, std::size_t firstFound) {
    DroppedCopies dropped;
    const std::optional<zv_bbseg> open = box.writer.isOpen() ? std::optional(describeOpenSegment(box)) : std::nullopt;
    for (std::size_t at = firstFound; at < box.inventory.size(); ++at) {
        zv_bbseg& copy = box.inventory[at];
        if (copy.gone || copy.bad) continue;
        const auto holds = [&](const zv_bbseg& holder, int openFile) {
            return &holder != &copy && !holder.gone && !holder.bad && liesWithin(copy, holder) &&
                   holdsTheSameSamples(box, copy, holder, openFile);
        };
        const zv_bbseg* holder = open && holds(*open, box.writer.file.get()) ? &*open : nullptr;
        for (auto other = box.inventory.begin(); holder == nullptr && other != box.inventory.end(); ++other) {
            if (holds(*other, -1)) holder = &*other;
        }
        if (holder == nullptr) continue;

        if (const int error = deleteSegmentFiles(copy.path)) {
            zv_logf(box.log, "ЧЁРНЫЙ ЯЩИК: %s — копия %s, но не удалить: %s — кадры в описи дважды", copy.path.c_str(),
                    holder->path.c_str(), errnoText(error).c_str());
            continue;
        }
        copy.gone = true;
        ++dropped.segments;
        dropped.bytes += copy.bytesOnDisk;
        box.totals.freedBytes += copy.bytesOnDisk;
        zv_logf(box.log,
                "ЧЁРНЫЙ ЯЩИК: все %" PRIu64 " кадров (%.1f с) %s есть и в %s — бит в бит, под теми же сессиями; "
                "копию удалил, чтобы их не держать, не описывать и не досылать дважды",
                copy.frames, box.seconds(copy.frames), copy.path.c_str(), holder->path.c_str());
    }
    return dropped;
}

} // namespace zv::blackbox
