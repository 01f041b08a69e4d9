/// The way of live frames: through the live ring and, once they have a place, onto the tape or into the pass buffer.

#include "engine/memory/store.h"

#include <array>
#include <cstdlib>
#include <utility>

namespace zv {

using namespace memory;

namespace {

constexpr std::int64_t kChunkFrames = 256;

/// The lock measures a gain over the seconds before its hop, so the value that fits a frame is recorded later.
constexpr double kGainDelaySeconds = 1.25;

/// Live frames that go to consecutive places under one id; at most one chunk.
struct Piece {
    Index index;
    std::int64_t frames;
    Place place;

    [[nodiscard]] std::int64_t lag() const { return place - index; }
};

std::optional<Location> locate(const zv_mem& store, Index index) {
    return store.where ? store.where(index) : std::nullopt;
}

/// Brings frames to the level of the tape.
void undoGain(const zv_mem& store, SegmentId segment, Index index, std::span<Frame> frames) {
    const Index measuredAt = index + static_cast<Index>(kGainDelaySeconds * store.reel.settings.rate);
    const float gain = store.stream.gains.wgain_at(store.reel.segments.baseOf(segment), measuredAt);
    if (gain == 1) return;
    for (Frame& frame : frames) frame = {frame.left / gain, frame.right / gain};
}

void takeFromRing(const zv_mem& store, SegmentId segment, Index index, std::span<Frame> out) {
    store.live.read(index, out);
    undoGain(store, segment, index, out);
}

/// Calls `use(first, count, verdict)` for each run of segments on which `judge` gives the same verdict.
template <class Judge, class Use>
void forEachRun(std::span<const SegmentId> segments, Judge judge, Use use) {
    for (std::size_t first = 0, end = 0; first < segments.size(); first = end) {
        const bool verdict = judge(segments[first]);
        while (end < segments.size() && judge(segments[end]) == verdict) ++end;
        use(first, end - first, verdict);
    }
}

void park(zv_mem& store, Place place, std::int64_t lag, SegmentId segment, std::span<const Frame> frames) {
    store.reel.counters.parkedFrames += frames.size();
    store.passBuffer.write(place, segment, frames);
    StreamState::Parked* last = store.stream.parked.newest();
    if (last != nullptr && last->segment == segment && last->place + last->frames == place)
        last->frames += std::ssize(frames);
    else
        store.stream.parked.add({place, std::ssize(frames), lag, segment});
}

/// A segment that sound has not confirmed may be in the wrong place, so it takes only blank tape.
void put_one(zv_mem& store, const Piece& piece, SegmentId segment, std::span<const Frame> frames) {
    if (store.reel.segments.seg_capt_i(segment)) {
        zv_mem_put(store, piece.place, segment, frames);
        return;
    }
    std::array<SegmentId, kChunkFrames> scratch{};
    const std::span holders = std::span(scratch).first(frames.size());
    store.reel.tape.fetch_span(piece.place, holders);
    const auto isFree = [&](SegmentId holder) { return holder == 0 || holder == segment; };
    forEachRun(holders, isFree, [&](std::size_t first, std::size_t count, bool free) {
        const Place place = piece.place + static_cast<Place>(first);
        if (free)
            zv_mem_put(store, place, segment, frames.subspan(first, count));
        else
            park(store, place, piece.lag(), segment, frames.subspan(first, count));
    });
}

/// How much of a piece lies before the stretch that the audio thread is reading.
std::int64_t framesClearOfReader(zv_mem& store, const Piece& piece) {
    const Place reading = store.reel.readPlace.load();
    if (reading == kNone) return piece.frames;
    const std::int64_t xf = store.reel.settings.xf;
    const Place guardFrom = reading - 2 * xf - 1;
    const Place guardTo = reading + 3 * xf + Substitution::kPieceFrames;
    if (piece.place >= guardTo || piece.place + piece.frames <= guardFrom) return piece.frames;
    ++store.reel.counters.readClashes;
    return std::max<std::int64_t>(guardFrom - piece.place, 0);
}

/// When the lag is corrected in mid-stream, the live ring still has how the old segment would have gone on.
void offerContinuation(zv_mem& store, const Piece& piece, SegmentId segment, Index runStart) {
    const StreamState::LastRun& last = store.stream.lastRun;
    if (last.segment == 0 || last.segment == segment || last.end != piece.index) return;
    if (std::abs(piece.lag() - last.lag) > store.reel.settings.passTolerance) return;

    const Index from = piece.place - last.lag;
    const Index to = from + store.reel.settings.xf;
    if (from < runStart || to > store.stream.liveEnd || store.live.countPresent(from, to) != to - from) return;
    takeFromRing(store, last.segment, from, store.seamFrames);
    store.writer.offerContinuation(piece.place, last.segment, store.seamFrames);
}

/// Returns how many frames it took.
std::int64_t put_live(zv_mem& store, Piece piece, SegmentId segment, Index runStart) {
    piece.frames = framesClearOfReader(store, piece);
    if (piece.frames == 0) return 0;
    offerContinuation(store, piece, segment, runStart);

    std::array<Frame, kChunkFrames> scratch;
    const std::span frames = std::span(scratch).first(asSize(piece.frames));
    takeFromRing(store, segment, piece.index, frames);
    put_one(store, piece, segment, frames);
    store.stream.lastRun = {segment, piece.index + piece.frames, piece.lag()};
    return piece.frames;
}

/// Whether a pass that began before a jump is still claimed for an index after it.
bool seg_spans_jump(const zv_mem& store, SegmentId pass, Index index) {
    const StreamState& stream = store.stream;
    return std::ranges::any_of(stream.jumps.jumps(), [&](Index jump) {
        if (index < jump) return false;
        const std::optional<Location> before = locate(store, jump - 1);
        return (pass == stream.lastPass && stream.lastPassStart < jump) || (before && before->pass == pass);
    });
}

/// Writes or drops a piece, and adds what it wrote to `committed`. Returns how many frames it dealt with.
std::int64_t commitPiece(zv_mem& store, const Piece& piece, SegmentId pass, Index runStart, std::int64_t& committed) {
    StreamState& stream = store.stream;
    Reel& reel = store.reel;
    if (stream.jumps.discards(piece.index)) {
        reel.counters.jumpWindowFrames += asSize(piece.frames);
        return piece.frames;
    }
    if (std::exchange(stream.lastPass, pass) != pass) stream.lastPassStart = piece.index;
    if (seg_spans_jump(store, pass, piece.index)) {
        reel.counters.jumpSpanFrames += asSize(piece.frames);
        return piece.frames;
    }

    const std::int64_t epoch = stream.epochs.ep_at(piece.index);
    const SegmentId segment = reel.segments.iseg_of(pass, epoch);
    reel.segments.seg_reg(segment, piece.lag(), epoch, !stream.grid.isAfterBreak(piece.index));
    const std::int64_t taken = put_live(store, piece, segment, runStart);
    if (!reel.segments.seg_trusted(segment)) reel.counters.untrustedFrames += asSize(taken);
    committed += taken;
    return taken;
}

/// Deals with the received frames [start, end). Returns how far it came.
Index commitRun(zv_mem& store, Index start, Index end, std::int64_t& committed) {
    for (Index index = start; index < end;) {
        const std::optional<Location> first = locate(store, index);
        if (!first) {
            ++store.reel.counters.placelessFrames;
            ++index;
            continue;
        }
        const std::int64_t chunk = store.stream.jumps.nextBoundary(index, std::min(end, index + kChunkFrames)) - index;
        const std::optional<Location> last = locate(store, index + chunk - 1);
        const bool inOnePiece = last && last->pass == first->pass && last->place - first->place == chunk - 1;

        const Piece piece{index, inOnePiece ? chunk : 1, first->place};
        const std::int64_t done = commitPiece(store, piece, first->pass, start, committed);
        index += done;
        if (done < piece.frames) return index;
    }
    return end;
}

void anchor_try(zv_mem& store, const GridTick& tick) {
    const std::optional<Location> location = locate(store, tick.index);
    if (!location) return;
    Reel& reel = store.reel;
    if (store.stream.jumps.discards(tick.index) || seg_spans_jump(store, location->pass, tick.index)) {
        ++reel.counters.anchorsSkipped;
        return;
    }
    reel.anchors.anchor_put_l(tick, location->place, reel.segments.lin_of(location->pass),
                              reel.segments.seg_capt_i(location->pass));
}

void releaseUpTo(zv_mem& store, Index index) {
    if (store.stream.drained != kNone) store.live.forget(store.stream.drained, index);
    store.stream.drained = index;
    store.reel.counters.drainPosition = static_cast<std::uint64_t>(index);
}

std::int64_t drain(zv_mem& store, Index limit) {
    StreamState& stream = store.stream;
    limit = std::min(limit, stream.liveEnd);
    // What has yet to be played may still need the tape as it is.
    if (const Index playing = store.reel.playIndex.load(); playing != kNone)
        limit = std::min(limit, playing - 2 * store.reel.settings.xf);

    std::int64_t committed = 0;
    while (stream.drained < limit) {
        const Index end = store.live.endOfRun(stream.drained, limit);
        releaseUpTo(store, store.live.has(stream.drained) ? commitRun(store, stream.drained, end, committed) : end);
        if (stream.drained < end) break;
    }
    stream.pendingTicks.removeIf([&](const GridTick& tick) {
        if (tick.index < stream.drained) anchor_try(store, tick);
        return tick.index < stream.drained;
    });
    return committed;
}

void makeRoomFor(zv_mem& store, Index start, Index end) {
    StreamState& stream = store.stream;
    const bool startsAfresh = stream.drained == kNone || start > stream.liveEnd + store.live.length();
    const Index oldestKept = startsAfresh ? start : end - store.live.length();
    if (stream.drained != kNone && stream.drained < oldestKept) {
        drain(store, oldestKept);
        store.reel.counters.lateFrames +=
            asSize(store.live.countPresent(stream.drained, std::min(oldestKept, stream.liveEnd)));
    }
    releaseUpTo(store, std::max(stream.drained, oldestKept));
}

void copyBack(zv_mem& store, const StreamState::Parked& run) {
    std::array<SegmentId, kChunkFrames> segments{};
    std::array<Frame, kChunkFrames> frames;
    for (Place place = run.place; place < run.place + run.frames; place += kChunkFrames) {
        const std::size_t length = asSize(std::min(run.place + run.frames - place, kChunkFrames));
        store.passBuffer.fetch_span(place, std::span(segments).first(length), std::span(frames).first(length));
        undoGain(store, run.segment, place - run.lag, frames);
        const auto isStillHeld = [&](SegmentId holder) { return holder == run.segment; };
        forEachRun(std::span(segments).first(length), isStillHeld,
                   [&](std::size_t first, std::size_t count, bool held) {
                       if (!held) return;
                       zv_mem_put(store, place + static_cast<Place>(first), run.segment,
                                  std::span(frames).subspan(first, count));
                       store.reel.counters.copiedBackFrames += count;
                   });
    }
}

void copyBackConfirmed(zv_mem& store) {
    if (!store.stream.newlyConfirmed || store.reel.readPlace.load() != kNone) return;
    store.stream.newlyConfirmed = false;
    bool copied = false;
    store.stream.parked.removeIf([&](const StreamState::Parked& run) {
        if (!store.reel.segments.seg_capt_i(run.segment)) return false;
        copyBack(store, run);
        return copied = true;
    });
    if (copied) store.writer.wr_commit();
}

} // namespace

void zv_mem_live(zv_mem& store, Index index, std::span<const Frame> frames) {
    if (index < 0 || frames.empty()) return;
    StreamState& stream = store.stream;
    Counters& counters = store.reel.counters;
    const Index end = index + std::ssize(frames);
    makeRoomFor(store, index, end);

    const Index first = std::clamp(stream.drained, index, end);
    counters.lateFrames += asSize(first - index);
    counters.repeatedFrames += asSize(std::clamp(stream.liveEnd, first, end) - first);
    counters.liveFrames += asSize(end - first);
    store.live.putAll(first, frames.subspan(asSize(first - index)));
    stream.liveEnd = std::max(stream.liveEnd, end);
}

std::int64_t zv_mem_pump(zv_mem& store, bool final) {
    if (final) store.writer.wr_commit();
    if (store.stream.drained == kNone) return 0;
    copyBackConfirmed(store);
    const std::int64_t committed = drain(store, store.stream.liveEnd - (final ? 0 : store.reel.settings.hold));
    if (final) store.writer.wr_commit();
    return committed;
}

void zv_mem_grid(zv_mem& store, const GridTick& tick) {
    const GridWatch::Verdict verdict = store.stream.grid.see(tick, store.reel.settings.gridTolerance);
    if (verdict == GridWatch::Verdict::ignored) return;
    if (verdict == GridWatch::Verdict::breaks) ++store.reel.counters.gridBreaks;
    if (tick.index < store.stream.drained)
        anchor_try(store, tick);
    else
        store.stream.pendingTicks.add(tick);
}

} // namespace zv
