/// The devices form of the settings: a draft that reaches the choice only when it is applied.

#include "session/audio/device_rules.h"
#include "session/audio/performer_audio.h"

#include <algorithm>

namespace zv {
namespace {

using DeviceRules::uidOf;

constexpr int kUsualBufferFrames = 256;

bool fellBack(const ZVAudioResolved::State& state) {
    return state.kind == ZVAudioResolved::State::Kind::fallback;
}

/// A device that the draft changes starts again from its first channel.
void takeDraft(ZVAudioChoice& choice, const ZVDevicesPick& draft, const ZVDevicesPick& applied) {
    const bool otherOutput = draft.out != applied.out;
    if (otherOutput) {
        choice.deviceUID = draft.out;
        choice.outputPair = 1;
    }
    const std::optional<QString> separateInput = draft.inp == draft.out ? std::nullopt : draft.inp;
    if (draft.inp != applied.inp || (otherOutput && choice.inputUID != separateInput)) {
        choice.inputUID = separateInput;
        choice.input = 1;
        choice.inputStereo = false;
    }
    if (draft.talk != applied.talk) {
        choice.talkUID = draft.talk;
        choice.talkCh = 1;
    }
    choice.bufferFrames = draft.buffer;
}

} // namespace

ZVDevicesPick PerformerAudio::appliedPick() const {
    const auto& output = resolved->device;
    const auto input = resolved->inputDevice();
    const auto deviceFrames = output ? output->bufferNow : std::nullopt;
    const int frames = resolved->bufferFrames.value_or(deviceFrames.value_or(kUsualBufferFrames));
    return {.out = fellBack(resolved->state) ? choice->deviceUID : uidOf(output),
            .inp = fellBack(resolved->inState) ? chosenInputUid() : uidOf(input),
            .buffer = ZVDevicesForm::fit(frames, ZVDevicesForm::bufferSizes(output, input, std::nullopt, true)),
            .talk = choice->talkUID == uidOf(input) ? std::nullopt : choice->talkUID};
}

std::optional<ZVAudioDevice> PerformerAudio::outputOf(const ZVDevicesPick& pick) const {
    const auto found = device(pick.out);
    return found || !pick.out ? found : resolved->device;
}

std::optional<ZVAudioDevice> PerformerAudio::inputOf(const ZVDevicesPick& pick) const {
    const auto found = device(pick.inp);
    return found || !pick.inp ? found : resolved->inputDevice();
}

std::vector<int> PerformerAudio::formBufferSizes(const std::optional<ZVDevicesPick>& pick) const {
    const ZVDevicesPick& given = pick ? *pick : form->draft();
    return ZVDevicesForm::bufferSizes(outputOf(given), inputOf(given), device(given.talk), true);
}

AudioDevices PerformerAudio::formTalkDevices() const {
    AudioDevices offered = inputDevices();
    std::erase_if(offered, [&](const ZVAudioDevice& each) { return each.uid == form->draft().inp; });
    return offered;
}

std::optional<ZVDevicesLatency> PerformerAudio::formLatency() const {
    const ZVDevicesPick& draft = form->draft();
    return ZVDevicesForm::latency(outputOf(draft), inputOf(draft), draft.buffer);
}

bool PerformerAudio::formJoins() const {
    return !ZVDevicesForm::sameClock(outputOf(form->draft()), inputOf(form->draft()));
}

bool PerformerAudio::formApplyingNow() const {
    if (!formApplying() || !feedback()) return false;
    const auto isApplying = [](const auto& field) { return field.second == ZVApplyPhase::applying; };
    return feedback()->waiting() || std::ranges::any_of(feedback()->phases(), isApplying);
}

void PerformerAudio::editDraft(const ZVDevicesForm::Change& edit) {
    if (!recording()) form.edit().set(edit, [this](const ZVDevicesPick& pick) { return formBufferSizes(pick); });
}

void PerformerAudio::formSetOut(const QString& uid) {
    editDraft({.out = uid});
}

void PerformerAudio::formSetInp(const QString& uid) {
    editDraft({.inp = uid});
    if (form->draft().talk == uid) formSetTalk(std::nullopt);
}

void PerformerAudio::formSetTalk(const Uid& uid) {
    editDraft({.talk = std::make_optional(uid)});
}

void PerformerAudio::formSetBuffer(int frames) {
    editDraft({.buffer = frames});
}

bool PerformerAudio::formApply() {
    if (form->clean() || recording()) return false;
    formApplying = feedback() != nullptr;
    change([this](ZVAudioChoice& next) { takeDraft(next, form->draft(), form->applied()); });
    form = ZVDevicesForm(appliedPick());
    return true;
}

} // namespace zv
