#include "engine/memory/tape_reader.h"

#include <cstdlib>

namespace zv::memory {
namespace {

constexpr std::int64_t kChunkFrames = 1024;

/// Takes the place of a segment that must not be played.
constexpr SegmentId kRejected = 0xFFFFFFFF;

constexpr bool isSegment(SegmentId id) {
    return id != 0 && id != kRejected;
}

} // namespace

TapeReader::TapeReader(Reel& reel, Purpose purpose)
    : reel_(reel),
      purpose_(purpose),
      segments_(asSize(kChunkFrames + 2 * reel.settings.xf + 1)),
      frames_(segments_.size()),
      tail_(asSize(reel.settings.xf)) {}

TapeReader::Result TapeReader::read_core(Place place, std::span<Frame> out, std::int64_t blockFrames) noexcept {
    Result result;
    while (result.frames < std::ssize(out)) {
        const std::int64_t wanted = std::min(std::ssize(out) - result.frames, kChunkFrames);
        const Result chunk =
            readChunk(place + result.frames, out.subspan(asSize(result.frames), asSize(wanted)), place + blockFrames);
        result = {result.frames + chunk.frames, chunk.stop};
        if (chunk.frames < wanted) break;
    }
    return result;
}

TapeReader::Result TapeReader::readChunk(Place place, std::span<Frame> out, Place blockEnd) noexcept {
    const std::int64_t xf = reel_.settings.xf;
    const std::span segments = std::span(segments_).first(out.size() + asSize(2 * xf + 1));
    fetchedFrom_ = place - xf - 1;
    reel_.tape.fetch_span(fetchedFrom_, segments, std::span(frames_).first(segments.size()));
    if (purpose_ == Purpose::playing) rejectUnplayable(segments);

    const Result result = findStop(place, std::ssize(out), blockEnd);
    out = out.first(asSize(result.frames));
    std::copy_n(frames_.begin() + xf + 1, out.size(), out.begin());
    for (Place at = place - xf; at < place + result.frames + xf; ++at) {
        const std::optional<Seam> seam = seamAt(at);
        if (seam && judge(*seam) == Verdict::splice) crossfade(*seam, place, out);
    }
    return result;
}

void TapeReader::rejectUnplayable(std::span<SegmentId> segments) noexcept {
    SegmentId judged = 0;
    bool playable = true;
    for (SegmentId& segment : segments) {
        if (segment != judged) playable = segment == 0 || isPlayable(segment);
        judged = segment;
        if (!playable) segment = kRejected;
    }
}

bool TapeReader::isPlayable(SegmentId segment) noexcept {
    if (!reel_.segments.seg_trusted(segment)) return false;
    const std::int64_t epoch = reel_.epoch.load();
    if (epoch == 0 || reel_.segments.isOfEpoch(segment, epoch)) return true;
    ++reel_.counters.epochRejects;
    return false;
}

std::optional<Seam> TapeReader::seamAt(Place place) const noexcept {
    const Seam seam{place, fetchedAt(place - 1), fetchedAt(place)};
    if (seam.from == seam.to || !isSegment(seam.from) || !isSegment(seam.to)) return std::nullopt;
    return seam;
}

bool TapeReader::rt_lin_ok(const Seam& seam) const noexcept {
    return reel_.segments.same_lin(seam.from, seam.to) || reel_.segments.same_pass(seam.from, seam.to);
}

TapeReader::Verdict TapeReader::judge(const Seam& seam) const noexcept {
    if (purpose_ == Purpose::playing && !rt_lin_ok(seam)) return Verdict::otherLineage;
    const std::int64_t drift = reel_.segments.seg_err(seam.from) - reel_.segments.seg_err(seam.to);
    if (std::abs(drift) > reel_.settings.seamTolerance) return Verdict::drift;
    return reel_.tails.hasContinuation(seam) || reel_.tails.tail_get(seam, {}) ? Verdict::splice : Verdict::noTail;
}

TapeReader::Result TapeReader::findStop(Place place, std::int64_t frames, Place blockEnd) noexcept {
    Counters& counters = reel_.counters;
    for (Place at = place; at < place + frames; ++at) {
        if (!isSegment(fetchedAt(at)))
            return {at - place, fetchedAt(at) == kRejected ? Stop::untrusted : Stop::uncovered};
        const std::optional<Seam> seam = seamAt(at);
        if (!seam) continue;

        const Verdict verdict = judge(*seam);
        if (verdict == Verdict::splice) {
            if (at < blockEnd) ++counters.seamsCrossfaded;
            continue;
        }
        ++counters.seamsCut;
        if (verdict == Verdict::otherLineage) ++counters.lineageCuts;
        if (verdict == Verdict::noTail) ++counters.tailCuts;
        return {at - place, verdict == Verdict::otherLineage ? Stop::untrusted : Stop::unspliceable};
    }
    return {frames, Stop::uncovered};
}

/// `out` begins at `place`; the seam may lie before, in or after it.
void TapeReader::crossfade(const Seam& seam, Place place, std::span<Frame> out) noexcept {
    const std::int64_t xf = reel_.settings.xf;
    const auto mixTail = [&](Place start, bool tailFadesIn) {
        const Place end = std::min(start + xf, place + std::ssize(out));
        for (Place at = std::max(start, place); at < end; ++at) {
            const std::int64_t tailShare = tailFadesIn ? at - start : xf - (at - start);
            Frame& frame = out[asSize(at - place)];
            frame = reel_.settings.equalGain[asSize(tailShare)] * tail_[asSize(at - start)] +
                    reel_.settings.equalGain[asSize(xf - tailShare)] * frame;
        }
    };

    if (reel_.tails.hasContinuation(seam, tail_)) {
        mixTail(seam.place, false);
    } else if (const std::optional<SegmentId> via = reel_.tails.tail_get(seam, tail_)) {
        mixTail(seam.place - xf, true);
        if (*via != seam.to && reel_.tails.hasContinuation({seam.place, *via, seam.to}, tail_))
            mixTail(seam.place, false);
    }
}

} // namespace zv::memory
