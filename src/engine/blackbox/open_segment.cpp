#include "engine/blackbox/open_segment.h"

#include "engine/blackbox/caf_file.h"
#include "engine/blackbox/files.h"
#include "engine/blackbox/sidecar.h"
#include "engine/util/cycle_code.h"
#include "engine/util/directories.h"
#include "engine/util/format.h"
#include "engine/util/saturate.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cinttypes>
#include <fcntl.h>
#include <span>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace zv {
namespace blackbox {
namespace {

constexpr std::size_t kMaxPostponedSidecars = 8;
constexpr std::size_t kMaxCarriedGaps = 64;

zv_bbseg describe(zv_bb& box, std::uint64_t frames, bool open) {
    const Writer& writer = box.writer;
    zv_bbseg segment{.path = writer.path,
                     .c0 = writer.c0,
                     .frames = frames,
                     .compensation = box.take->compensation,
                     .cardEpoch = writer.cardEpoch,
                     .spans = seg_spans(box, writer.c0, frames, writer.cardEpoch, open),
                     .modified = wallSeconds(),
                     .passedAtModified = passedSeconds(),
                     .recordedThisRun = true,
                     .confirmed = writer.confirmed};
    for (const Gap& gap : writer.gaps) segment.listGap(gap);
    return segment;
}

std::string sidecarText(const zv_bb& box, const zv_bbseg& segment) {
    return formatSidecar({.file = fileNameOf(segment.path),
                          .sampleRate = box.take->sampleRate,
                          .card = box.take->cardName,
                          .cardEpoch = segment.cardEpoch,
                          .c0 = segment.c0,
                          .compensation = segment.compensation,
                          .frames = segment.frames,
                          .spans = segment.spans,
                          .gaps = box.writer.gaps});
}

bool hasFile(const std::string& path) {
    struct stat status{};
    return statFile(path, status) == 0;
}

bool json_put(zv_bb& box, const std::string& path, const std::string& text) {
    const Replacement replacement = replaceFileSaying(path, text, Durability::cached);
    const int error = replacement.error;
    const int previousError = std::exchange(box.sidecars.error, error);
    if (error != 0 && previousError == 0) {
        zv_logf(box.log, "!!! ЧЁРНЫЙ ЯЩИК: .json не пишется: errno %d (%s) — %s (%s: %s)", error,
                errnoText(error).c_str(), hasFile(path) ? "прежний .json цел" : "прежнего .json нет",
                replacement.failedStep, path.c_str());
    } else if (error == 0 && previousError != 0) {
        zv_logf(box.log, "ЧЁРНЫЙ ЯЩИК: .json снова пишется");
    }
    return error == 0;
}

void storeFinalSidecar(zv_bb& box, const zv_bbseg& segment) {
    Sidecars::Postponed sidecar{sidecarPathOf(segment.path), sidecarText(box, segment)};
    if (json_put(box, sidecar.path, sidecar.text)) return;

    if (box.sidecars.postponed.size() == kMaxPostponedSidecars) {
        zv_logf(box.log, "!!! ЧЁРНЫЙ ЯЩИК: .json закрытого сегмента %d не записан, отложенных уже %zu — %s",
                box.writer.segmentNumber, kMaxPostponedSidecars,
                hasFile(sidecar.path) ? "на диске остался прежний" : "на диске его нет");
        return;
    }
    if (isFolderThere(folderOf(sidecar.path)))
        zv_logf(box.log, "ЧЁРНЫЙ ЯЩИК: .json закрытого сегмента %d не записан — пробую снова каждые 5 с",
                box.writer.segmentNumber);
    else
        zv_logf(box.log,
                "ЧЁРНЫЙ ЯЩИК: .json закрытого сегмента %d не записан — допишу, когда папка снова будет доступна",
                box.writer.segmentNumber);
    box.sidecars.postponed.push_back(std::move(sidecar));
}

struct NewFile {
    os::FileDescriptor file;
    std::string path;
    int number = 0;
    int error = 0;
};

/// A run that starts within a second of the last has the same base name, so a name that exists is never reused.
NewFile createNextFile(const zv_bb& box) {
    NewFile next{.number = box.writer.segmentNumber};
    do {
        ++next.number;
        next.path = formatted("%s/%s-seg%02d.caf", box.folders.current.c_str(), box.baseName.c_str(), next.number);
        next.file = fopen_private(next.path, IfExists::fail);
    } while (!next.file && errno == EEXIST);

    if (!next.file) {
        next.error = lastErrorOrIo();
    } else if (zv_caf_write_header(next.file.get(), kStereo, box.take->sampleRate) != 0) {
        next.error = lastErrorOrIo();
        static_cast<void>(removeFile(next.path));
    }
    return next;
}

/// Makes `file` the one that the writer writes, with its number on its disk for the turns' look at its name.
void writeInto(Writer& writer, os::FileDescriptor file) {
    writer.file = std::move(file);
    writer.fileNumber.reset();
    if (struct stat status{}; ::fstat(writer.file.get(), &status) == 0)
        writer.fileNumber = Writer::FileNumber{.device = status.st_dev, .inode = status.st_ino};
}

void beginCardEpoch(Writer& writer, const TakeRecord& take) {
    writer.cardEpoch = take.cardEpoch.load();
    writer.epochStart = take.captureStart.load();
    writer.c0 = writer.epochStart;
    writer.frames = 0;
    writer.gaps.clear();
    zv_rs_clear(writer.confirmed);
    writer.skipsRead = take.skips.count();
}

/// Ends the writer's gap list at its frame count, and returns what lies beyond, counted from there. A mark at the end
/// of a card epoch's last segment stays in it, as nothing follows to take it.
std::vector<Gap> splitGapsAtEnd(Writer& writer, bool endsCardEpoch) {
    const std::uint64_t end = writer.frames;
    const auto liesBeyond = [&](const Gap& gap) {
        return gap.at > end || (gap.at == end && (gap.frames > 0 || !endsCardEpoch));
    };
    std::vector<Gap> carried;
    for (Gap& gap : writer.gaps) {
        if (liesBeyond(gap)) {
            carried.push_back({gap.at - end, gap.frames, gap.kind});
        } else if (gap.at + gap.frames > end) {
            carried.push_back({0, gap.at + gap.frames - end, gap.kind});
            gap.frames = end - gap.at;
        }
    }
    std::erase_if(writer.gaps, liesBeyond);
    carried.resize(std::min(carried.size(), kMaxCarriedGaps));
    return carried;
}

/// Gives the file its full length and final header. Returns the frames it holds.
std::uint64_t finishAudio(zv_bb& box) {
    const int descriptor = box.writer.file.get();
    std::uint64_t frames = box.writer.frames;
    const off_t size = sizeOfFile(descriptor);
    if (size >= 0 && size < offsetOfFrame(frames) && ::ftruncate(descriptor, offsetOfFrame(frames)) != 0) {
        zv_logf(box.log, "ЧЁРНЫЙ ЯЩИК: файл не продлить до %" PRIu64 " кадров (%s) — в заголовке %" PRIu64, frames,
                errnoText(errno).c_str(), framesInFile(size));
        frames = framesInFile(size);
    }
    if (zv_caf_finish(descriptor, frames, kStereo) != 0)
        zv_logf(box.log, "ЧЁРНЫЙ ЯЩИК: размер data в заголовке не записан: %s", errnoText(errno).c_str());
    return frames;
}

/// Copies up to `mostFrames` more of the open segment's frames into the file it moves to. Returns 0 or an errno.
int copyFrames(zv_bb& box, std::uint64_t mostFrames) {
    Writer& writer = box.writer;
    Move& move = *writer.move;
    const std::span<float> chunk(writer.chunk);
    for (const std::uint64_t end = move.frames + std::min(mostFrames, writer.frames - move.frames);
         move.frames < end;) {
        const std::uint64_t frames = std::min<std::uint64_t>(end - move.frames, chunk.size() / kStereo);
        const std::int64_t read = readFrames(writer.file.get(), move.frames, chunk.first(frames * kStereo));
        if (read < 0) return lastErrorOrIo();
        if (read == 0) { // the rest was never written: the close gives the file its length
            move.frames = writer.frames;
            return 0;
        }
        const auto count = static_cast<std::uint64_t>(read);
        if (const int error = writeFrames(move.file.get(), move.frames, chunk.first(count * kStereo))) return error;
        move.frames += count;
    }
    return 0;
}

void prepareFallback(zv_bb& box, const std::string& folder) {
    if (zv_mkdirs_mode(folder, S_IRWXU) != 0) {
        zv_logf(box.log, "!!! ЧЁРНЫЙ ЯЩИК: папка %s не создана: %s", folder.c_str(), errnoText(errno).c_str());
    } else if (zv_bb_protect(folder) != 0) {
        zv_logf(box.log, "ЧЁРНЫЙ ЯЩИК: папка %s: права или запрет бэкапа не поставлены: %s", folder.c_str(),
                errnoText(errno).c_str());
    }
}

/// Whether this process's table of mounted disks lists mount `id`. A table that cannot be read, or is larger than any
/// that a computer holds, counts as listing it.
bool mountIsListed(std::uint64_t id) {
    constexpr std::size_t kMostBytes = std::size_t{16} << 20;
    const os::FileDescriptor table(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
    if (!table) return true;
    std::string text;
    std::array<char, 65536> block{};
    for (ssize_t read = 0; (read = ::read(table.get(), block.data(), block.size())) != 0;) {
        if (read < 0 && errno == EINTR) continue;
        if (read < 0 || text.size() + static_cast<std::size_t>(read) > kMostBytes) return true;
        text.append(block.data(), static_cast<std::size_t>(read));
    }
    // Each line begins with the mount's number and a space.
    const std::string number = std::to_string(id) + ' ';
    for (std::size_t line = 0; line < text.size();) {
        if (text.compare(line, number.size(), number) == 0) return true;
        const std::size_t end = text.find('\n', line);
        if (end == std::string::npos) break;
        line = end + 1;
    }
    return false;
}

} // namespace

bool isOnAnUnmountedDisk(int descriptor) {
    struct statx status{};
    if (::statx(descriptor, "", AT_EMPTY_PATH, STATX_MNT_ID, &status) != 0 || (status.stx_mask & STATX_MNT_ID) == 0)
        return false;
    return !mountIsListed(status.stx_mnt_id);
}

ZV_TURN_CODE const std::vector<SessionEntry>& sessionsOfCardEpoch(zv_bb& box, std::uint32_t cardEpoch) {
    Writer& writer = box.writer;
    // Read before the copy: a change between the two makes the copy newer than its revision, never older.
    const std::uint64_t revision = box.take->sessions.revision();
    if (writer.sessionsRevision != revision || writer.sessionsEpoch != cardEpoch) {
        box.take->sessions.copyCardEpoch(cardEpoch, writer.sessions);
        writer.sessionsRevision = revision;
        writer.sessionsEpoch = cardEpoch;
    }
    return writer.sessions;
}

std::vector<Span> seg_spans(zv_bb& box, std::uint64_t c0, std::uint64_t frames, std::uint32_t cardEpoch, bool open) {
    const std::vector<SessionEntry>& entries = sessionsOfCardEpoch(box, cardEpoch);

    std::vector<Span> spans;
    const auto add = [&](const SessionEntry& entry, std::uint64_t from) {
        // A later anchoring that starts before an earlier one has replaced it; a sidecar's spans must ascend.
        const auto start = saturatingCast<std::int64_t>(from);
        while (!spans.empty() && spans.back().from >= start) spans.pop_back();
        if (spans.size() < kMaxSpans)
            spans.push_back({start, Span::kOpen, entry.deltaB, entry.key(), entry.epoch, entry.d, entry.hasEpochAndD});
    };
    for (const SessionEntry& entry : entries) {
        if (entry.takeStart <= c0)
            add(entry, 0);
        else if (open || entry.takeStart < c0 + frames)
            add(entry, entry.takeStart - c0);
    }
    chainSpans(spans, open ? Span::kOpen : static_cast<std::int64_t>(frames));
    return spans;
}

zv_bbseg describeOpenSegment(zv_bb& box) {
    return describe(box, box.writer.frames, true);
}

ZV_TURN_CODE bool writerIsOnCardEpoch(const zv_bb& box) {
    const Writer& writer = box.writer;
    // The callback moves the start before it raises the epoch, so the start is the earlier sign of a restart.
    return writer.segmentNumber > 0 && writer.cardEpoch == box.take->cardEpoch.load() &&
           writer.epochStart == box.take->captureStart.load();
}

bool open_segment(zv_bb& box, bool inEndedEpoch) {
    Writer& writer = box.writer;
    NewFile next = createNextFile(box);
    const int previousError = std::exchange(writer.openError, next.error);
    publishWriterError(box);
    if (next.error != 0) {
        if (previousError == 0) {
            zv_logf(box.log, "!!! ЧЁРНЫЙ ЯЩИК: не открыть %s: errno %d (%s) — пробую снова; звук и TAKE идут",
                    next.path.c_str(), next.error, errnoText(next.error).c_str());
        }
        return false;
    }
    if (previousError != 0) zv_logf(box.log, "ЧЁРНЫЙ ЯЩИК: сегмент открылся после отказа");

    const bool continuation = inEndedEpoch || writerIsOnCardEpoch(box);
    if (!continuation) beginCardEpoch(writer, *box.take);
    writeInto(writer, std::move(next.file));
    writer.path = std::move(next.path);
    writer.segmentNumber = next.number;
    zv_logf(box.log, "ЧЁРНЫЙ ЯЩИК: сегмент %d → %s (c0 = %" PRIu64 ", эпоха карты %u%s)", writer.segmentNumber,
            writer.path.c_str(), writer.c0, writer.cardEpoch, continuation ? ", продолжение предыдущего" : "");
    // Audio without a sidecar can be neither resent nor inventoried after a crash.
    zv_bb_write_json(box);
    return true;
}

void close_segment(zv_bb& box, bool endsCardEpoch) {
    Writer& writer = box.writer;
    if (!writer.isOpen()) return;
    // A segment on its way to a new file ends there, so that its sidecar describes a file at its name.
    if (writer.move) static_cast<void>(moveToNewFile(box, kNoUpperBound, true));
    std::vector<Gap> carriedGaps = splitGapsAtEnd(writer, endsCardEpoch);

    zv_bbseg& segment = box.inventory.emplace_back(describe(box, finishAudio(box), false));
    zv_rs_keep(segment.confirmed, segment.c0, segment.c0 + segment.frames);
    if (struct stat status{}; ::fstat(writer.file.get(), &status) == 0) segment.identity = identityOf(status);
    storeFinalSidecar(box, segment);
    writer.file.reset();
    writer.fileNumber.reset();
    segment.bytesOnDisk = seg_bytes(segment.path);
    zv_logf(box.log, "ЧЁРНЫЙ ЯЩИК: сегмент %d закрыт, %" PRIu64 " кадров (%.1f с), дыр %zu%s", writer.segmentNumber,
            segment.frames, box.seconds(segment.frames), writer.gaps.size(),
            writer.failure ? " — ЗАПИСЬ ОТКАЗЫВАЛА ДО КОНЦА" : "");
    box.retention.askForPass();

    writer.c0 = writer.position();
    writer.frames = 0;
    writer.gaps = std::move(carriedGaps);
    zv_rs_keep(writer.confirmed, writer.c0, kNoUpperBound);
}

SegmentName whereItsNameLeads(const zv_bb& box) {
    const Writer& writer = box.writer;
    // Nearly every turn the name still leads to the open file, whose number on its disk is known from when it opened:
    // one look settles it, with no folder opened. Through the folder the name can only lead there too, or not be
    // reached, which counts as at its name as well, unless no name can reach the file at all.
    struct stat named{};
    const auto isOpenFile = [](const struct stat& status, dev_t device, ino_t inode) {
        return status.st_dev == device && status.st_ino == inode;
    };
    if (writer.fileNumber && ::lstat(writer.path.c_str(), &named) == 0 &&
        isOpenFile(named, writer.fileNumber->device, writer.fileNumber->inode)) {
        return SegmentName::leadsToIt;
    }
    if (isOnAnUnmountedDisk(writer.file.get())) return SegmentName::leadsToNoDisk;
    struct stat open{};
    // A disk that went away, which the writes will show.
    if (::fstat(writer.file.get(), &open) != 0) return SegmentName::leadsToIt;
    if (open.st_nlink == 0) return SegmentName::leadsElsewhere;
    if (!writer.fileNumber && ::lstat(writer.path.c_str(), &named) == 0 && isOpenFile(named, open.st_dev, open.st_ino))
        return SegmentName::leadsToIt;
    // A folder that is away took the file with it.
    const FileInFolder place = locate(writer.path);
    if (!place.folder) return SegmentName::leadsToIt;
    if (::fstatat(place.folder.get(), place.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0)
        return errno != ENOENT ? SegmentName::leadsToIt : SegmentName::leadsElsewhere;
    return isOpenFile(named, open.st_dev, open.st_ino) ? SegmentName::leadsToIt : SegmentName::leadsElsewhere;
}

bool leaveTheUnmountedDisk(zv_bb& box) {
    Folders& folders = box.folders;
    Writer& writer = box.writer;
    const std::string disk = folderOf(writer.path);
    // Left already, when an earlier move to the fallback failed: it is tried there again.
    if (folders.current != disk && folders.away == disk) return true;
    if (folders.fallback.empty()) {
        if (!std::exchange(writer.unmountedDiskReported, true)) {
            zv_logf(box.log,
                    "!!! ЧЁРНЫЙ ЯЩИК: диск папки %s отмонтирован, а сегмент %d пишется на него дальше: запасной "
                    "папки нет; записанное туда прочтётся, только когда диск смонтируют снова",
                    disk.c_str(), writer.segmentNumber);
        }
        return false;
    }
    const std::string fallback = std::exchange(folders.fallback, {});
    ++box.totals.fallovers;
    zv_logf(box.log,
            "!!! ЧЁРНЫЙ ЯЩИК: диск папки %s отмонтирован, к сегменту %d не ведёт ни одно имя — переключаюсь на Mac "
            "(%s), переношу туда записанное (%.1f с) и пишу дальше; выбор не забыт, туда — со следующего запуска "
            "звука",
            disk.c_str(), writer.segmentNumber, fallback.c_str(), box.seconds(writer.frames));
    prepareFallback(box, fallback);
    zv_bb_set_away(box, folders.current);
    const std::string failing = std::exchange(folders.current, fallback);
    std::erase(folders.old, fallback);
    zv_bb_add_old_dir(box, failing);
    return true;
}

MoveStep moveToNewFile(zv_bb& box, std::uint64_t mostFrames, bool reportFailure, MoveReason reason) {
    Writer& writer = box.writer;
    const auto fail = [&](int error) {
        const MoveReason why = writer.move ? writer.move->reason : reason;
        if (writer.move) static_cast<void>(removeFile(writer.move->path));
        writer.move.reset();
        if (reportFailure) {
            zv_logf(box.log,
                    "!!! ЧЁРНЫЙ ЯЩИК: сегмент %d (%s) %s, а в новый файл не перенести: errno %d (%s) — пишу в прежний, "
                    "пробую снова",
                    writer.segmentNumber, writer.path.c_str(),
                    why == MoveReason::diskUnmounted ? "на отмонтированном диске" : "удалён или подменён не нами",
                    error, errnoText(error).c_str());
        }
        return MoveStep::failed;
    };
    if (!writer.move) {
        NewFile next = createNextFile(box);
        if (next.error != 0) return fail(next.error);
        writer.move =
            Move{.file = std::move(next.file), .path = std::move(next.path), .number = next.number, .reason = reason};
    }
    if (const int error = copyFrames(box, mostFrames)) return fail(error);
    if (writer.move->frames < writer.frames) return MoveStep::copying;

    Move move = std::move(*writer.move);
    writer.move.reset();
    const std::string lost = std::exchange(writer.path, std::move(move.path));
    const int lostNumber = std::exchange(writer.segmentNumber, move.number);
    writeInto(writer, std::move(move.file));
    if (move.reason == MoveReason::diskUnmounted) {
        // The old file and its sidecar stay on the unmounted disk: whatever stands at their names now is not ours.
        writer.unmountedDiskReported = false;
        zv_logf(box.log,
                "!!! ЧЁРНЫЙ ЯЩИК: сегмент %d с отмонтированного диска (%s) — записанное (%.1f с) перенёс в сегмент %d "
                "→ %s, пишу дальше туда",
                lostNumber, lost.c_str(), box.seconds(writer.frames), writer.segmentNumber, writer.path.c_str());
        zv_bb_write_json(box);
        return MoveStep::done;
    }
    // Our sidecar at the old name describes a file that is no longer there.
    if (struct stat status{}; statFile(sidecarPathOf(lost), status) == 0 && isOwnFile(status))
        static_cast<void>(removeFile(sidecarPathOf(lost)));
    zv_logf(box.log,
            "!!! ЧЁРНЫЙ ЯЩИК: сегмент %d (%s) удалён или подменён не нами — записанное (%.1f с) перенёс в сегмент %d "
            "→ %s, пишу дальше туда",
            lostNumber, lost.c_str(), box.seconds(writer.frames), writer.segmentNumber, writer.path.c_str());
    zv_bb_write_json(box);
    return MoveStep::done;
}

bool rotate_to(zv_bb& box, const std::string& folder, bool inEndedEpoch) {
    close_segment(box);
    box.folders.current = folder;
    return open_segment(box, inEndedEpoch);
}

bool fall_over(zv_bb& box, int error, bool inEndedEpoch) {
    Folders& folders = box.folders;
    if (folders.fallback.empty()) return false;
    const std::string failing = folders.current;
    const std::string fallback = std::exchange(folders.fallback, {});
    ++box.totals.fallovers;

    const std::uint64_t position =
        inEndedEpoch || writerIsOnCardEpoch(box) ? box.writer.position() : box.take->captureStart.load();
    zv_logf(box.log,
            "!!! ЧЁРНЫЙ ЯЩИК: запись в выбранную папку %s отказала: errno %d (%s) — переключаюсь на Mac (%s), "
            "дописываю из памяти с кадра %" PRIu64 " (отставание %.1f с, память держит %.1f с); выбор не забыт, "
            "туда — со следующего запуска звука",
            failing.c_str(), error, errnoText(error).c_str(), fallback.c_str(), position,
            box.seconds(zv_range{position, box.take->captureNext.load()}.length()),
            box.seconds(TakeRecord::kRingFrames));
    prepareFallback(box, fallback);
    zv_bb_set_away(box, failing);

    const bool opened = rotate_to(box, fallback, inEndedEpoch);
    std::erase(folders.old, fallback);
    zv_bb_add_old_dir(box, failing);
    if (opened) zv_logf(box.log, "ЧЁРНЫЙ ЯЩИК: пишу на Mac: %s", box.writer.path.c_str());
    return opened;
}

void storePostponedSidecars(zv_bb& box) {
    std::erase_if(box.sidecars.postponed, [&](const Sidecars::Postponed& sidecar) {
        if (!json_put(box, sidecar.path, sidecar.text)) return false;
        zv_logf(box.log, "ЧЁРНЫЙ ЯЩИК: отложенный %s дописан", sidecar.path.c_str());
        return true;
    });
}

void publishWriterError(zv_bb& box) {
    const Writer& writer = box.writer;
    const int error = writer.openError == 0 && writer.failure ? writer.failure->error : writer.openError;
    box.take->figures.writeError = error;
    box.take->setTrouble(trouble::kBlackboxError, error != 0);
}

} // namespace blackbox

void zv_bb_write_json(zv_bb& box) {
    using namespace blackbox;
    if (!box.writer.isOpen()) return;
    box.sidecars.sessionRevision = box.take->sessions.revision();
    json_put(box, sidecarPathOf(box.writer.path), sidecarText(box, describeOpenSegment(box)));
}

} // namespace zv
