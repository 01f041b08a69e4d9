#include "engine/memory/store.h"

#include <array>
#include <new>
#include <utility>

namespace zv {

using namespace memory;

namespace {

/// The one lineage that holds at least half of the window before `end`, with no other beside it.
std::optional<Lineage> soleLineageBefore(const Reel& reel, Place end) {
    const std::int64_t window = reel.settings.lineageWindow;
    if (window == 0 || !reel.tape.addresses(end - window) || !reel.tape.addresses(end - 1)) return std::nullopt;

    std::optional<Lineage> sole;
    SegmentId last = 0;
    std::int64_t covered = 0;
    std::array<SegmentId, 1024> scratch{};
    for (Place place = end - window; place < end; place += std::ssize(scratch)) {
        const std::span segments = std::span(scratch).first(asSize(std::min(end - place, std::ssize(scratch))));
        reel.tape.fetch_span(place, segments);
        for (const SegmentId segment : segments) {
            if (segment == 0) continue;
            ++covered;
            if (std::exchange(last, segment) == segment) continue;
            const Lineage lineage = reel.segments.lin_of(segment);
            if (!isKnown(lineage) || sole.value_or(lineage) != lineage) return std::nullopt;
            sole = lineage;
        }
    }
    return 2 * covered >= window ? sole : std::nullopt;
}

zv_mem_stat copyOf(const Counters& from) {
    return {
        from.substitutions,  from.filledFrames,     from.holes,           from.unfilledFrames,   from.emptyEnds,
        from.coverageEnds,   from.seamsCrossfaded,  from.seamsCut,        from.liveFrames,       from.repeatedFrames,
        from.lateFrames,     from.writtenFrames,    from.placelessFrames, from.outOfRangeFrames, from.pages,
        from.recycledPages,  from.bytesInUse,       from.anchorsSet,      from.pageReadsGivenUp, from.tailsStored,
        from.tailCuts,       from.drainPosition,    from.readPlace,       from.parkedFrames,     from.anchorsRefused,
        from.readClashes,    from.untrustedFrames,  from.untrustedStops,  from.gridBreaks,       from.epochRejects,
        from.jumpSpanFrames, from.jumpWindowFrames, from.anchorsSkipped,  from.lineageCuts,      from.lineageRefusals,
        from.lineageChanges, from.stitchRefusals,   from.bufferedFrames,  from.copiedBackFrames, from.bufferBytes,
        from.softEntries,    from.reEntries};
}

} // namespace

zv_mem::zv_mem(const zv_mem_par& parameters)
    : reel(parameters),
      writer(reel.tape, reel.tails, reel.settings.xf),
      reader(reel, TapeReader::Purpose::comparing),
      substitution(reel),
      passBuffer(parameters, parameters.bufferMinutes, bufferCounters),
      live(liveRingFrames(parameters)),
      seamFrames(asSize(reel.settings.xf)) {
    reel.counters.drainPosition = static_cast<std::uint64_t>(kNone);
}

std::unique_ptr<zv_mem> zv_mem_new(const zv_mem_par& parameters) {
    if (!(parameters.rate > 0 && parameters.tapeMinutes > 0 && parameters.spanSeconds > 0) ||
        liveRingFrames(parameters) == 0)
        return nullptr;
    try {
        return std::make_unique<zv_mem>(parameters);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void zv_mem_clear(zv_mem& store) {
    Reel& reel = store.reel;
    reel.gate.withoutReaders([&] {
        reel.tape.drop_pages();
        reel.tails.clear();
        reel.segments.clear();
        reel.anchors.clear();
        store.passBuffer.drop_pages();
        store.writer.clear();
        store.live.forget(0, store.live.length());
        store.stream = {};
        store.substitution.requestReset();
        reel.playIndex = kNone;
        reel.readPlace = kNone;
        reel.counters.drainPosition = static_cast<std::uint64_t>(kNone);
    });
}

void zv_mem_set_where(zv_mem& store, WhereFunction where) {
    store.where = std::move(where);
}

void zv_mem_epoch(zv_mem& store, Index index, std::int64_t epoch) {
    store.stream.epochs.record(index, epoch);
}

void zv_mem_epoch_rt(zv_mem& store, std::int64_t epoch) {
    store.reel.epoch = epoch;
}

void zv_mem_jump(zv_mem& store, Index index) {
    store.stream.jumps.record(index, store.stream.drained);
}

void zv_mem_seg_confirm(zv_mem& store, SegmentId pass) {
    store.reel.segments.confirm(pass);
    store.stream.newlyConfirmed = true;
}

void zv_mem_seg_confirm_at(zv_mem& store, SegmentId pass, Index index, std::int64_t lag) {
    zv_mem_seg_confirm(store, pass);
    if (index == kNone || lag == kNone) return;

    Reel& reel = store.reel;
    const Place place = index + lag;
    const Lineage matched = reel.segments.lin_of(reel.tape.segmentAt(place - 1));
    if (isKnown(matched) && reel.segments.isHeadedFor(pass, matched)) return;
    const std::optional<Lineage> lineage = soleLineageBefore(reel, place);
    if (!lineage || !reel.segments.join(pass, *lineage)) ++reel.counters.stitchRefusals;
}

float zv_mem_wgain(zv_mem& store, SegmentId pass, Index index, float gain) {
    return store.stream.gains.record(pass, index, gain);
}

void zv_mem_put(zv_mem& store, Place place, SegmentId segment, std::span<const Frame> frames) {
    store.writer.put(place, segment, frames);
}

std::int64_t zv_mem_read(zv_mem& store, Place place, std::span<Frame> out) {
    const ReaderGate::Visit visit(store.reel.gate);
    return visit ? store.reader.read_core(place, out, std::ssize(out)).frames : 0;
}

std::optional<Place> zv_mem_anchor(const zv_mem& store, std::int64_t tick) {
    return store.reel.anchors.placeOf(tick);
}

bool zv_mem_ev_pop(zv_mem& store, zv_mem_ev& out) {
    return store.substitution.popEvent(out);
}

void zv_mem_rt(zv_mem& store, const zv_mem_lk& view, Index index, std::span<Frame> block,
               std::span<const std::uint8_t> missing) noexcept {
    store.substitution.process(view, index, block, missing);
}

bool zv_mem_lk_usable(const zv_mem& store, const zv_mem_lk& view, Index index) noexcept {
    return store.substitution.usable(view, index);
}

std::uint32_t zv_mem_xf(const zv_mem& store) noexcept {
    return static_cast<std::uint32_t>(store.reel.settings.xf);
}

bool zv_mem_fused(const zv_mem& store) {
    return store.reel.tape.fused() || store.passBuffer.fused();
}

std::uint64_t zv_mem_pages_now(const zv_mem& store) {
    return store.reel.counters.pages + store.bufferCounters.pages;
}

zv_mem_stat zv_mem_stat_get(const zv_mem& store) {
    constexpr std::uint64_t kBytesPerPage = 75'800;
    constexpr std::uint64_t kTailBytesPerFrame = 8192;

    zv_mem_stat figures = copyOf(store.reel.counters);
    figures.bytesInUse = figures.pages * kBytesPerPage + zv_mem_xf(store) * kTailBytesPerFrame;
    figures.readPlace = static_cast<std::uint64_t>(store.reel.readPlace.load());
    figures.bufferedFrames = store.bufferCounters.writtenFrames;
    figures.bufferBytes = store.bufferCounters.pages * kBytesPerPage;
    return figures;
}

} // namespace zv
