#include "engine/memory/run_writer.h"

namespace zv::memory {

SegmentId RunWriter::Stretch::soleSegment() const {
    return std::ranges::count(segments, segments.front()) == std::ssize(segments) ? segments.front() : 0;
}

RunWriter::RunWriter(Tape& tape, Tails& tails, std::int64_t xf)
    : tape_(tape),
      tails_(tails),
      xf_(asSize(xf)),
      overwritten_(xf_),
      offeredFrames_(xf_),
      ahead_(xf_),
      built_(xf_),
      found_(xf_) {}

void RunWriter::put(Place place, SegmentId segment, std::span<const Frame> frames) {
    if (place != end_ || segment != segment_) openRun(place, segment);
    end_ = place + std::ssize(frames);
    length_ += frames.size();
    rememberOverwritten(end_, std::min(frames.size(), xf_));
    tape_.write(place, segment, frames);

    if (const std::optional<LeadIn> leadIn = tail1_build())
        tails_.setProvisional(leadIn->seam, built_, leadIn->via);
    else
        tails_.dropProvisional();
}

void RunWriter::offerContinuation(Place place, SegmentId from, std::span<const Frame> frames) {
    offered_ = {.place = place, .from = from};
    std::ranges::copy(frames, offeredFrames_.begin());
}

void RunWriter::wr_commit() {
    if (const std::optional<LeadIn> leadIn = tail1_build())
        tails_.tail_put(leadIn->seam, TailKind::leadIn, built_, leadIn->via);
    tails_.dropProvisional();
    segment_ = 0;
    end_ = kNone;
    length_ = 0;
}

void RunWriter::clear() {
    length_ = 0;
    offered_ = {};
    wr_commit();
}

void RunWriter::openRun(Place place, SegmentId segment) {
    wr_commit();
    const Seam seam{place, tape_.segmentAt(place - 1), segment};
    if (seam.from != 0 && seam.from != seam.to) saveTailsAtStart(seam);
    offered_ = {};
    segment_ = segment;
}

void RunWriter::saveTailsAtStart(const Seam& seam) {
    tape_.fetch_span(seam.place, ahead_.segments, ahead_.frames);
    if (rebuildContinuation(seam)) {
        tails_.tail_put(seam, TailKind::continuation, built_);
        return;
    }

    // A seam with a lead-in lay exactly here: fade into the segment that is being replaced, and from it into the new
    // one.
    const SegmentId replaced = ahead_.soleSegment();
    const bool hadSeam = replaced != 0 && replaced != seam.to;
    if (const auto via = hadSeam ? tails_.tail_get({seam.place, seam.from, replaced}, found_) : std::nullopt) {
        if (*via != replaced) return;
        tails_.tail_put({seam.place, replaced, seam.to}, TailKind::continuation, ahead_.frames);
        tails_.tail_put(seam, TailKind::leadIn, found_, replaced);
    } else if (offered_.place == seam.place && offered_.from == seam.from) {
        tails_.tail_put(seam, TailKind::continuation, offeredFrames_);
    }
}

/// From the tape where `seam.from` still holds it, and from the tails of earlier seams where it does not.
bool RunWriter::rebuildContinuation(const Seam& seam) {
    std::size_t foreign = 0; // How far into a stretch of other segments.
    for (std::size_t i = 0; i < xf_; ++i) {
        const SegmentId holder = ahead_.segments[i];
        if (holder == seam.from) {
            built_[i] = ahead_.frames[i];
            foreign = 0;
            continue;
        }
        const Seam earlier{seam.place + static_cast<Place>(i), seam.from, holder};
        if (holder == 0 || (foreign == 0 && !tails_.hasContinuation(earlier, found_))) return false;
        built_[i] = found_[foreign++];
    }
    return true;
}

void RunWriter::rememberOverwritten(Place end, std::size_t count) {
    const auto shift = static_cast<std::ptrdiff_t>(count);
    std::shift_left(overwritten_.segments.begin(), overwritten_.segments.end(), shift);
    std::shift_left(overwritten_.frames.begin(), overwritten_.frames.end(), shift);
    tape_.fetch_span(end - shift, std::span(overwritten_.segments).last(count),
                     std::span(overwritten_.frames).last(count));
}

/// Builds the lead-in at the run's end into `built_`.
std::optional<RunWriter::LeadIn> RunWriter::tail1_build() {
    if (length_ < xf_) return std::nullopt;
    const Seam seam{end_, segment_, tape_.segmentAt(end_)};
    if (seam.to == 0 || seam.to == seam.from) return std::nullopt;
    if (rebuildLeadIn(seam.to)) return LeadIn{seam, seam.to};

    // A seam lay exactly here: reach `seam.to` the way the overwritten segment did.
    const Seam earlier{end_, overwritten_.soleSegment(), seam.to};
    if (earlier.from == 0) return std::nullopt;
    if (const auto via = tails_.tail_get(earlier, built_)) return LeadIn{seam, *via};
    if (!tails_.hasContinuation(earlier)) return std::nullopt;
    built_ = overwritten_.frames;
    return LeadIn{seam, earlier.from};
}

/// The mirror image of `rebuildContinuation`, backwards from the run's end.
bool RunWriter::rebuildLeadIn(SegmentId next) {
    std::size_t foreign = 0;
    for (std::size_t i = xf_; i-- > 0;) {
        const SegmentId holder = overwritten_.segments[i];
        if (holder == next) {
            built_[i] = overwritten_.frames[i];
            foreign = 0;
            continue;
        }
        const Seam earlier{end_ - static_cast<Place>(xf_ - 1 - i), holder, next};
        if (holder == 0 || (foreign == 0 && tails_.tail_get2(earlier, TailKind::leadIn, found_) != next)) return false;
        built_[i] = found_[xf_ - ++foreign];
    }
    return true;
}

} // namespace zv::memory
