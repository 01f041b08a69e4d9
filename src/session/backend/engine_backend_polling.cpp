// From the engine to the sink: queued events as they come, states when they change.

#include "session/backend/engine_backend.h"

#include <algorithm>

namespace zv {

void EngineBackend::attach(Sink sink) {
    sink_ = std::move(sink);
    forgetReportedStates();
    reportFailedStart();
    if (running_ || launch_) {
        for (const auto& [key, entry] : EngineMix(mix_))
            report(SessionEvents::Param{key, entry.value, entry.by, options_.clock->now()});
    }
    if (options_.watchNet && !netWatch_) {
        netWatch_.emplace(
            config_.connect, NetServicesWatch::kPeriodSeconds,
            [this](bool on) { report(SessionEvents::NetServices{on}); }, *options_.clock);
        netWatch_->start();
    }
}

void EngineBackend::forgetReportedStates() {
    // That nothing stalls goes without saying.
    const SessionEvent noStall = SessionEvents::WifiStall{false};
    reportedStates_ = {{noStall.index(), noStall}};
}

std::optional<double> EngineBackend::roomNeededGB() const {
    if (running_ || startCode_ != start_code::lowDiskSpace) return std::nullopt;
    return zv_pc_cfg().bb_min_free_gb; // the engine's own floor: we never set another
}

void EngineBackend::reportFailedStart() {
    // Each is news to a new sink only while it holds.
    const auto tell = [this](const SessionEvent& state, bool holds) {
        const auto [reported, isFirst] = reportedStates_.try_emplace(state.index(), state);
        if (isFirst ? holds : std::exchange(reported->second, state) != state) report(state);
    };
    tell(SessionEvents::NoRoomToRecord{roomNeededGB()}, roomNeededGB().has_value());
    tell(SessionEvents::AudioStopped{audioStopped()}, audioStopped());
}

void EngineBackend::report(const SessionEvent& event) const {
    if (const Sink sink = sink_) sink(event);
}

void EngineBackend::setVisible(bool visible) {
    visible_ = visible;
    retime();
}

std::optional<double> EngineBackend::pollInterval() const {
    return timer_.isActive() ? std::optional(pollInterval_) : std::nullopt;
}

void EngineBackend::retime() {
    if (!engine_) return;
    holdActivity(sessionAttached() && running_);
    const double interval =
        sessionAttached() ? options_.pollSeconds : std::max(options_.pollSeconds, visible_ ? idlePoll : hiddenPoll);
    if (pollInterval() == interval) return;
    pollInterval_ = interval;
    timer_ = options_.clock->every(interval, [this] { poll(); });
}

void EngineBackend::holdActivity(bool held) {
    if (held && !activityToken_)
        activityToken_ = options_.activity.begin(SessionActivity::options, SessionActivity::reason);
    if (!held && activityToken_) options_.activity.end(*std::exchange(activityToken_, std::nullopt));
}

void EngineBackend::poll() {
    if (!engine_) return;
    const auto keepAlive = weak_from_this().lock();
    const Lifetime::Token current = thisEngine_.token();
    drain();
    if (sink_ && !current.expired()) {
        const zv_pc_snap snapshot = *rawSnapshot();
        if (snapshot.rate_switching != 0 && sessionAttached())
            return followRate(snapshot.rate_switching, snapshot.card_rate);
        reportStates(snapshot);
    }
    if (!current.expired() && !zv_pc_running(core())) {
        running_ = false;
        holdActivity(false);
    }
}

// `core()` is asked anew at every step, since a handler may have stopped or replaced the engine.
void EngineBackend::drain() {
    while (const auto line = zv_pc_blob_next(core())) {
        if (const auto receive = onBlobLine) receive(fromUtf8(*line));
    }
    const auto lyrics = [this] { return fromUtf8(zv_pc_lyrics(core())); };
    const auto notes = [this] { return EngineMapping::notebook(core()); };
    // Each change of the notebook queues an event, but one reading shows them all: a flood of them costs one.
    bool notebookChanged = false;
    for (zv_pce queued; zv_pc_next(core(), queued);) {
        if (queued.kind == zv_pce::Kind::notebook) {
            notebookChanged = true;
            continue;
        }
        for (const SessionEvent& event : EngineMapping::map(queued, options_.clock->now(), lyrics, notes)) {
            if (const auto* param = std::get_if<SessionEvents::Param>(&event))
                mix_.insert_or_assign(param->key, MixEntry{param->value, param->by});
            report(event);
        }
    }
    if (notebookChanged && core()) report(SessionEvents::Notes{EngineMapping::notebook(core())});
}

void EngineBackend::reportStates(const zv_pc_snap& snapshot) {
    const Lifetime::Token current = thisEngine_.token();
    reportCardRate(snapshot);
    const bool withoutInput = !config_.simCard && config_.inCh[0] == 0;
    for (const SessionEvent& state : EngineMapping::states(snapshot, zv_pc_studio(core()), withoutInput)) {
        if (current.expired()) return;
        const auto [reported, isFirst] = reportedStates_.try_emplace(state.index(), state);
        if (isFirst || std::exchange(reported->second, state) != state) report(state);
    }
}

void EngineBackend::reportCardRate(const zv_pc_snap& snapshot) {
    if (snapshot.rate_refused != 0) return sendCardRate(CardRate::unsupported(snapshot.rate_refused));
    if (!snapshot.anchored) return sendCardRate(lastCardRate_.value_or(CardRate()));
    sendCardRate(snapshot.session_rate != 0 ? CardRate::resampled(snapshot.session_rate) : CardRate());
}

void EngineBackend::sendCardRate(CardRate rate) {
    if (std::exchange(lastCardRate_, rate) != rate) report(SessionEvents::CardRate{rate});
}

} // namespace zv
