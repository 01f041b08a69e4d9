/// The four reasons for which a whole segment leaves the disk.

#include "engine/blackbox/bounded_calls.h"
#include "engine/blackbox/files.h"
#include "engine/blackbox/retention_pass.h"
#include "engine/util/format.h"

#include <algorithm>
#include <cinttypes>
#include <utility>

namespace zv::blackbox {
namespace {

double ageInDays(const zv_bbseg& segment, const RetentionPass& pass) {
    return segment.modified > 0 ? (pass.wall - segment.modified) / kDaySeconds : 0;
}

bool isOlderThan(const zv_bbseg& segment, double seconds, const RetentionPass& pass) {
    return segment.modified > 0 && pass.wall - segment.modified >= seconds;
}

/// Returns whether the segment is gone. `reportFailure` gets the system's text, once for each segment.
template <class Report>
bool remove(zv_bb& box, zv_bbseg& segment, Totals::Freed& freed, Report reportFailure) {
    if (const int error = deleteSegmentFilesInTime(box.calls, segment.path)) {
        if (!std::exchange(segment.deleteFailed, true)) reportFailure(errnoText(error).c_str());
        return false;
    }
    segment.gone = true;
    freed.count(segment.bytesOnDisk);
    box.totals.freedBytes += segment.bytesOnDisk;
    return true;
}

void deleteConfirmed(zv_bb& box, zv_bbseg& segment) {
    const char* path = segment.path.c_str();
    const auto reportFailure = [&](const char* reason) {
        zv_logf(box.log, "ЧЁРНЫЙ ЯЩИК: подтверждённый сегмент %s не удалить: %s — попробую позже", path, reason);
    };
    if (!remove(box, segment, box.totals.confirmed, reportFailure)) return;
    zv_logf(box.log,
            "ЧЁРНЫЙ ЯЩИК: удалён %s — producer подтвердил все %" PRIu64 " кадров (%.1f с); освобождено %.1f МБ "
            "(за запуск %.2f ГБ, сегментов %" PRIu64 ")",
            path, segment.frames, box.seconds(segment.frames), megabytes(segment.bytesOnDisk),
            gigabytes(box.totals.freedBytes), box.totals.confirmed.segments);
}

void deleteByLevels(zv_bb& box, zv_bbseg& segment, const RetentionPass& pass) {
    const char* path = segment.path.c_str();
    const auto reportFailure = [&](const char* reason) {
        zv_logf(box.log, "ЧЁРНЫЙ ЯЩИК: %s не удалить: %s — попробую позже", path, reason);
    };
    if (!remove(box, segment, box.totals.byLevels, reportFailure)) return;
    zv_logf(box.log,
            "ЧЁРНЫЙ ЯЩИК: удалён %s — %.1f с: подтверждено %.1f с, вне дублей за кольцом %.1f с, сирот %.1f с "
            "(последняя запись %.1f сут назад); освобождено %.1f МБ",
            path, box.seconds(segment.frames), box.seconds(segment.confirmedFrames()),
            box.seconds(segment.outsideFrames), box.seconds(segment.orphanFrames), ageInDays(segment, pass),
            megabytes(segment.bytesOnDisk));
}

void deleteSessionless(zv_bb& box, zv_bbseg& segment, const RetentionPass& pass) {
    const char* path = segment.path.c_str();
    const double limitDays = box.settings.sessionlessSeconds / kDaySeconds;
    const auto reportFailure = [&](const char* reason) {
        zv_logf(box.log, "ЧЁРНЫЙ ЯЩИК: сегмент %s старше %.0f сут не удалить: %s", path, limitDays, reason);
    };
    if (!remove(box, segment, box.totals.sessionless, reportFailure)) return;
    zv_logf(
        box.log,
        "ЧЁРНЫЙ ЯЩИК: удалён %s — сессии нет, сегменту %.1f сут (страховка %.0f сут), подтверждено %.1f с из %.1f с; "
        "освобождено %.1f МБ",
        path, ageInDays(segment, pass), limitDays, box.seconds(segment.confirmedFrames()), box.seconds(segment.frames),
        megabytes(segment.bytesOnDisk));
}

bool deleteForRoom(zv_bb& box, zv_bbseg& segment, const RetentionPass& pass) {
    const char* path = segment.path.c_str();
    const auto reportFailure = [&](const char* reason) {
        zv_logf(box.log, "ЧЁРНЫЙ ЯЩИК: уборка ящика — %s не удалить: %s", path, reason);
    };
    if (!remove(box, segment, box.totals.overLimit, reportFailure)) return false;
    zv_logf(box.log,
            "ЧЁРНЫЙ ЯЩИК: уборка ящика — удалён %s: сегменту %.1f сут, вне дублей (подтверждено %.1f с из %.1f с%s), "
            "%.1f МБ",
            path, ageInDays(segment, pass), box.seconds(segment.confirmedFrames()), box.seconds(segment.frames),
            segment.bad ? ", .json не понят" : "", megabytes(segment.bytesOnDisk));
    return true;
}

bool mayGoForRoom(const zv_bb& box, const zv_bbseg& segment, const RetentionPass& pass) {
    if (segment.gone || segment.deleteFailed || segment.recordedThisRun || segment.byLevels) return false;
    if (zv_bbseg_done(segment) || (pass.liveSession && segment.hasSession(*pass.liveSession))) return false;
    return isOlderThan(segment, box.settings.overLimitSeconds, pass);
}

zv_bbseg* oldestThatMayGo(zv_bb& box, const RetentionPass& pass) {
    zv_bbseg* oldest = nullptr;
    for (zv_bbseg& segment : box.inventory) {
        if (mayGoForRoom(box, segment, pass) && (oldest == nullptr || segment.modified < oldest->modified))
            oldest = &segment;
    }
    return oldest;
}

} // namespace

void deleteIfDue(zv_bb& box, zv_bbseg& segment, const RetentionPass& pass) {
    const double sessionlessSeconds = box.settings.sessionlessSeconds;
    if (zv_bbseg_done(segment)) {
        deleteConfirmed(box, segment);
    } else if (segment.byLevels) {
        if (zv_rs_covers(segment.levels, segment.c0, segment.c0 + segment.frames)) deleteByLevels(box, segment, pass);
    } else if (segment.notLive && sessionlessSeconds > 0 && isOlderThan(segment, sessionlessSeconds, pass)) {
        deleteSessionless(box, segment, pass);
    }
}

bool deleteOverLimit(zv_bb& box, RetentionPass& pass) {
    const std::uint64_t limit = box.settings.limitBytes;
    Totals::Freed freed;
    while (limit != 0 && pass.usedBytes >= limit) {
        zv_bbseg* segment = oldestThatMayGo(box, pass);
        if (segment == nullptr) break;
        if (!deleteForRoom(box, *segment, pass)) continue;
        freed.count(segment->bytesOnDisk);
        pass.usedBytes -= std::min(pass.usedBytes, segment->bytesOnDisk);
        pass.unconfirmedBytes -= std::min(pass.unconfirmedBytes, unconfirmedBytesOf(*segment));
    }
    if (freed.segments == 0) return false;
    zv_logf(box.log,
            "уборка ящика: удалено %" PRIu64 " сегментов %.2f ГБ старше %.0f дн, осталось %.2f ГБ (предел %.2f ГБ)",
            freed.segments, gigabytes(freed.bytes), box.settings.overLimitSeconds / kDaySeconds,
            gigabytes(pass.usedBytes), gigabytes(limit));
    return true;
}

} // namespace zv::blackbox
