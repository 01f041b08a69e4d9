#include "engine/blackbox/open_segment.h"

#include "engine/blackbox/bounded_calls.h"
#include "engine/blackbox/caf_file.h"
#include "engine/blackbox/files.h"
#include "engine/blackbox/sidecar.h"
#include "engine/util/cycle_code.h"
#include "engine/util/directories.h"
#include "engine/util/format.h"
#include "engine/util/saturate.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <fcntl.h>
#include <optional>
#include <span>
#include <string>
#include <sys/stat.h>
#include <tuple>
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

/// Whether the file is there, as far as its disk answers in time.
bool hasFile(zv_bb& box, const std::string& path) {
    return onDiskOf(box.calls, folderOf(path),
                    [path] {
                        struct stat status{};
                        return statFile(path, status) == 0;
                    })
        .value_or(false);
}

bool json_put(zv_bb& box, const std::string& path, const std::string& text) {
    const Replacement replacement = onDiskOf(box.calls, folderOf(path), [path, text] {
                                        return replaceFileSaying(path, text, Durability::cached);
                                    }).value_or(Replacement{ETIMEDOUT, "диск не ответил вовремя"});
    const int error = replacement.error;
    const int previousError = std::exchange(box.sidecars.error, error);
    if (error != 0 && previousError == 0) {
        zv_logf(box.log, "!!! ЧЁРНЫЙ ЯЩИК: .json не пишется: errno %d (%s) — %s (%s: %s)", error,
                errnoText(error).c_str(), hasFile(box, path) ? "прежний .json цел" : "прежнего .json нет",
                replacement.failedStep, path.c_str());
    } else if (error == 0 && previousError != 0) {
        zv_logf(box.log, "ЧЁРНЫЙ ЯЩИК: .json снова пишется");
    }
    return error == 0;
}

/// The disk of the writer's file, where known.
std::optional<dev_t> writersDisk(const Writer& writer) {
    return writer.fileNumber ? std::optional(writer.fileNumber->device) : std::nullopt;
}

/// Whether a read or write of samples into the writer's file hangs: any other call on that disk would hang as well.
bool writersDiskHangs(const zv_bb& box) {
    const std::optional<dev_t> disk = writersDisk(box.writer);
    return disk && box.calls.hangsOn(*disk);
}

/// Closes the writer's file on its disk's thread: on a network share a close may flush, and hang.
void closeWritersFile(zv_bb& box) {
    Writer& writer = box.writer;
    if (const std::optional<dev_t> disk = writersDisk(writer)) box.calls.close(*disk, std::move(writer.file));
    writer.file.reset();
    writer.fileNumber.reset();
}

/// Stores the sidecar of the closing `segment`, or postpones it: at once where its disk hangs.
void storeFinalSidecar(zv_bb& box, const zv_bbseg& segment) {
    Sidecars::Postponed sidecar{sidecarPathOf(segment.path), sidecarText(box, segment), writersDisk(box.writer)};
    const bool diskHangs = sidecar.disk && box.calls.hangsOn(*sidecar.disk);
    if (!diskHangs && json_put(box, sidecar.path, sidecar.text)) return;

    if (box.sidecars.postponed.size() == kMaxPostponedSidecars) {
        zv_logf(box.log, "!!! ЧЁРНЫЙ ЯЩИК: .json закрытого сегмента %d не записан, отложенных уже %zu — %s",
                box.writer.segmentNumber, kMaxPostponedSidecars,
                hasFile(box, sidecar.path) ? "на диске остался прежний" : "на диске его нет");
        return;
    }
    if (!diskHangs && isFolderThereInTime(box.calls, folderOf(sidecar.path)))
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
    std::optional<FileNumber> fileNumber;
    std::string path;
    int number = 0;
    int error = 0;
};

/// A segment file made on its disk's thread, which removes it there when it is dropped unclaimed: an open given up
/// that makes the file at last has a caller that went on without it, and the file, with no sidecar, would count at the
/// next start as a take that nothing can read or resend.
struct MadeFile {
    NewFile made;

    explicit MadeFile(NewFile file) : made(std::move(file)) {}
    MadeFile(MadeFile&&) = default;
    MadeFile(const MadeFile&) = delete;
    MadeFile& operator=(const MadeFile&) = delete;
    MadeFile& operator=(MadeFile&&) = delete;
    ~MadeFile() {
        if (made.file) static_cast<void>(removeFile(made.path));
    }
};

/// A run that starts within a second of the last has the same base name, so a name that exists is never reused. Made on
/// the folder's disk's thread: a disk that hangs fails it with ETIMEDOUT.
NewFile createNextFile(zv_bb& box) {
    const std::string& folder = box.folders.current;
    const auto create = [folder, baseName = box.baseName, number = box.writer.segmentNumber,
                         rate = box.take->sampleRate] {
        NewFile next{.number = number};
        do {
            ++next.number;
            next.path = formatted("%s/%s-seg%02d.caf", folder.c_str(), baseName.c_str(), next.number);
            next.file = fopen_private(next.path, IfExists::fail);
        } while (!next.file && errno == EEXIST);

        if (!next.file) {
            next.error = lastErrorOrIo();
        } else if (zv_caf_write_header(next.file.get(), kStereo, rate) != 0) {
            next.error = lastErrorOrIo();
            static_cast<void>(removeFile(next.path));
            next.file.reset();
        } else if (struct stat status{}; statOpenFile(next.file.get(), status) == 0) {
            // Here too: a look at an open file on a network share may ask the server, and hang.
            next.fileNumber = FileNumber{.device = status.st_dev, .inode = status.st_ino};
        }
        return MadeFile(std::move(next));
    };
    std::optional<MadeFile> next = onDiskOf(box.calls, folder, create);
    if (next) return std::move(next->made);
    return {.path = formatted("%s/%s-seg%02d.caf", folder.c_str(), box.baseName.c_str(), box.writer.segmentNumber + 1),
            .number = box.writer.segmentNumber,
            .error = ETIMEDOUT};
}

/// Makes `file` the one that the writer writes, with its number on its disk, as its opening took it, for the turns'
/// look at its name.
void writeInto(Writer& writer, os::FileDescriptor file, std::optional<FileNumber> number) {
    writer.file = std::move(file);
    writer.fileNumber = number;
}

/// The card epoch that runs and the frame where it began, as one pair. The callback moves the start of a new epoch
/// before it raises the number, so a start read after the number may be the next epoch's already; the callback has then
/// recorded the end of the epoch read, with where it began.
std::pair<std::uint32_t, std::uint64_t> cardEpochAndStart(const TakeRecord& take) {
    const std::uint32_t epoch = take.cardEpoch.load();
    const std::uint64_t start = take.captureStart.load();
    if (take.endedEpochs.newest() >= epoch) {
        if (const std::optional<zv_range> ended = take.endedEpochs.find(epoch)) return {epoch, ended->from};
    }
    return {epoch, start};
}

void beginCardEpoch(Writer& writer, const TakeRecord& take) {
    std::tie(writer.cardEpoch, writer.epochStart) = cardEpochAndStart(take);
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

/// Gives the file its full length and final header, on its disk's thread. Returns the frames it holds. On a disk that
/// does not answer in time the header keeps its open length, which stands for the rest of the file, as the next start
/// reads it.
std::uint64_t finishAudio(zv_bb& box) {
    struct Finish {
        std::uint64_t frames = 0;
        off_t size = 0;
        int lengthError = 0;
        int headerError = 0;
    };
    // The disk's thread works on a copy of its own, which it closes, as a number that the writer closes may go to
    // another file meanwhile.
    const auto file = std::make_shared<os::FileDescriptor>(::fcntl(box.writer.file.get(), F_DUPFD_CLOEXEC, 0));
    const auto finish = [file, frames = box.writer.frames]() {
        Finish done{.frames = frames, .size = sizeOfFile(file->get())};
        if (done.size >= 0 && done.size < offsetOfFrame(frames) &&
            ::ftruncate(file->get(), offsetOfFrame(frames)) != 0) {
            done.lengthError = lastErrorOrIo();
            done.frames = framesInFile(done.size);
        }
        if (zv_caf_finish(file->get(), done.frames, kStereo) != 0) done.headerError = lastErrorOrIo();
        file->reset();
        return done;
    };
    const std::optional<Finish> done = box.writer.fileNumber && *file
                                           ? box.calls.bounded(box.writer.fileNumber->device, finish)
                                           : std::optional(finish());
    if (!done) {
        zv_logf(box.log, "ЧЁРНЫЙ ЯЩИК: диск не ответил вовремя — в заголовке сегмента открытая длина");
        return box.writer.frames;
    }
    if (done->lengthError != 0) {
        zv_logf(box.log, "ЧЁРНЫЙ ЯЩИК: файл не продлить до %" PRIu64 " кадров (%s) — в заголовке %" PRIu64,
                box.writer.frames, errnoText(done->lengthError).c_str(), done->frames);
    }
    if (done->headerError != 0)
        zv_logf(box.log, "ЧЁРНЫЙ ЯЩИК: размер data в заголовке не записан: %s", errnoText(done->headerError).c_str());
    return done->frames;
}

/// What tells the writer's file, which holds `frames`, from another put at its name, looked at on its disk's thread: a
/// look at an open file on a network share may ask the server, and hang. Where the disk does not answer, the file's
/// number there, known since it opened, tells it for the rest of the run, with a time that no file has.
FileIdentity identityOfWritersFile(zv_bb& box, std::uint64_t frames) {
    const Writer& writer = box.writer;
    // A copy of its own, as for `finishAudio`.
    const auto file = std::make_shared<os::FileDescriptor>(::fcntl(writer.file.get(), F_DUPFD_CLOEXEC, 0));
    const auto look = [file]() -> std::optional<FileIdentity> {
        struct stat status{};
        const bool looked = *file && statOpenFile(file->get(), status) == 0;
        file->reset();
        return looked ? std::optional(identityOf(status)) : std::nullopt;
    };
    if (!writer.fileNumber) return look().value_or(FileIdentity{});
    if (const auto looked = box.calls.bounded(writer.fileNumber->device, look)) return looked->value_or(FileIdentity{});
    return {.device = writer.fileNumber->device,
            .inode = writer.fileNumber->inode,
            .size = offsetOfFrame(frames),
            .modified = {.tv_sec = 0, .tv_nsec = -1}};
}

/// How many of the open segment's `frames` from its frame `frame` on the ring holds no longer: the first of them, as
/// the callback writes over the oldest; once the card has left the writer's epoch, all of them where an epoch after it
/// has written into the slots of any.
std::uint64_t framesPastTheRing(const zv_bb& box, std::uint64_t frame, std::uint64_t frames) {
    const TakeRecord& take = *box.take;
    const std::uint64_t first = box.writer.c0 + frame;
    const auto writtenOverBy = [&](std::uint64_t end) {
        const std::uint64_t lag = zv_range{first, end}.length();
        return std::min(frames, lag - std::min(lag, take.safeRingFrames()));
    };
    if (writerIsOnCardEpoch(box)) return writtenOverBy(take.captureNext.load());
    const std::optional<EndedEpoch> ended = writersEpochEnded(box);
    if (!ended) return frames;
    if (const std::uint64_t gone = writtenOverBy(ended->end)) return gone;
    return ringHoldsEndedEpoch(take, *ended, first, frames) ? 0 : frames;
}

/// Reads `samples` of the open segment from its frame `frame` on out of the ring, which holds them. Returns whether the
/// callback has left them alone meanwhile.
bool readFromRing(const zv_bb& box, std::uint64_t frame, std::span<float> samples) {
    zv_fring_read(box.take->ring, box.writer.c0 + frame, samples);
    // The copy is done before the callback's positions are read again, or they could vouch for slots read after.
    std::atomic_thread_fence(std::memory_order_acquire);
    return framesPastTheRing(box, frame, samples.size() / kStereo) == 0;
}

/// Lists `gap` among the lost frames of `gaps`, as part of one that it follows.
void addLostGap(std::vector<Gap>& gaps, const Gap& gap) {
    const auto adjoins = [&](const Gap& listed) {
        return listed.kind == GapKind::lost && listed.at + listed.frames == gap.at;
    };
    if (const auto last = std::ranges::find_if(gaps, adjoins); last != gaps.end())
        last->frames += gap.frames;
    else if (gaps.size() < kMaxGaps)
        gaps.push_back(gap);
}

/// Whether `frames` from `first` on lie in none of the ring's slots that an epoch wrote: `written` frames from its
/// `start` on.
bool liesClearOf(std::uint64_t start, std::uint64_t written, std::uint64_t first, std::uint64_t frames) {
    const std::uint64_t offset = (first - start) & (TakeRecord::kRingFrames - 1);
    return offset >= written && offset + frames <= TakeRecord::kRingFrames;
}

/// Gives up the next `frames` of a move that its disk no longer gives back: they stay zeros in the new file, listed
/// as lost there once the copy is whole.
void leaveUnread(Move& move, std::uint64_t frames) {
    addLostGap(move.gaps, {move.frames, frames, GapKind::lost});
    move.frames += frames;
    move.unreadFrames += frames;
}

/// Copies up to `mostFrames` more of the open segment's frames into the file it moves to. Returns 0 or an errno.
/// A disk that was unmounted lazily may fail too while its segment moves: what it no longer gives back comes from the
/// ring while the ring holds it, and is left as zeros with a gap where it does not, so that the move goes on to the
/// end and writing with it, rather than stay on a disk that nobody can read.
int copyFrames(zv_bb& box, std::uint64_t mostFrames) {
    Writer& writer = box.writer;
    Move& move = *writer.move;
    const std::span<float> chunk(writer.chunk);
    for (const std::uint64_t end = move.frames + std::min(mostFrames, writer.frames - move.frames);
         move.frames < end;) {
        const std::uint64_t frames = std::min<std::uint64_t>(end - move.frames, chunk.size() / kStereo);
        const std::span<float> samples = chunk.first(frames * kStereo);
        std::int64_t read = readFrames(box.calls, writer.file.get(), move.frames, samples);
        if (read < 0 && move.reason != MoveReason::diskUnmounted) return lastErrorOrIo();
        if (read < 0) {
            move.readError = lastErrorOrIo();
            if (const std::uint64_t gone = framesPastTheRing(box, move.frames, frames)) {
                leaveUnread(move, gone);
                continue;
            }
            // Written over while they were read: the next round leaves what is gone and takes the rest.
            if (!readFromRing(box, move.frames, samples)) continue;
            read = static_cast<std::int64_t>(frames);
            move.framesFromRing += frames;
        }
        if (read == 0) { // the rest was never written: the close gives the file its length
            move.frames = writer.frames;
            return 0;
        }
        const auto count = static_cast<std::uint64_t>(read);
        if (const int error = writeFrames(box.calls, move.file.get(), move.frames, chunk.first(count * kStereo)))
            return error;
        move.frames += count;
    }
    return 0;
}

/// Returns whether the folder is there, made or protected or not.
bool prepareFallback(zv_bb& box, const std::string& folder) {
    // On a disk that hangs too, the folder stays unmade, and the look every 5 s makes it once that disk answers.
    if (const int error = makeFoldersInTime(box.calls, folder, S_IRWXU)) {
        zv_logf(box.log, "!!! ЧЁРНЫЙ ЯЩИК: папка %s не создана: %s", folder.c_str(), errnoText(error).c_str());
        return false;
    }
    if (const int error = protectInTime(box.calls, folder)) {
        zv_logf(box.log, "ЧЁРНЫЙ ЯЩИК: папка %s: права или запрет бэкапа не поставлены: %s", folder.c_str(),
                errnoText(error).c_str());
    }
    return true;
}

/// Removes the copy that a move dropped, and closes it, on its disk's thread: a disk that fails the copy may hang as
/// well. A removal given up is made once the disk answers; one that could not begin, as the disk hung already, leaves
/// a file that holds only frames that the segment holds too.
void dropMove(zv_bb& box) {
    Move& move = *box.writer.move;
    const std::string folder = folderOf(move.path);
    if (const int error = inTime(box.calls, folder, [path = move.path] { return removeFile(path); });
        error != 0 && error != ENOENT) {
        zv_logf(box.log,
                "ЧЁРНЫЙ ЯЩИК: начатую копию %s не удалить: errno %d (%s) — в ней лишь то, что есть и в сегменте %d",
                move.path.c_str(), error, errnoText(error).c_str(), box.writer.segmentNumber);
    }
    if (const std::optional<dev_t> disk = knownDiskOf(folder)) box.calls.close(*disk, std::move(move.file));
    box.writer.move.reset();
}

/// Removes our sidecar at the name that a moved segment left, which describes a file no longer there, on its disk's
/// thread. What the disk does not do in time it does once it answers, or leaves, with the log saying so: a sidecar
/// without its audio is read by no scan.
void removeSidecarLeftBehind(zv_bb& box, const std::string& left) {
    const std::string sidecar = sidecarPathOf(left);
    const int error = inTime(box.calls, folderOf(sidecar), [sidecar] {
        struct stat status{};
        if (const int error = statFile(sidecar, status)) return error;
        return isOwnFile(status) ? removeFile(sidecar) : 0;
    });
    if (error != 0 && error != ENOENT) {
        zv_logf(box.log, "ЧЁРНЫЙ ЯЩИК: прежний %s не удалить: errno %d (%s) — файла, который он описывает, там нет",
                sidecar.c_str(), error, errnoText(error).c_str());
    }
}

/// The mount that the file open at `descriptor` lies on, where the system tells it.
std::optional<std::uint64_t> mountOf(int descriptor) {
    struct statx status{};
    if (statxAt(descriptor, "", AT_EMPTY_PATH, STATX_MNT_ID, status) != 0 || (status.stx_mask & STATX_MNT_ID) == 0)
        return std::nullopt;
    return status.stx_mnt_id;
}

/// What a look at the open file and along its path finds, once its name does not lead to it as its number says.
struct NameFound {
    std::optional<std::uint64_t> mount; ///< Of the open file, as `mountOf` tells it.
    SegmentName name = SegmentName::leadsToIt;
};

/// Where the name at `path` leads, to the file open at `descriptor` or elsewhere; `numbered` when its number on the
/// disk is known, so that a look at the name alone settled already that the name does not lead there.
NameFound findName(int descriptor, const std::string& path, bool numbered) {
    NameFound found{.mount = mountOf(descriptor)};
    const auto isOpenFile = [](const struct stat& status, const struct stat& open) {
        return status.st_dev == open.st_dev && status.st_ino == open.st_ino;
    };
    struct stat open{};
    // A disk that went away, which the writes will show.
    if (statOpenFile(descriptor, open) != 0) return found;
    found.name = SegmentName::leadsElsewhere;
    if (open.st_nlink == 0) return found;
    struct stat named{};
    if (!numbered && ::lstat(path.c_str(), &named) == 0 && isOpenFile(named, open)) {
        found.name = SegmentName::leadsToIt;
        return found;
    }
    // A folder that is away took the file with it.
    const FileInFolder place = locate(path);
    if (!place.folder) {
        found.name = SegmentName::leadsToIt;
    } else if (::fstatat(place.folder.get(), place.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) found.name = SegmentName::leadsToIt;
    } else if (isOpenFile(named, open)) {
        found.name = SegmentName::leadsToIt;
    }
    return found;
}

} // namespace

bool isOnAnUnmountedDisk(MountTable& mounts, int descriptor) {
    const std::optional<std::uint64_t> mount = mountOf(descriptor);
    return mount && !mounts.lists(*mount);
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

std::optional<EndedEpoch> writersEpochEnded(const zv_bb& box) {
    const TakeRecord& take = *box.take;
    const Writer& writer = box.writer;
    // Read after the number: the records of the epochs below it are whole, as the callback makes each before it
    // raises the number. The start alone is no sign of a change, as a card that restarts from its beginning starts
    // the new epoch where the ended one began.
    EndedEpoch ended{.current = take.cardEpoch.load()};
    ended.currentStart = take.captureStart.load();
    if (ended.current <= writer.cardEpoch) return {};
    const std::optional<zv_range> writers = take.endedEpochs.find(writer.cardEpoch);
    if (!writers || writers->from != writer.epochStart) return {};
    ended.end = writers->to;
    for (std::uint32_t epoch = writer.cardEpoch + 1; epoch < ended.current; ++epoch) {
        const std::optional<zv_range> frames = take.endedEpochs.find(epoch);
        if (!frames || ended.endedAfter == ended.between.size()) return {};
        ended.between[ended.endedAfter++] = *frames;
    }
    return ended;
}

bool ringHoldsEndedEpoch(const TakeRecord& take, const EndedEpoch& ended, std::uint64_t first, std::uint64_t frames) {
    if (take.captureStart.load() != ended.currentStart || take.cardEpoch.load() != ended.current ||
        take.endedEpochs.newest() >= ended.current) {
        return false;
    }
    // Each epoch after it wrote from its start on, into slots that may be those of the old frames, and the one that
    // runs is writing still.
    for (std::size_t i = 0; i < ended.endedAfter; ++i) {
        if (!liesClearOf(ended.between[i].from, ended.between[i].length(), first, frames)) return false;
    }
    const std::uint64_t start = take.captureStart.load();
    const std::uint64_t reached = zv_range{start, take.captureNext.load()}.length() + take.ringMarginFrames();
    return liesClearOf(start, reached, first, frames);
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
    writeInto(writer, std::move(next.file), next.fileNumber);
    writer.path = std::move(next.path);
    writer.segmentNumber = next.number;
    // Before anything can make the table unreadable by its name, as a lack of descriptors would.
    writer.mounts.open();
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

    // On a disk that hangs the header keeps its open length, which stands for the rest of the file, and the next start
    // puts the length in: each call on the file would hold the thread up again.
    const std::uint64_t frames = writersDiskHangs(box) ? writer.frames : finishAudio(box);
    zv_bbseg& segment = box.inventory.emplace_back(describe(box, frames, false));
    zv_rs_keep(segment.confirmed, segment.c0, segment.c0 + segment.frames);
    segment.identity = identityOfWritersFile(box, frames);
    storeFinalSidecar(box, segment);
    closeWritersFile(box);
    segment.bytesOnDisk = onDiskOf(box.calls, folderOf(segment.path), [path = segment.path] {
                              return seg_bytes(path);
                          }).value_or(static_cast<std::uint64_t>(offsetOfFrame(segment.frames)));
    zv_logf(box.log, "ЧЁРНЫЙ ЯЩИК: сегмент %d закрыт, %" PRIu64 " кадров (%.1f с), дыр %zu%s", writer.segmentNumber,
            segment.frames, box.seconds(segment.frames), writer.gaps.size(),
            writer.failure ? " — ЗАПИСЬ ОТКАЗЫВАЛА ДО КОНЦА" : "");
    box.retention.askForPass();

    writer.c0 = writer.position();
    writer.frames = 0;
    writer.gaps = std::move(carriedGaps);
    zv_rs_keep(writer.confirmed, writer.c0, kNoUpperBound);
}

ZV_TURN_CODE SegmentName whereItsNameLeads(zv_bb& box) {
    Writer& writer = box.writer;
    // Nearly every turn the name still leads to the open file, whose number on its disk is known from when it opened:
    // one look settles it, with no folder opened. Through the folder the name can only lead there too, or not be
    // reached, which counts as at its name as well, unless no name can reach the file at all.
    if (writer.fileNumber) {
        // On its disk's thread: a look at a name on a disk that hangs hangs as well. Such a disk shows in the writes.
        const std::optional<bool> leadsToIt =
            box.calls.bounded(writer.fileNumber->device, [path = writer.path, number = *writer.fileNumber] {
                struct stat named{};
                return ::lstat(path.c_str(), &named) == 0 && named.st_dev == number.device &&
                       named.st_ino == number.inode;
            });
        if (leadsToIt.value_or(true)) return SegmentName::leadsToIt;
    }
    // The rest on its disk's thread as well: where the disk does not answer, it shows in the writes.
    const auto file = std::make_shared<os::FileDescriptor>(::fcntl(writer.file.get(), F_DUPFD_CLOEXEC, 0));
    if (!*file) return SegmentName::leadsToIt;
    const auto look = [file, path = writer.path, numbered = writer.fileNumber.has_value()] {
        const NameFound found = findName(file->get(), path, numbered);
        file->reset();
        return found;
    };
    const std::optional<NameFound> found = writer.fileNumber ? box.calls.bounded(writer.fileNumber->device, look)
                                                             : onDiskOf(box.calls, folderOf(writer.path), look);
    if (!found) return SegmentName::leadsToIt;
    if (found->mount && !writer.mounts.lists(*found->mount)) return SegmentName::leadsToNoDisk;
    return found->name;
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
    const bool made = prepareFallback(box, fallback);
    zv_bb_set_away(box, folders.current);
    const std::string failing = std::exchange(folders.current, fallback);
    folders.unmade = !made;
    std::erase(folders.old, fallback);
    zv_bb_add_old_dir(box, failing);
    return true;
}

MoveStep moveToNewFile(zv_bb& box, std::uint64_t mostFrames, bool reportFailure, MoveReason reason) {
    Writer& writer = box.writer;
    const auto fail = [&](int error) {
        const MoveReason why = writer.move ? writer.move->reason : reason;
        if (writer.move) dropMove(box);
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
        writer.move = Move{.file = std::move(next.file),
                           .fileNumber = next.fileNumber,
                           .path = std::move(next.path),
                           .number = next.number,
                           .reason = reason};
    }
    if (const int error = copyFrames(box, mostFrames)) return fail(error);
    if (writer.move->frames < writer.frames) return MoveStep::copying;

    Move move = std::move(*writer.move);
    writer.move.reset();
    for (const Gap& gap : move.gaps) addLostGap(writer.gaps, gap);
    const std::string lost = std::exchange(writer.path, std::move(move.path));
    const int lostNumber = std::exchange(writer.segmentNumber, move.number);
    closeWritersFile(box);
    writeInto(writer, std::move(move.file), move.fileNumber);
    if (move.reason == MoveReason::diskUnmounted) {
        // The old file and its sidecar stay on the unmounted disk: whatever stands at their names now is not ours.
        writer.unmountedDiskReported = false;
        const std::string unread =
            move.readError == 0
                ? std::string()
                : formatted("; диск отказал и при переносе (errno %d, %s): не прочлось %.1f с, из них %.1f с взял из "
                            "памяти, %.1f с — нули с отметкой в .json",
                            move.readError, errnoText(move.readError).c_str(),
                            box.seconds(move.unreadFrames + move.framesFromRing), box.seconds(move.framesFromRing),
                            box.seconds(move.unreadFrames));
        zv_logf(box.log,
                "!!! ЧЁРНЫЙ ЯЩИК: сегмент %d с отмонтированного диска (%s) — записанное (%.1f с) перенёс в сегмент %d "
                "→ %s, пишу дальше туда%s",
                lostNumber, lost.c_str(), box.seconds(writer.frames), writer.segmentNumber, writer.path.c_str(),
                unread.c_str());
        zv_bb_write_json(box);
        return MoveStep::done;
    }
    zv_logf(box.log,
            "!!! ЧЁРНЫЙ ЯЩИК: сегмент %d (%s) удалён или подменён не нами — записанное (%.1f с) перенёс в сегмент %d "
            "→ %s, пишу дальше туда",
            lostNumber, lost.c_str(), box.seconds(writer.frames), writer.segmentNumber, writer.path.c_str());
    // The copy is described first: where the disk hangs on the removal after it, no sidecar could be written there.
    zv_bb_write_json(box);
    removeSidecarLeftBehind(box, lost);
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
    const bool made = prepareFallback(box, fallback);
    zv_bb_set_away(box, failing);

    const bool opened = rotate_to(box, fallback, inEndedEpoch);
    folders.unmade = !made;
    std::erase(folders.old, fallback);
    zv_bb_add_old_dir(box, failing);
    if (opened) zv_logf(box.log, "ЧЁРНЫЙ ЯЩИК: пишу на Mac: %s", box.writer.path.c_str());
    return opened;
}

void storePostponedSidecars(zv_bb& box) {
    std::erase_if(box.sidecars.postponed, [&](const Sidecars::Postponed& sidecar) {
        if (sidecar.disk && box.calls.hangsOn(*sidecar.disk)) return false;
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
    box.sidecars.owed = writersDiskHangs(box);
    if (box.sidecars.owed) return;
    box.sidecars.sessionRevision = box.take->sessions.revision();
    json_put(box, sidecarPathOf(box.writer.path), sidecarText(box, describeOpenSegment(box)));
}

} // namespace zv
