/// Devices that come and go, and what the performer is told of it.

#include "base/audio/device_name.h"
#include "session/audio/device_rules.h"
#include "session/audio/performer_audio.h"

namespace zv {

using DeviceRules::uidOf;
using Outcome = ZVAudioResolved::State::Kind;

bool PerformerAudio::isGone(const std::optional<ZVAudioDevice>& used) const {
    return used && !present->contains(used->uid);
}

void PerformerAudio::devicesChanged() {
    AudioDevices known = devices();
    known.insert(known.end(), inputDevices->begin(), inputDevices->end());
    const std::set<QString> before = present();
    reresolve(source_->devices());
    if (!active()) {
        if (coreStarting()) {
            movedWhileStarting_ = true;
            followStart(known);
        } else if (engineFailed() && arrivedSince(before)) {
            // A start may fail because its device had gone before the engine looked; it waits for one all the same.
            applyAndRevive();
        }
        return;
    }
    if (isGone(active()->device) || isGone(active()->inDevice)) {
        activeLost = true;
        if (!resolved->device) return; // nowhere to go
    }
    if (activeLost() || DeviceRules::shouldMove(*active(), resolved(), choice())) applyOrWait();
}

bool PerformerAudio::arrivedSince(const std::set<QString>& before) const {
    const auto arrived = [&](const std::optional<ZVAudioDevice>& used) { return used && !before.contains(used->uid); };
    return arrived(resolved->device) || arrived(resolved->inDevice);
}

// A start whose device goes waits for it, as a running engine does; so it shows the loss as one, and moves where
// there is somewhere to go.
void PerformerAudio::followStart(const AudioDevices& known) {
    const std::optional<Opening> started = opening();
    const auto gone = [&](const Uid& uid) { return uid && !present->contains(*uid); };
    const auto loss = [&](Banner::Kind kind, const Uid& uid) {
        // Named while it was still listed; a start that has moved since waits for another device.
        if (startWaits() && startWaits()->kind == kind && startWaitsFor_ == uid) return *startWaits();
        Uid saved;
        if (uid == choice->deviceUID) saved = choice->deviceName;
        if (uid == choice->inputUID) saved = choice->inputName;
        return Banner{kind, ZVDeviceName::human(uid, known, saved)};
    };

    std::optional<Banner> waits;
    Uid waitsFor;
    if (started && gone(started->device)) {
        waitsFor = started->device;
        waits = loss(Banner::Kind::lost, waitsFor);
    } else if (started && gone(started->inDevice)) {
        waitsFor = started->inDevice;
        waits = loss(Banner::Kind::inputLost, waitsFor);
    }
    startWaitsFor_ = waitsFor;
    startWaits = waits;
    if (waits && resolved->device) applyOrWait();
}

PerformerAudio::Uid PerformerAudio::chosenInputUid() const {
    if (!choice->inputFollowsOutput()) return choice->inputUID;
    return choice->inChain.isEmpty() ? Uid() : choice->inChain.first();
}

void PerformerAudio::updateLoss() {
    std::optional<ZVDeviceLoss::Missing> output;
    std::optional<ZVDeviceLoss::Missing> input;
    if (resolved->state.kind == Outcome::fallback && choice->deviceUID)
        output = {*choice->deviceUID, uidOf(resolved->device)};
    if (const Uid chosen = chosenInputUid(); resolved->inState.kind == Outcome::fallback && chosen)
        input = {*chosen, uidOf(resolved->inputDevice())};

    const Uid before = lostNotice();
    ZVDeviceLoss updated = loss_();
    updated.update(output, input);
    loss_ = updated;
    if (lostNotice() != before) reportLostNotice();
}

void PerformerAudio::dismissLostNotice() {
    if (!lostNotice()) return;
    loss_.edit().dismiss();
    reportLostNotice();
}

void PerformerAudio::reportLostNotice() const {
    if (const LostNoticeHook hook = onLostNotice.peek()) hook(lostNotice());
}

std::optional<QString> PerformerAudio::lostDevice() const {
    if (!lostNotice()) return std::nullopt;
    if (resolved->state.kind == Outcome::fallback && choice->deviceUID)
        return ZVDeviceName::human(choice->deviceUID, devices(), choice->deviceName);
    if (resolved->inState.kind == Outcome::fallback)
        return ZVDeviceName::human(chosenInputUid(), inputDevices(), choice->inputName);
    return std::nullopt;
}

std::optional<PerformerAudio::Banner> PerformerAudio::banner() const {
    const ZVAudioResolved& used = inUse();
    if (active() && isGone(used.device)) return Banner{Banner::Kind::lost, used.device->name};
    if (active() && isGone(used.inDevice)) return Banner{Banner::Kind::inputLost, used.inDevice->name};
    if (!active() && startWaits()) return startWaits();
    if (used.state.kind == Outcome::none) return Banner{Banner::Kind::noDevice};
    if (used.inState.kind == Outcome::none) return Banner{Banner::Kind::noInput};
    return std::nullopt;
}

std::optional<QString> PerformerAudio::talkMissing() const {
    const Uid uid = inUse().talkUID;
    if (!uid) return std::nullopt;
    bool missing = !present->contains(*uid);
    if (const auto report = active() ? fact() : std::nullopt) missing = report->talkMissing.value_or(missing);
    return missing ? std::optional(ZVDeviceName::human(uid, {}, choice->talkName)) : std::nullopt;
}

} // namespace zv
