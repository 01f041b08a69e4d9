#include "engine/memory/substitution.h"

#include <utility>

namespace zv::memory {
namespace {

using End = zv_mem_ev::End;
using Reason = zv_mem_ev::Reason;

constexpr std::int32_t kNoGapInSight = std::numeric_limits<std::int32_t>::max() / 2;

/// The wanted mix when no gap is near.
constexpr std::int64_t kLeave = -1;

} // namespace

Substitution::Substitution(Reel& reel)
    : reel_(reel),
      settings_(reel.settings),
      reader_(reel, TapeReader::Purpose::playing),
      gains_(settings_.rate),
      meter_(settings_.xf, settings_.peakWindow),
      memory_(asSize(kPieceFrames + settings_.xf)),
      fadeInPosition_(settings_.fadeIn) {}

bool Substitution::usable(const zv_mem_lk& view, Index index) const noexcept {
    return view.level > 0 && view.lag != kNone && view.reaches(index + settings_.xf) &&
           view.hopIndex + settings_.freshness >= index;
}

void Substitution::process(const zv_mem_lk& view, Index index, std::span<Frame> block,
                           std::span<const std::uint8_t> missing) noexcept {
    if (block.empty() || missing.size() < block.size()) return;
    if (resetRequested_.exchange(false)) reset();
    reel_.playIndex = index;
    for (std::int64_t done = 0; done < std::ssize(block); done += kPieceFrames) {
        const std::int64_t frames = std::min(std::ssize(block) - done, kPieceFrames);
        const std::int64_t flags = std::min(std::ssize(missing) - done, frames + settings_.xf);
        processPiece(view, index + done, block.subspan(asSize(done), asSize(frames)),
                     missing.subspan(asSize(done), asSize(flags)));
    }
}

void Substitution::reset() noexcept {
    active_.reset();
    hole_.reset();
    ended_.reset();
    liveRun_ = unfilledRun_ = 0;
    fadeInPosition_ = settings_.fadeIn;
    meter_ = SeamMeter(settings_.xf, settings_.peakWindow);
}

void Substitution::processPiece(const zv_mem_lk& view, Index index, std::span<Frame> frames,
                                std::span<const std::uint8_t> missing) noexcept {
    if (!active_ && std::ranges::count(missing, 0) == std::ssize(missing)) {
        reel_.readPlace = kNone;
        for (Frame& frame : frames) {
            passLive(frame);
            measure(frame);
        }
        return;
    }

    measureDistances(std::ssize(frames), missing);
    const ReaderGate::Visit visit(reel_.gate);
    Piece piece{view, index, frames, static_cast<bool>(visit)};
    readMemory(piece, active_ ? active_->lag : view.lag);
    for (std::int64_t offset = 0; offset < std::ssize(frames); ++offset)
        processFrame(piece, {offset, index + offset, toGap_[asSize(offset)]});
}

void Substitution::measureDistances(std::int64_t frames, std::span<const std::uint8_t> missing) noexcept {
    std::int32_t distance = kNoGapInSight;
    for (std::size_t offset = missing.size(); offset-- > 0;) {
        distance = missing[offset] != 0 ? 0 : distance + 1;
        if (offset < asSize(frames)) toGap_[offset] = distance;
    }
}

void Substitution::readMemory(Piece& piece, std::int64_t lag) noexcept {
    piece.lag = lag;
    piece.read = {};
    const Place place = lag == kNone ? kNone : piece.index + lag;
    reel_.readPlace = place;
    if (place == kNone || !piece.gateOpen) return;
    const std::int64_t frames = std::ssize(piece.frames);
    piece.read = reader_.read_core(place, std::span(memory_).first(asSize(frames + settings_.xf)), frames);
}

void Substitution::processFrame(Piece& piece, const Cursor& at) noexcept {
    Frame& frame = piece.frames[asSize(at.offset)];
    if (at.missing()) {
        liveRun_ = 0;
        pend_end();
    } else {
        passLive(frame);
    }
    if (!active_) tryStart(piece, at);
    if (active_) substitute(piece, at);
    if (hole_) countUnfilled();
    measure(frame);
}

void Substitution::passLive(Frame& frame) noexcept {
    if (std::exchange(unfilledRun_, 0) >= settings_.fadeReset && settings_.fadeIn > 0) {
        fadeInPosition_ = 0;
        ++reel_.counters.softEntries;
    }
    if (fadeInPosition_ < settings_.fadeIn)
        frame = static_cast<float>(++fadeInPosition_) / static_cast<float>(settings_.fadeIn + 1) * frame;
    ++liveRun_;
    if (hole_) nomem_end();
}

void Substitution::measure(Frame output) noexcept {
    if (meter_.seeOutput(output)) pend_end();
}

// Starting, or failing to.

void Substitution::tryStart(Piece& piece, const Cursor& at) noexcept {
    if (hole_) {
        // Back into memory in mid-gap only on evidence that is clearly newer than the gap.
        const Index evidence = piece.view.hopIndex;
        const bool hasNews = evidence <= at.index && evidence - settings_.lookBack >= hole_->start;
        if (!hasNews || std::exchange(piece.reEntryTried, true)) return;
    } else if (at.toGap > settings_.xf) {
        return;
    }

    const Obstacle obstacle = obstacleToStart(piece, at);
    if (obstacle == Obstacle::none)
        start(piece.view, at);
    else if (at.missing() && !hole_)
        openHole(piece, at.index, obstacle);
}

Substitution::Obstacle Substitution::obstacleToStart(Piece& piece, const Cursor& at) noexcept {
    const zv_mem_lk& view = piece.view;
    const Index gap = at.index + at.toGap;
    if (!usable(view, gap)) return Obstacle::viewOrTape;
    if (piece.lag != view.lag) readMemory(piece, view.lag);
    if (piece.read.frames < std::min(at.offset + at.toGap, std::ssize(piece.frames)) + settings_.xf)
        return Obstacle::viewOrTape;

    // The tape at the gap must belong with the tape that the lock has actually heard match.
    const SegmentId matched = reel_.tape.segmentAt(std::min(view.hopIndex, gap) + view.lag - settings_.lookBack);
    const SegmentId needed = reel_.tape.segmentAt(gap + view.lag);
    return matched != 0 && needed != 0 && reel_.segments.same_lin(matched, needed) ? Obstacle::none : Obstacle::lineage;
}

void Substitution::start(const zv_mem_lk& view, const Cursor& at) noexcept {
    const std::int64_t xf = settings_.xf;
    const bool reEntry = hole_.has_value();
    if (reEntry) {
        nomem_end();
        ++reel_.counters.reEntries;
    }
    pend_end();
    meter_.beginEntry();
    gains_.set(view.gains);

    active_ = Active{.lag = view.lag, .coverage = xf, .memoryAhead = xf, .entryRamp = reEntry ? 1 : xf};
    active_->event = {
        .correlation = view.correlation, .level = view.level, .gainsDb = gains_.appliedDb(), .gainKind = gains_.kind()};
    if (at.toGap > 0 && at.toGap < xf) {
        active_->shortEntryGap = at.index + at.toGap;
        active_->shortEntryFrames = at.toGap;
    }
}

void Substitution::openHole(const Piece& piece, Index index, Obstacle obstacle) noexcept {
    const zv_mem_lk& view = piece.view;
    Reason reason = Reason::notCovered;
    if (view.lag == kNone) {
        reason = Reason::noLock;
    } else if (view.level <= 0) {
        reason = Reason::levelZero;
    } else if (!view.reaches(index + settings_.xf)) {
        reason = Reason::stopped;
    } else if (index > view.hopIndex + settings_.freshness) {
        reason = Reason::notFresh;
    } else if (piece.read.stop == TapeReader::Stop::untrusted) {
        reason = Reason::untrusted;
        ++reel_.counters.untrustedStops;
    } else if (obstacle == Obstacle::lineage) {
        reason = Reason::untrusted;
        ++reel_.counters.lineageRefusals;
    }
    ++reel_.counters.holes;
    hole_ = Hole{index, zv_mem_ev{.kind = zv_mem_ev::Kind::noMemory,
                                  .gapStart = index,
                                  .correlation = view.correlation,
                                  .level = view.level,
                                  .reason = reason}};
}

void Substitution::countUnfilled() noexcept {
    ++unfilledRun_;
    ++reel_.counters.unfilledFrames;
    if (hole_->event) ++hole_->event->gapFrames;
}

void Substitution::nomem_end() noexcept {
    if (hole_->event) send(*hole_->event);
    hole_.reset();
}

// Substituting.

void Substitution::substitute(Piece& piece, const Cursor& at) noexcept {
    Active& active = *active_;
    const std::int64_t wanted = wantedMix(at);
    if (wanted > active.mix) {
        active.mix = wanted;
    } else if (wanted == kLeave && active.mix > 0 && liveRun_ >= settings_.returnTime) {
        --active.mix;
        meter_.beginExit();
    }

    const std::int64_t limit = updateLimit(piece, at);
    if (at.missing() && active.event.gapStart == kNone) {
        active.event.gapStart = at.index;
        active.event.place = at.index + active.lag;
    }
    if (at.missing() && limit == 0) {
        runOut(piece, at.index);
        return;
    }
    if (!at.missing() && active.mix > limit) --active.mix;

    const Frame remembered = gains_.apply(at.offset < piece.read.frames ? memory_[asSize(at.offset)] : Frame());
    meter_.seeMemory(remembered, at.missing());
    if (active.mix > 0)
        mix(piece.frames[asSize(at.offset)], remembered, limit, at.missing());
    else if (wanted == kLeave)
        end(End::liveReturned);
}

std::int64_t Substitution::wantedMix(const Cursor& at) noexcept {
    const std::int64_t xf = settings_.xf;
    if (!at.missing() && at.index + at.toGap == active_->shortEntryGap)
        return xf * (active_->shortEntryFrames - at.toGap + 1) / (active_->shortEntryFrames + 1);
    active_->shortEntryGap = kNone;
    return at.toGap <= xf ? xf - at.toGap : kLeave;
}

/// How loud memory may be here, so that it has faded by the time it ends.
std::int64_t Substitution::updateLimit(const Piece& piece, const Cursor& at) noexcept {
    Active& active = *active_;
    const std::int64_t xf = settings_.xf;
    active.coverage =
        std::clamp<std::int64_t>(active.coverage + (piece.view.reaches(at.index + 1 + xf) ? 1 : -1), 0, xf);
    active.memoryAhead = std::clamp<std::int64_t>(piece.read.frames - at.offset, 0, active.memoryAhead);
    const std::int64_t limit = std::min(active.coverage, active.memoryAhead);
    if (limit < xf) meter_.beginExit();
    return limit;
}

void Substitution::mix(Frame& frame, Frame remembered, std::int64_t limit, bool missing) noexcept {
    Active& active = *active_;
    if (active.entryRamp < settings_.xf) limit = std::min(limit, active.entryRamp++);
    const std::vector<float>& curve = active.event.level > 1 ? settings_.equalGain : settings_.equalPower;
    const Frame fromMemory = curve[asSize(active.mix)] * (settings_.equalGain[asSize(limit)] * remembered);
    if (!missing) {
        frame = fromMemory + curve[asSize(settings_.xf - active.mix)] * frame;
        return;
    }
    frame = fromMemory;
    unfilledRun_ = 0;
    active.event.gapFrames = ++active.event.filledFrames;
    ++reel_.counters.filledFrames;
}

void Substitution::runOut(const Piece& piece, Index index) noexcept {
    End how = End::coverageRanOut;
    if (!piece.view.reaches(index + 1 + settings_.xf)) {
        how = End::viewEnded;
    } else if (piece.read.stop == TapeReader::Stop::untrusted) {
        how = End::untrusted;
        ++reel_.counters.untrustedStops;
    }
    ++reel_.counters.coverageEnds;
    end(how);
    hole_ = Hole{index};
}

void Substitution::end(End how) noexcept {
    const zv_mem_ev event = std::exchange(active_, std::nullopt)->event;
    if (event.filledFrames == 0) {
        ++reel_.counters.emptyEnds;
        meter_.stop();
        return;
    }
    ++reel_.counters.substitutions;
    ended_ = event;
    ended_->end = how;
    ended_->entryRatio = meter_.entryRatio();
    if (how == End::liveReturned)
        meter_.beginAftermath();
    else
        pend_end();
}

void Substitution::pend_end() noexcept {
    if (!ended_) return;
    ended_->exitRatio = meter_.exitRatio();
    send(*ended_);
    ended_.reset();
    meter_.stop();
}

void Substitution::send(const zv_mem_ev& event) noexcept {
    if (zv_mem_ev* slot = events_.reserve()) {
        *slot = event;
        events_.commit();
    } else {
        ++eventsDropped_;
    }
}

bool Substitution::popEvent(zv_mem_ev& out) {
    const zv_mem_ev* event = events_.front();
    if (event == nullptr) return false;
    out = *event;
    events_.pop();
    return true;
}

} // namespace zv::memory
