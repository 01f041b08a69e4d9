/// Bringing a change to the engine, and finding out whether it took.

#include "base/audio/device_name.h"
#include "session/audio/device_rules.h"
#include "session/audio/performer_audio.h"

namespace zv {
namespace {

constexpr double kPlaceholderSampleRate = 48000;

ChannelPair pairOf(std::vector<int> channels) {
    channels.resize(ChannelPair().size());
    return {channels[0], channels[1]};
}

/// A device that has gone since the engine opened it still gets a description.
std::optional<ZVAudioDevice> described(const std::optional<QString>& uid, const AudioDevices& list) {
    if (!uid) return std::nullopt;
    return findDevice(list, uid).value_or(
        ZVAudioDevice::withChannels(*uid, ZVDeviceName::unknown, 0, 0, kPlaceholderSampleRate));
}

} // namespace

void PerformerAudio::applyChange(const ZVAudioChoice& before) {
    const ZVAudioChoice after = choice();
    if (after.talkGainDB != before.talkGainDB) talkGain(after.talkGainDB);
    if (after.inMonitorOn() != before.inMonitorOn()) inMonitor(after.inMonitorOn());
    if (after.inGainDB != before.inGainDB) inGain(after.inGainDB);

    if (feedback()) {
        if (active() || engineFailed() || coreStarting()) feedback()->changed(DeviceRules::fields(before, after));
    } else if (active() && active() != resolved()) {
        applyNow();
    }
}

void PerformerAudio::applyNow() {
    ++applies.edit();
    const ZVAudioResolved target = resolved();
    const bool wasRunning = active->has_value();
    apply(target); // reports back at once that the engine stopped, and perhaps that it started
    if (active()) {
        active = target;
        activeLost = false;
    } else if (wasRunning && !coreStarting()) {
        engineFailed = true;
    }
}

void PerformerAudio::applyOrWait() {
    if (recording()) {
        pending = true;
    } else {
        applyNow();
    }
}

void PerformerAudio::applyAndRevive() {
    if (recording()) return;
    applyNow();
    revive();
}

void PerformerAudio::setRecording(bool on) {
    recording = on;
    if (!on && pending.set(false)) applyNow();
}

void PerformerAudio::engineStarted() {
    const auto report = fact();
    active = report ? standing(*report) : resolved();
    activeLost = false;
    engineFailed = false;
    movedWhileStarting_ = false;
    startWaits = std::nullopt;
    later(&PerformerAudio::devicesChanged); // they may have, while it was starting
}

void PerformerAudio::engineStopped() {
    active = std::nullopt;
    activeLost = false;
    startWaits = std::nullopt;
}

void PerformerAudio::engineStartFailed() {
    engineStopped();
    engineFailed = true;
    if (std::exchange(movedWhileStarting_, false)) later(&PerformerAudio::applyAndRevive);
}

ZVAudioResolved PerformerAudio::standing(const ZVAudioNow& report) const {
    ZVAudioResolved used = resolved();
    if (DeviceRules::runsOn(report, used)) {
        // The same devices, perhaps on the channels of an earlier choice: an output pair or input picked while
        // the engine was starting is still to be applied.
        if (used.device && report.outCh.size() == used.outCh.size()) used.outCh = pairOf(report.outCh);
        if (used.inputDevice() && report.inCh.size() == used.inCh.size()) used.inCh = pairOf(report.inCh);
        return used;
    }

    const AudioDevices list = source_->devices();
    used.device = described(report.outUID, list);
    used.inDevice = report.inUID == report.outUID ? std::nullopt : described(report.inUID, list);
    used.outCh = pairOf(report.outCh);
    used.inCh = pairOf(report.inCh);
    used.state = used.inState = ZVAudioResolved::State::ok();
    return used;
}

void PerformerAudio::later(void (PerformerAudio::*operation)()) {
    post(lifetime_.guard([this, operation] { (this->*operation)(); }));
}

void PerformerAudio::enableApplyFeedback(bool autoTick, Clock& clock) {
    const auto made = std::make_shared<Feedback>(autoTick, clock);
    made->commit = lifetime_.guard([this] { commitPending(); });
    made->retryCommit = lifetime_.guard([this] { retryApply(); });
    made->check = [this, alive = lifetime_.token()](double) {
        return alive.expired() ? ZVApplyCheck::idle : applyCheck();
    };
    feedback = made;
}

void PerformerAudio::commitPending() {
    if (coreStarting() || (active() && active() != resolved())) {
        applyOrWait();
    } else if (!active() && engineFailed()) {
        applyAndRevive();
    }
}

void PerformerAudio::retryApply() {
    if (recording()) return;
    if (active()) {
        applyNow();
    } else if (engineFailed()) {
        applyAndRevive();
    }
}

ZVApplyCheck PerformerAudio::applyCheck() const {
    if ((recording() && pending()) || coreStarting()) return ZVApplyCheck::deferred;
    const auto report = fact();
    if (!report) {
        if (engineFailed()) return ZVApplyCheck::failed;
        return active() ? ZVApplyCheck::pending : ZVApplyCheck::idle;
    }
    if (!DeviceRules::runsOn(*report, resolved())) return ZVApplyCheck::pending;
    if (report->bufferAsked && !report->bufferFrames) return ZVApplyCheck::pending;
    return report->bufferRefused() ? ZVApplyCheck::failed : ZVApplyCheck::ok;
}

} // namespace zv
