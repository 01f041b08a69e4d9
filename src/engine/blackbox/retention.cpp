/// Retention decides which recorded frames may leave the disk. docs/blackbox.md has the rules.

#include "engine/blackbox/bounded_calls.h"
#include "engine/blackbox/files.h"
#include "engine/blackbox/open_segment.h"
#include "engine/blackbox/remnant.h"
#include "engine/blackbox/retention_pass.h"
#include "engine/util/cycle_code.h"
#include "engine/util/saturate.h"

#include <algorithm>
#include <cinttypes>
#include <limits>
#include <utility>

namespace zv {

using namespace blackbox;

namespace {

constexpr double kPassSeconds = 10;
constexpr double kUrgentPassSeconds = 1;
constexpr double kMarksSaveSeconds = 10;
constexpr std::int64_t kLargestAutomaticLimit = 20'000'000'000;
constexpr std::int64_t kSmallestFloor = 10'000'000'000;
constexpr int kTrimsPerPass = 1;
constexpr int kTrimsPerPassWhenOver = 4;

/// Returns whether there was an acknowledgement.
bool pullMessages(zv_bb& box) {
    bool acknowledged = false;
    zv_tagset& ack = box.retention.incomingAck;
    for (; zv_perf_ack_pop(*box.take, ack); acknowledged = true) zv_bb_ack(box, ack);
    zv_mark_msg& marks = box.retention.incomingMarks;
    while (zv_perf_mark_pop(*box.take, marks)) zv_bb_mark(box, marks, wallSeconds());
    return acknowledged;
}

bool followProducerMode(zv_bb& box) {
    const ProducerMarks marks = box.take->producerMarks.load();
    if (marks == ProducerMarks::unknown || std::exchange(box.retention.producerMarks, marks) == marks) return false;

    const bool byLevels = marks == ProducerMarks::sent;
    if (byLevels) {
        zv_logf(box.log,
                "чёрный ящик: producer шлёт метки дублей — уборка по уровням: подтверждённый дубль — сразу, "
                "неподтверждённый — никогда, вне дублей — кольцо %.1f ГБ, сироты — через %.0f сут без метки по сессии; "
                "предел и 7 суток не действуют",
                gigabytes(box.settings.ringBytes), box.settings.takeKeepSeconds / kDaySeconds);
    } else {
        zv_logf(box.log, "чёрный ящик: producer без меток дублей (сборка до R789 или без автодозаписи) — уборка как "
                         "прежде (R173/R762); сегменты сессий с метками — по уровням");
    }
    if (std::exchange(box.marks.byLevels, byLevels) != byLevels) box.marks.dirty = true;
    return true;
}

void saveMarksWhenDue(zv_bb& box, double now) {
    if (!box.marks.dirty || now - box.marks.lastSaveTime < kMarksSaveSeconds) return;
    box.marks.lastSaveTime = now;
    zv_bb_marks_save(box);
}

bool applyLimitChange(zv_bb& box) {
    const std::int64_t limit = box.retention.pendingLimit.exchange(Retention::kNoLimitChange);
    if (limit == Retention::kNoLimitChange) return false;
    box.settings.automaticLimit = limit < 0;
    box.settings.limitBytes = saturatingCast<std::uint64_t>(limit);
    const char* kind = limit == 0 ? "без предела" : "задан";
    zv_logf(box.log, "чёрный ящик: предел изменён на ходу — %s", limit < 0 ? "Авто" : kind);
    return true;
}

void noteConfirmationChanges(zv_bb& box, double now) {
    for (zv_bbseg& segment : box.inventory) {
        const std::uint64_t total = zv_rs_total(segment.confirmed);
        if (std::exchange(segment.confirmedTotal, total) != total) segment.confirmedChangeTime = now;
    }
}

/// The automatic limit and the floor are each a tenth of the volume, within their bounds.
void measureVolume(zv_bb& box, RetentionPass& pass) {
    Settings& settings = box.settings;
    const VolumeSpace space = onDiskOf(box.calls, box.folders.current, [folder = box.folders.current] {
                                  return volumeSpace(folder.c_str());
                              }).value_or(VolumeSpace{});
    pass.freeBytes = space.freeBytes;
    if (!settings.automaticLimit && !settings.floorOn) return;

    const std::int64_t tenth = space.totalBytes / 10;
    if (settings.automaticLimit) {
        settings.limitBytes =
            static_cast<std::uint64_t>(tenth > 0 ? std::min(tenth, kLargestAutomaticLimit) : kLargestAutomaticLimit);
    }
    if (settings.floorOn) {
        pass.floorBytes = std::max(tenth, kSmallestFloor);
        pass.belowFloor = pass.freeBytes >= 0 && pass.freeBytes < pass.floorBytes;
    }
}

std::uint64_t bytesOnDisk(const zv_bb& box, const RetentionPass& pass) {
    std::uint64_t bytes = pass.openSegmentBytes;
    for (const zv_bbseg& segment : box.inventory) bytes += segment.gone ? 0 : segment.bytesOnDisk;
    return bytes;
}

std::optional<SessionKey> liveSessionOf(const TakeRecord& take) {
    const std::optional<SessionEntry> newest = take.sessions.newest();
    if (!newest || !take.connected.load()) return std::nullopt;
    return newest->key();
}

void deleteAndTrim(zv_bb& box, RetentionPass& pass, int trimBudget) {
    // By index: trimming appends remnants, and they get their turn too.
    for (std::size_t index = 0; index < box.inventory.size(); ++index) {
        zv_bbseg& segment = box.inventory[index];
        if (segment.gone) continue;
        const bool live = pass.liveSession ? segment.hasSession(*pass.liveSession) : segment.recordedThisRun;
        segment.notLive = !segment.bad && !live;
        deleteIfDue(box, segment, pass);
        if (pass.trims < trimBudget && zv_bb_trim(box, index, pass.now) == 1) ++pass.trims;
    }
}

void countClearable(const zv_bb& box, const zv_bbseg& segment, RetentionPass& pass) {
    if (box.settings.trimOff || segment.bad || segment.confirmed.count == 0) return;
    if (zv_bbseg_done(segment)) {
        pass.clearableBytes += segment.bytesOnDisk;
        return;
    }
    const std::vector<zv_range> pieces = rest_in(segment.extent(), segment.confirmed, box.settings);
    const std::uint64_t remnantFrames = totalLength(pieces);
    if (segment.trimFailed || pieces.empty() || 2 * remnantFrames > segment.frames) return;
    pass.clearableBytes += bytesFor(segment, segment.frames - remnantFrames);
    pass.anyTrimmable = true;
}

void countBytes(const zv_bb& box, RetentionPass& pass) {
    pass.usedBytes = bytesOnDisk(box, pass);
    for (const zv_bbseg& segment : box.inventory) {
        if (segment.gone) continue;
        pass.unconfirmedBytes += unconfirmedBytesOf(segment);
        countClearable(box, segment, pass);
    }
}

/// The sessions with unconfirmed frames, and each unreadable segment.
std::int64_t countPendingTakes(const zv_bb& box) {
    std::int64_t unreadable = 0;
    std::vector<SessionKey> sessions;
    for (const zv_bbseg& segment : box.inventory) {
        if (segment.gone) continue;
        if (segment.bad) ++unreadable;
        for (const Span& span : segment.spans) {
            if (!span.key.isSession()) continue;
            const zv_range frames = segment.framesOf(span);
            const bool pending = zv_rs_total_in(segment.confirmed, frames) < frames.length();
            if (pending && std::ranges::find(sessions, span.key) == sessions.end()) sessions.push_back(span.key);
        }
    }
    return unreadable + std::ssize(sessions);
}

void publishSizes(zv_bb& box, const RetentionPass& pass) {
    BlackboxFigures& figures = box.take->figures;
    figures.usedMb = wholeMegabytes(pass.usedBytes);
    figures.limitMb = wholeMegabytes(box.settings.limitBytes);
    figures.freedMb = wholeMegabytes(box.totals.freedBytes);
    figures.clearableMb = wholeMegabytes(pass.clearableBytes);
    figures.pendingTakes = countPendingTakes(box);
}

/// The wall clock may be set while the program runs, forward by weeks when a clock that was behind is put right: what
/// this run recorded, and the marks that it heard, are never taken as older than the time that has passed since. What
/// is put right is written down, in the file's time and in the marks file, for the next run counts from those.
void ageNoFasterThanTheRun(zv_bb& box, double wall) {
    const double passed = passedSeconds();
    // Whether it moved by a second or more. The wall clock counts whole seconds: while nobody sets it, reading the two
    // clocks moves a time by less than a second, and by less than a second in all.
    const auto notBefore = [&](double& time, double passedAtTime) {
        if (passedAtTime <= 0) return false;
        const double earliest = wall - (passed - passedAtTime);
        return earliest - std::exchange(time, std::max(time, earliest)) >= 1;
    };
    for (zv_bbseg& segment : box.inventory) {
        segment.modifiedUnwritten |= notBefore(segment.modified, segment.passedAtModified);
        // A disk that does not answer, or has gone, has it written at a later pass: the next run would take the
        // segment for older than it is, and might let its unconfirmed frames go.
        if (segment.modifiedUnwritten && !segment.gone) {
            segment.modifiedUnwritten =
                inTime(box.calls, folderOf(segment.path),
                       [path = segment.path, time = segment.modified] { return setModificationTime(path, time); }) != 0;
        }
    }
    for (zv_bbmark& record : box.marks.records) {
        if (notBefore(record.contact, record.passedAtContact)) box.marks.dirty = true;
    }
}

/// The open segment's files as the disk allocates them, or as far as they are written where that disk does not answer.
std::uint64_t bytesOfOpenSegment(zv_bb& box) {
    const std::string& path = box.writer.path;
    return onDiskOf(box.calls, folderOf(path), [path] { return seg_bytes(path); })
        .value_or(static_cast<std::uint64_t>(offsetOfFrame(box.writer.frames)));
}

void runPass(zv_bb& box, double now, bool clear) {
    RetentionPass pass{.now = now, .wall = wallSeconds(), .liveSession = liveSessionOf(*box.take)};
    ageNoFasterThanTheRun(box, pass.wall);
    const std::uint64_t freedBefore = box.totals.freedBytes;
    measureVolume(box, pass);
    // Nothing in a pass writes the open segment's files, so they are measured once.
    pass.openSegmentBytes = box.writer.isOpen() ? bytesOfOpenSegment(box) : 0;
    const bool over =
        pass.belowFloor || (box.settings.limitBytes != 0 && bytesOnDisk(box, pass) >= box.settings.limitBytes);

    pass.levels = tiers_pass(box, pass.wall);
    reportOrphans(box, pass);
    reportHoursLeft(box, pass);

    const int usualBudget = over ? kTrimsPerPassWhenOver : kTrimsPerPass;
    const int trimBudget = clear ? std::numeric_limits<int>::max() : usualBudget;
    box.retention.pressure = over || clear;
    deleteAndTrim(box, pass, trimBudget);
    box.retention.pressure = false;

    countBytes(box, pass);
    const bool moreToDo = deleteOverLimit(box, pass) || (over && pass.trims == trimBudget);
    box.retention.nextPassTime = now + (moreToDo ? kUrgentPassSeconds : kPassSeconds);
    publishSizes(box, pass);
    if (clear) {
        zv_logf(box.log,
                "чёрный ящик: «Очистить» — ужато сегментов %d, освобождено %.1f МБ (подтверждённое стёрто, "
                "неподтверждённое цело)",
                pass.trims, megabytes(box.totals.freedBytes - freedBefore));
    }
    updateFloorAlarm(box, pass);
    updateLimitAlarm(box, pass);
}

} // namespace

std::uint64_t blackbox::bytesFor(const zv_bbseg& segment, std::uint64_t frames) {
    if (segment.frames == 0) return 0;
    const double share = static_cast<double>(frames) / static_cast<double>(segment.frames);
    return saturatingCast<std::uint64_t>(share * static_cast<double>(segment.bytesOnDisk));
}

std::uint64_t blackbox::unconfirmedBytesOf(const zv_bbseg& segment) {
    return bytesFor(segment, segment.frames - segment.confirmedFrames());
}

void zv_bb_ack(zv_bb& box, const zv_tagset& ack) {
    std::uint64_t confirmed = 0;
    for (zv_bbseg& segment : box.inventory) {
        if (!segment.gone) confirmed += zv_bbseg_ack(segment, ack, false);
    }
    if (writerIsOnCardEpoch(box)) {
        zv_bbseg open = describeOpenSegment(box);
        confirmed += zv_bbseg_ack(open, ack, true);
        box.writer.confirmed = open.confirmed;
    }
    ++box.totals.acks;
    if (confirmed > 0 && !std::exchange(box.retention.firstConfirmationLogged, true)) {
        zv_logf(box.log,
                "ЧЁРНЫЙ ЯЩИК: первые подтверждения producer (сессия %" PRIu64
                ") — сегменты, подтверждённые целиком, удаляю",
                ack.session);
    }
}

ZV_TURN_CODE void zv_bb_ret_tick(zv_bb& box, double now) {
    bool news = pullMessages(box);
    news |= followProducerMode(box);
    saveMarksWhenDue(box, now);
    news |= applyLimitChange(box);
    const bool clear = box.retention.clearRequested.exchange(false);
    noteConfirmationChanges(box, now);
    if (news || clear || now >= box.retention.nextPassTime) runPass(box, now, clear);
}

void zv_bb_clear_req(zv_bb& box) {
    box.retention.clearRequested = true;
}

void zv_bb_set_limit(zv_bb& box, double gigabytes) {
    box.retention.pendingLimit = gigabytes < 0 ? -1 : saturatingCast<std::int64_t>(gigabytes * 1e9);
}

} // namespace zv
