#include "standins/studio/studio_transport.h"

#include "base/notes/daw_state.h"

#include <algorithm>

namespace zv::standin {
namespace {

// States of a "tfill" event.
constexpr std::int64_t kFillWaiting = 2;
constexpr std::int64_t kFillWhole = 3;
constexpr std::int64_t kWholePercent = 100;
/// The DAW state goes again every this many ticks, as a producer's application refreshes it.
constexpr int kDawStateTicks = 10;

ZVDawTransport dawTransportOf(StudioTransport::State state) {
    switch (state) {
    case StudioTransport::State::playing: return ZVDawTransport::playing;
    case StudioTransport::State::recording: return ZVDawTransport::recording;
    case StudioTransport::State::stopped: break;
    }
    return ZVDawTransport::stopped;
}

std::uint64_t arrivedIn(const zv_rsg& received, zv_range tags) {
    std::uint64_t arrived = 0;
    for (const zv_range& range : received.ranges) arrived += range.clippedTo(tags).length();
    return arrived;
}

} // namespace

void StudioTransport::play() {
    if (state_ == State::recording) return;
    roll(state_ == State::playing ? State::stopped : State::playing);
}

void StudioTransport::record() {
    if (state_ == State::recording) return stop();
    const std::uint64_t session = producer_.performer().session;
    if (session == 0) return;
    const auto number = static_cast<std::int64_t>(takes_.size()) + 1;
    takes_.push_back({.number = number, .session = session, .tags = {playhead(), kNoUpperBound}});
    roll(State::recording);
    producer_.startTake(number);
}

void StudioTransport::stop() {
    if (state_ == State::recording) {
        Take& take = takes_.back();
        take.tags.to = std::max(playhead(), take.tags.from);
        producer_.stopTake(take.number);
        mark(take);
    }
    roll(State::stopped);
    tick();
}

int StudioTransport::confirm() {
    int waiting = 0;
    for (Take& take : takes_) {
        if (take.confirmed || take.tags.to == kNoUpperBound) continue;
        take.confirmWhenWhole = true;
        ++waiting;
    }
    tick();
    return waiting;
}

void StudioTransport::tick() {
    if (++ticksSinceDawState_ >= kDawStateTicks) sendDawState();
    for (Take& take : takes_) {
        if (take.confirmed || take.tags.to == kNoUpperBound) continue;
        const std::uint64_t arrived = arrivedIn(producer_.received(take.session), take.tags);
        const auto percent = static_cast<std::int64_t>(
            take.tags.length() == 0 ? kWholePercent : arrived * kWholePercent / take.tags.length());
        const bool wanted = confirmsByItself || take.confirmWhenWhole;
        if (arrived == take.tags.length() && wanted && (!mayConfirm || mayConfirm(take))) {
            confirm(take);
        } else if (const auto [sent, first] = percentSent_.try_emplace(take.number, percent);
                   first || std::exchange(sent->second, percent) != percent) {
            // Not yet whole: it shows as being sent, even when all of it has come but waits for a confirmation.
            producer_.sendEvent(listEvent("tfill", {take.number, kFillWaiting, std::min(percent, 99L)}));
        }
    }
    acknowledgeOutsideTakes();
}

void StudioTransport::roll(State state) {
    state_ = state;
    producer_.set(&ProducerSwitches::rolling, state != State::stopped);
    sendDawState();
}

void StudioTransport::sendDawState() {
    ticksSinceDawState_ = 0;
    const QString line = ZVDawStateLine::line(ZVDawState(dawTransportOf(state_)));
    producer_.sendEvent(bytesEvent("blb", line.toStdString()));
}

void StudioTransport::mark(const Take& take) {
    // A session of hours holds more takes than one set can name.
    zv_rsg kept;
    for (const Take& other : takes_) {
        if (other.session == take.session && other.tags.to != kNoUpperBound)
            zv_rsg_add(kept, other.tags.from, other.tags.to);
    }
    producer_.markTakes(take.session, kept, take.tags.to);
}

void StudioTransport::confirm(Take& take) {
    take.confirmed = true;
    zv_rs_add(acknowledged_[take.session], take.tags.from, take.tags.to);
    if (!take.tags.empty()) producer_.acknowledge(take.session, take.tags);
    producer_.sendEvent(listEvent("tfill", {take.number, kFillWhole, kWholePercent}));
    producer_.sendEvent(listEvent("saved", {take.number, ++confirmedCount_}));
    if (onConfirmed) onConfirmed(take.number);
}

void StudioTransport::acknowledgeOutsideTakes() {
    const std::uint64_t session = producer_.performer().session;
    if (session == 0) return;
    const zv_rsg received = producer_.received(session);
    // As many frames as a set holds at a time; what arrived in pieces takes several.
    const auto& ranges = received.ranges;
    for (auto next = ranges.begin(); next != ranges.end();) {
        zv_rs outside;
        for (; next != ranges.end() && outside.count < zv_rs::kCapacity / 2; ++next)
            zv_rs_add(outside, next->from, next->to);
        for (const Take& take : takes_) {
            if (take.session == session && !take.confirmed) zv_rs_cut(outside, take.tags.from, take.tags.to);
        }
        if (outside.count == 0) continue;
        zv_rs_union(acknowledged_[session], outside);
        producer_.acknowledgeAll(session, outside);
    }
}

std::uint64_t StudioTransport::playhead() const {
    return producer_.playhead();
}

} // namespace zv::standin
