#include "engine/blackbox/levels.h"

#include "engine/blackbox/open_segment.h"

#include <algorithm>
#include <functional>

namespace zv::blackbox {
namespace {

constexpr double kOrphanWarningSeconds = 3 * kDaySeconds;

/// The card frames of one segment, by what the take marks say of them.
struct Classes {
    zv_rs take;    ///< In a take, or not described yet.
    zv_rs orphans; ///< The part of `take` whose session has been silent for too long.
    zv_rs outside;
    bool hasMarks = false;
    double orphanTime = 0; ///< When its first unconfirmed take becomes an orphan.
};

void keepEarliest(double& earliest, double time) {
    if (time > 0 && (earliest == 0 || time < earliest)) earliest = time;
}

std::uint64_t unconfirmedIn(const zv_rs& frames, const zv_bbseg& segment) {
    std::uint64_t total = 0;
    for (const zv_range& range : frames) total += range.length() - zv_rs_total_in(segment.confirmed, range);
    return total;
}

Classes seg_classes(const zv_bb& box, const zv_bbseg& segment, double now) {
    Classes classes;
    const auto protect = [&](zv_range frames, double lastContact) {
        if (frames.empty()) return;
        const double orphanTime = lastContact > 0 ? lastContact + box.settings.takeKeepSeconds : 0;
        zv_rs_add(classes.take, frames.from, frames.to);
        if (!zv_rs_covers(segment.confirmed, frames.from, frames.to)) keepEarliest(classes.orphanTime, orphanTime);
        if (orphanTime > 0 && now >= orphanTime) zv_rs_add(classes.orphans, frames.from, frames.to);
    };

    if (segment.bad) protect(segment.extent(), segment.modified);
    for (const Span& span : segment.spans) {
        if (!span.key.isSession()) continue;
        const zv_range frames = segment.framesOf(span);
        const zv_bbmark* marks = box.marks.find(span.key);
        if (marks == nullptr) {
            protect(frames, segment.modified);
            continue;
        }
        classes.hasMarks = true;
        const TagScale scale = segment.scaleOf(span);
        for (const zv_range& tags : marks->takes.ranges)
            protect(scale.framesOf(tags).clippedTo(frames), marks->contact);
        protect(frames.clippedTo({scale.frameOf(marks->horizon), kNoUpperBound}), marks->contact);
    }

    const zv_range whole = segment.extent();
    if (classes.take.overflow != 0 || classes.orphans.overflow != 0) {
        zv_rs_clear(classes.take);
        zv_rs_clear(classes.orphans);
        zv_rs_add(classes.take, whole.from, whole.to);
    }
    zv_rs_add(classes.outside, whole.from, whole.to);
    for (const zv_range& take : classes.take) zv_rs_cut(classes.outside, take.from, take.to);
    return classes;
}

/// The newest frames of all, so they come first in the ring budget.
void countOpenSegment(zv_bb& box, double now, LevelTotals& totals) {
    if (!box.writer.isOpen() || !writerIsOnCardEpoch(box)) return;
    const zv_bbseg segment = describeOpenSegment(box);
    const Classes classes = seg_classes(box, segment, now);
    if (!classes.hasMarks && !box.marks.byLevels) return;
    totals.outsideFrames = unconfirmedIn(classes.outside, segment);
    totals.takeFrames = unconfirmedIn(classes.take, segment);
}

void assignLevels(const zv_bb& box, zv_bbseg& segment, double now, LevelTotals& totals) {
    const Classes classes = seg_classes(box, segment, now);
    segment.byLevels = classes.hasMarks || box.marks.byLevels;
    segment.takeFrames = segment.orphanFrames = segment.outsideFrames = 0;
    if (!segment.byLevels) return;

    // A union that overflows leaves frames out of the set, which only keeps them longer.
    segment.levels = segment.confirmed;
    if (totals.outsideFrames >= box.settings.ringBytes / kFrameBytes) zv_rs_union(segment.levels, classes.outside);
    zv_rs_union(segment.levels, classes.orphans);

    segment.outsideFrames = unconfirmedIn(classes.outside, segment);
    segment.takeFrames = unconfirmedIn(classes.take, segment);
    segment.orphanFrames = unconfirmedIn(classes.orphans, segment);
    const std::uint64_t keptTakeFrames = segment.takeFrames - segment.orphanFrames;
    totals.outsideFrames += segment.outsideFrames;
    totals.takeFrames += keptTakeFrames;

    if (classes.orphanTime == 0 || keptTakeFrames == 0) return;
    keepEarliest(totals.firstOrphanTime, classes.orphanTime);
    if (classes.orphanTime - now <= kOrphanWarningSeconds) totals.soonOrphanedFrames += keptTakeFrames;
}

} // namespace

LevelTotals tiers_pass(zv_bb& box, double wallSeconds) {
    std::vector<zv_bbseg*>& newestFirst = box.retention.newestFirst;
    newestFirst.clear();
    for (auto segment = box.inventory.rbegin(); segment != box.inventory.rend(); ++segment) {
        if (!segment->gone) newestFirst.push_back(&*segment);
    }
    std::ranges::stable_sort(newestFirst, std::greater(), &zv_bbseg::modified);

    LevelTotals totals;
    countOpenSegment(box, wallSeconds, totals);
    for (zv_bbseg* segment : newestFirst) assignLevels(box, *segment, wallSeconds, totals);
    return totals;
}

} // namespace zv::blackbox
