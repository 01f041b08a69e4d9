/// Moving captured frames from the ring to disk, and the blackbox's start and end.

#include "engine/blackbox/blackbox.h"
#include "engine/blackbox/bounded_calls.h"
#include "engine/blackbox/caf_file.h"
#include "engine/blackbox/open_segment.h"
#include "engine/util/cycle_code.h"
#include "engine/util/format.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace zv {

using namespace blackbox;

namespace {

constexpr std::int64_t kRetryLater = -1;
constexpr std::uint64_t kDefaultSegmentSeconds = 600;
constexpr std::uint64_t kChunkFrames = 8192;
constexpr std::uint64_t kLagAlarmFrames = TakeRecord::kRingFrames / 2;
constexpr std::uint64_t kLagAllClearFrames = TakeRecord::kRingFrames / 4;
constexpr double kFailureReportSeconds = 60;

std::uint64_t lagBehind(const Writer& writer, std::uint64_t captured) {
    return zv_range{writer.position(), captured}.length();
}

void addGap(Writer& writer, const Gap& gap) {
    if (writer.gaps.size() < kMaxGaps) writer.gaps.push_back(gap);
}

/// Gives up the next `frames`: they stay zeros in the file.
void leaveAsZeros(Writer& writer, std::uint64_t frames) {
    addGap(writer, {writer.frames, frames, writer.failure ? GapKind::notWritten : GapKind::lost});
    if (writer.failure) writer.framesLeftAsZeros += frames;
    writer.frames += frames;
}

/// Where the open segment's name leads: to it at once while the watch over its name heard nothing, else as a look at
/// the name finds, with the watch set again first so that a change during the look is heard in the next turn.
SegmentName whereItsNameLeadsNow(zv_bb& box) {
    SegmentWatch& watch = box.writer.watch;
    if (watch.isQuiet(box.writer.path)) return SegmentName::leadsToIt;
    watch.watch(box.writer.path);
    return whereItsNameLeads(box);
}

/// A step of the open segment's move to a new file, which is begun again only a few seconds after it failed.
MoveStep stepMove(zv_bb& box, std::uint64_t mostFrames, MoveReason reason = MoveReason::nameTaken) {
    constexpr double kRetrySeconds = 5;
    Writer& writer = box.writer;
    const MoveStep step = moveToNewFile(box, mostFrames, writer.nextMoveTime == 0, reason);
    if (step == MoveStep::done) writer.nextMoveTime = 0;
    if (step == MoveStep::failed) writer.nextMoveTime = monotonicSeconds() + kRetrySeconds;
    return step;
}

/// Moves writing to a new file when another user took the segment's name from it, or to the fallback folder when its
/// disk was unmounted, a step per turn; retried every few seconds when that fails.
void keepSegmentAtItsName(zv_bb& box) {
    constexpr std::uint64_t kMoveStepFrames = 64 * kChunkFrames;
    Writer& writer = box.writer;
    SegmentName name = SegmentName::leadsToIt;
    if (!writer.move && writer.isOpen()) name = whereItsNameLeadsNow(box);
    if (name == SegmentName::leadsToNoDisk && !leaveTheUnmountedDisk(box)) name = SegmentName::leadsToIt;
    if (!writer.move && name == SegmentName::leadsToIt) {
        writer.nextMoveTime = 0;
        return;
    }
    if (!writer.move && monotonicSeconds() < writer.nextMoveTime) return;
    static_cast<void>(stepMove(box, kMoveStepFrames,
                               name == SegmentName::leadsToNoDisk ? MoveReason::diskUnmounted : MoveReason::nameTaken));
}

/// Goes on writing elsewhere when a write into the open segment failed: into the file that the segment is moving to,
/// the rest of it copied at once, or else in the fallback folder. The file that a move leaves may be on a disk that
/// failed after it was unmounted, and a long segment's move that went on a step a turn, with half a second between the
/// turns that fail, would outlast the ring.
bool goOnElsewhere(zv_bb& box, int error, bool inEndedEpoch = false) {
    if (box.writer.move && stepMove(box, kNoUpperBound) == MoveStep::done) return true;
    return fall_over(box, error, inEndedEpoch);
}

void reportLag(zv_bb& box, std::uint64_t lag) {
    auto& largest = box.take->figures.largestLagFrames;
    largest = std::max(largest.load(), static_cast<std::int64_t>(lag));
    if (lag <= kLagAlarmFrames || box.writer.lagAlarm) return;
    box.writer.lagAlarm = true;
    zv_logf(box.log, "ТРЕВОГА: чёрный ящик отстаёт на %" PRIu64 " кадров (> 50 %% кольца) — %s", lag,
            box.writer.failure ? "запись отказывает" : "диск не успевает");
}

ZV_TURN_CODE void skipOverwrittenFrames(zv_bb& box, std::uint64_t captured) {
    const std::uint64_t lag = lagBehind(box.writer, captured);
    if (lag <= box.take->safeRingFrames()) return;
    const std::uint64_t lost = lag - box.take->ringMarginFrames();
    zv_logf(box.log,
            "ТРЕВОГА: чёрный ящик потерял %" PRIu64 " кадров (кольцо переполнено%s), в файле — нули с отметкой", lost,
            box.writer.failure ? ", запись отказывает" : "");
    leaveAsZeros(box.writer, lost);
    // At once: after a crash, zeros that no sidecar explains would be resent as the take.
    zv_bb_write_json(box);
}

/// Of the callback's skips from the segment's start, or from `from` when later, up to `before`.
ZV_TURN_CODE void recordSkipEvents(zv_bb& box, std::uint64_t from = 0, std::uint64_t before = kNoUpperBound) {
    Writer& writer = box.writer;
    const std::uint64_t count = box.take->skips.count();
    if (count - writer.skipsRead > SkipEvents::kCapacity) {
        addGap(writer, {writer.frames, 0, GapKind::callbackSkip});
        writer.skipsRead = count - SkipEvents::kCapacity;
    }
    for (; writer.skipsRead < count; ++writer.skipsRead) {
        const zv_range skip = box.take->skips.at(writer.skipsRead);
        if (skip.from >= std::max(writer.c0, from) && skip.from < before)
            addGap(writer, {skip.from - writer.c0, skip.length(), GapKind::callbackSkip});
    }
}

/// The card frame at which the open segment must end: its length, or the start of the next session.
std::uint64_t segmentEnd(zv_bb& box) {
    Writer& writer = box.writer;
    const std::uint64_t end = box.settings.segmentFrames != 0 ? writer.c0 + box.settings.segmentFrames : kNoUpperBound;
    for (const SessionEntry& entry : sessionsOfCardEpoch(box, writer.cardEpoch)) {
        if (entry.takeStart > writer.c0 && entry.takeStart >= writer.position()) return std::min(end, entry.takeStart);
    }
    return end;
}

/// Copies the next `frames` out of the ring into the writer's chunk; false when `stillHeld` says that the callback may
/// have overwritten them meanwhile.
template <class StillHeld>
bool readChunk(zv_bb& box, std::uint64_t frames, const StillHeld& stillHeld) {
    zv_fring_read(box.take->ring, box.writer.position(), std::span(box.writer.chunk).first(frames * kStereo));
    // The copy is done before the callback's positions are read again, or they could vouch for slots read after.
    std::atomic_thread_fence(std::memory_order_acquire);
    return stillHeld();
}

/// After a write from the writer's position that failed with `error`, cuts the file back to where it ended before, or
/// leaves that to the disk's thread while the write hangs. Returns `error`.
ZV_TURN_CODE int cutBackFailedWrite(zv_bb& box, int error) {
    Writer& writer = box.writer;
    // The disk's thread cuts back what hangs there; a cut from here would hang as well.
    if (error == 0 || box.calls.hangs(writer.file.get())) return error;

    const off_t start = offsetOfFrame(writer.frames);
    if (sizeOfFile(writer.file.get()) > start && ::ftruncate(writer.file.get(), start) != 0)
        zv_logf(box.log, "ЧЁРНЫЙ ЯЩИК: частично записанное не обрезать (%s)", errnoText(errno).c_str());
    return error;
}

ZV_TURN_CODE std::span<const float> chunkSamples(const Writer& writer, std::uint64_t frames) {
    return std::span(writer.chunk).first(frames * kStereo);
}

/// The chunk just read. Returns 0 or an errno; after an error the file ends where it did before, or will once a write
/// that hangs returns.
ZV_TURN_CODE int writeReadChunk(zv_bb& box, std::uint64_t frames) {
    Writer& writer = box.writer;
    return cutBackFailedWrite(box,
                              writeFrames(box.calls, writer.file.get(), writer.frames, chunkSamples(writer, frames)));
}

/// Copies the next `frames` out of the ring and hands their write to the disk's thread. Returns 0, or an errno as a
/// write that failed at once.
ZV_TURN_CODE int handOverChunk(zv_bb& box, std::uint64_t frames) {
    Writer& writer = box.writer;
    readChunk(box, frames, [] { return true; });
    const int error =
        box.calls.handOver(writer.file.get(), asBytes(chunkSamples(writer, frames)), offsetOfFrame(writer.frames));
    if (error == 0) writer.handedOverFrames = frames;
    return cutBackFailedWrite(box, error);
}

int writeChunk(zv_bb& box, std::uint64_t frames) {
    readChunk(box, frames, [] { return true; });
    return writeReadChunk(box, frames);
}

void noteWriteFailure(zv_bb& box, int error, std::uint64_t lag) {
    Writer& writer = box.writer;
    const double now = monotonicSeconds();
    if (!writer.failure) {
        writer.failure = WriteFailure{error, now, now};
        ++box.totals.writeFailures;
        publishWriterError(box);
        zv_logf(box.log,
                "!!! ЧЁРНЫЙ ЯЩИК НЕ ПИШЕТСЯ: errno %d (%s) с кадра %" PRIu64 " сегмента %d — звук и TAKE идут; пробую "
                "снова каждые 0,5 с, пропущенное останется нулями с отметкой в .json; ничего не удаляю",
                error, errnoText(error).c_str(), writer.frames, writer.segmentNumber);
    } else if (now - writer.failure->lastReportTime >= kFailureReportSeconds) {
        writer.failure->lastReportTime = now;
        zv_logf(box.log,
                "!!! ЧЁРНЫЙ ЯЩИК всё ещё не пишется %.0f с: errno %d (%s), отставание %" PRIu64
                " кадров, пропущено %" PRIu64 " кадров (%.1f с)",
                now - writer.failure->startTime, error, errnoText(error).c_str(), lag, writer.framesLeftAsZeros,
                box.seconds(writer.framesLeftAsZeros));
    }
}

void noteWriteSuccess(zv_bb& box) {
    Writer& writer = box.writer;
    if (!writer.failure) return;
    zv_logf(box.log,
            "ЧЁРНЫЙ ЯЩИК: запись возобновлена через %.1f с (с кадра %" PRIu64 "); пропущено за всё время %" PRIu64
            " кадров (%.1f с) — нули с отметкой в .json",
            monotonicSeconds() - writer.failure->startTime, writer.frames, writer.framesLeftAsZeros,
            box.seconds(writer.framesLeftAsZeros));
    writer.failure.reset();
    publishWriterError(box);
}

/// Whether the callback is amid a card restart: it has begun to record the end of the epoch that runs, or has moved
/// the start of the next, and has yet to raise the number.
bool cardEpochIsChanging(const zv_bb& box) {
    const Writer& writer = box.writer;
    const TakeRecord& take = *box.take;
    const std::uint32_t newest = take.endedEpochs.newest();
    const std::uint32_t current = take.cardEpoch.load();
    return (newest != 0 && newest >= current) ||
           (writer.segmentNumber > 0 && current == writer.cardEpoch && take.captureStart.load() != writer.epochStart);
}

/// Writes the frames that the card captured between the writer and the end of the epoch that it has just left, which
/// the turns before had not reached: the card's last frames before a jump in its time, a freeze of the whole program
/// among them. A write that fails, or a segment that cannot open, moves to the fallback folder as within the epoch. A
/// session that began among them, or the segment's length, ends the segment there, and they go on in the next one, as
/// within the epoch. Once the new epoch has reached their slots, or a write fails there too, the rest up to the epoch's
/// end stays zeros with a gap, so that the new epoch never waits for the old one. Where the card restarted so many
/// times before a turn that the epoch's record is gone, what it captured after the writer is given up, and a mark of no
/// length at the segment's end says so.
void writeRestOfEndedEpoch(zv_bb& box) {
    Writer& writer = box.writer;
    const TakeRecord& take = *box.take;
    if (!writer.isOpen()) return;
    const std::optional<EndedEpoch> ended = writersEpochEnded(box);
    if (!ended) {
        zv_logf(box.log,
                "ТРЕВОГА: чёрный ящик мог потерять кадры конца прежней эпохи карты после кадра %" PRIu64
                " сегмента %d: карта перезапустилась больше %u раз, прежде чем он узнал конец эпохи, — сколько, "
                "не узнать; в .json — отметка",
                writer.frames, writer.segmentNumber, EndedEpochs::kCapacity);
        addGap(writer, {writer.frames, 0, GapKind::lost});
        return;
    }
    if (ended->end <= writer.position()) return;
    const auto stillHeld = [&](std::uint64_t frames) {
        return ringHoldsEndedEpoch(take, *ended, writer.position(), frames);
    };
    // The skips that no turn has read lie at or after the writer: those before it are of the new epoch, whose time
    // may have gone back into this segment.
    const std::uint64_t unread = writer.position();
    skipOverwrittenFrames(box, ended->end);
    recordSkipEvents(box, unread, ended->end);
    while (writer.position() < ended->end) {
        const std::uint64_t end = std::min(ended->end, segmentEnd(box));
        if (writer.position() >= end) {
            if (rotate_to(box, box.folders.current, true) || fall_over(box, writer.openError, true)) continue;
            zv_logf(box.log,
                    "ТРЕВОГА: чёрный ящик потерял %" PRIu64 " кадров конца прежней эпохи карты: сегмент не открыт",
                    ended->end - writer.position());
            return;
        }
        const std::uint64_t frames = std::min(end - writer.position(), kChunkFrames);
        const bool held = stillHeld(frames) && readChunk(box, frames, [&] { return stillHeld(frames); });
        const int error = held ? writeReadChunk(box, frames) : 0;
        if (error != 0 && goOnElsewhere(box, error, true)) continue;
        if (!held || error != 0) {
            const std::uint64_t rest = ended->end - writer.position();
            if (error != 0) noteWriteFailure(box, error, rest);
            zv_logf(box.log,
                    "ТРЕВОГА: чёрный ящик потерял %" PRIu64
                    " кадров конца прежней эпохи карты%s, в файле — нули с отметкой",
                    rest, error != 0 ? " (запись отказывает)" : "");
            // Past the segment's end, too: no segment of the ended epoch follows to hold them.
            leaveAsZeros(writer, rest);
            return;
        }
        noteWriteSuccess(box);
        writer.frames += frames;
    }
}

bool ensureSegmentOpen(zv_bb& box) {
    keepSegmentAtItsName(box);
    if (box.writer.isOpen() && writerIsOnCardEpoch(box)) return true;
    // The new epoch's number is an instant away: a segment opened now would take the old one.
    if (cardEpochIsChanging(box)) return true;
    writeRestOfEndedEpoch(box);
    close_segment(box, true);
    return open_segment(box) || fall_over(box, box.writer.openError);
}

/// Takes the disk's answer to the write that the step before handed over: its frames count as written, or else writing
/// goes on elsewhere as after any write that failed. Returns the frames that it wrote, or `kRetryLater` when writing
/// cannot go on.
ZV_TURN_CODE std::int64_t takeHandedOverAnswer(zv_bb& box) {
    Writer& writer = box.writer;
    if (!box.calls.handedOver()) return 0;
    const std::uint64_t frames = std::exchange(writer.handedOverFrames, 0);
    if (const int error = cutBackFailedWrite(box, box.calls.answerOfHandedOver())) {
        // The card may have restarted since the handover: the frames of that write belong to the epoch that ended.
        if (goOnElsewhere(box, error, !writerIsOnCardEpoch(box))) return 0;
        noteWriteFailure(box, error, lagBehind(writer, box.take->captureNext.load()));
        return kRetryLater;
    }
    noteWriteSuccess(box);
    writer.frames += frames;
    return static_cast<std::int64_t>(frames);
}

ZV_TURN_CODE std::int64_t writePendingFrames(zv_bb& box, std::uint64_t captured, LastWrite last) {
    Writer& writer = box.writer;
    const std::uint32_t cardEpoch = writer.cardEpoch;
    std::int64_t written = 0;
    while (writer.cardEpoch == cardEpoch && writer.position() < captured) {
        // A write can block for longer than the ring lasts; what the callback has overwritten since is no take.
        const std::uint64_t capturedNow = box.take->captureNext.load();
        if (!writerIsOnCardEpoch(box) || lagBehind(writer, capturedNow) > box.take->safeRingFrames()) break;

        // A segment on its way to a new file ends once it is there: ending it now would copy the rest at once.
        const std::uint64_t end = box.writer.move ? kNoUpperBound : segmentEnd(box);
        if (writer.position() >= end) {
            if (!rotate_to(box, box.folders.current)) return kRetryLater;
            continue;
        }
        const std::uint64_t frames = std::min(std::min(end, captured) - writer.position(), kChunkFrames);
        // Not while a move or a failure is under way, which wait for each answer.
        const bool handOver = last == LastWrite::handedOver && writer.position() + frames == std::min(end, captured) &&
                              !writer.move && !writer.failure;
        if (const int error = handOver ? handOverChunk(box, frames) : writeChunk(box, frames)) {
            // A write can block for as long as a card restart takes, after which its frames are the ended epoch's.
            if (goOnElsewhere(box, error, !writerIsOnCardEpoch(box))) continue;
            noteWriteFailure(box, error, lagBehind(writer, captured));
            return kRetryLater;
        }
        if (handOver) break;
        noteWriteSuccess(box);
        writer.frames += frames;
        written += static_cast<std::int64_t>(frames);
    }
    return written;
}

void logSummaries(const zv_bb& box) {
    const Totals& totals = box.totals;
    if (totals.byLevels.segments > 0) {
        zv_logf(box.log,
                "ИТОГ уборки по уровням: удалено сегментов %" PRIu64 ", %.2f ГБ (вне дублей за кольцом и сироты)",
                totals.byLevels.segments, gigabytes(totals.byLevels.bytes));
    }
    if (totals.trimmed.segments > 0 || totals.failedTrims > 0) {
        zv_logf(box.log,
                "ИТОГ ужатия ящика: сегментов ужато %" PRIu64 " → остатков %" PRIu64
                ", освобождено ужатием %.2f ГБ, не вышло %" PRIu64 " раз",
                totals.trimmed.segments, totals.remnants, gigabytes(totals.trimmed.bytes), totals.failedTrims);
    }
}

} // namespace

int zv_bb_init(zv_bb& box, TakeRecord& take, const std::string& folder, const std::string& baseName, zv_log* log) {
    box.take = &take;
    box.log = log;
    box.baseName = baseName;
    box.folders.current = folder;
    box.settings = {.segmentFrames = kDefaultSegmentSeconds * take.sampleRate,
                    .trimMarginFrames = take.sampleRate / 2,
                    .trimMergeGapFrames = take.sampleRate};
    box.writer.chunk.resize(kChunkFrames * kStereo);
    take.hasBlackbox = true;
    // Bounded as every call on a disk: the folder that a disk which hangs leaves unmade is made by a later look.
    const int made = makeFoldersInTime(box.calls, folder, S_IRWXU);
    box.folders.unmade = made != 0;
    errno = made;
    return made == 0 ? 0 : -1;
}

ZV_TURN_CODE std::int64_t zv_bb_step(zv_bb& box, LastWrite last) {
    TakeRecord& take = *box.take;
    const std::int64_t answered = takeHandedOverAnswer(box);
    if (answered == kRetryLater) return kRetryLater;
    if (take.ioCycles.load() == 0) return answered;
    if (!ensureSegmentOpen(box)) return kRetryLater;

    const std::uint64_t captured = take.captureNext.load();
    // The card has restarted this instant: that position is on another time scale.
    if (!writerIsOnCardEpoch(box)) return answered;

    reportLag(box, lagBehind(box.writer, captured));
    skipOverwrittenFrames(box, captured);
    recordSkipEvents(box);
    if (box.sidecars.owed || box.sidecars.sessionRevision != take.sessions.revision()) zv_bb_write_json(box);
    const std::int64_t result = writePendingFrames(box, captured, last);

    take.figures.segmentFrames = static_cast<std::int64_t>(box.writer.frames);
    if (result == kRetryLater) return kRetryLater;
    if (lagBehind(box.writer, captured) < kLagAllClearFrames) box.writer.lagAlarm = false;
    return answered + result;
}

ZV_TURN_CODE void zv_bb_rest(zv_bb& box, double milliseconds) {
    box.writer.watch.sleep(milliseconds);
}

void zv_bb_close(zv_bb& box) {
    zv_bb_step(box);
    Writer& writer = box.writer;
    if (writer.isOpen() && writer.failure) {
        if (const std::uint64_t unwritten = lagBehind(writer, box.take->captureNext.load()))
            leaveAsZeros(writer, unwritten);
    }
    close_segment(box);
    box.retention.askForPass();
    zv_bb_ret_tick(box, monotonicSeconds());

    storePostponedSidecars(box);
    box.sidecars.postponed.clear();
    if (box.marks.dirty) zv_bb_marks_save(box);
    box.marks.records.clear();
    logSummaries(box);
}

} // namespace zv
