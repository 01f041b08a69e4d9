/// The cue mix and the effects: views of the shared parameters, with no state of their own.

#include "session/model/session_model.h"

#include <algorithm>

namespace zv {

int SessionModel::pan(const QString& channel) const {
    const ParamEntry* found = entry(ParamKey::pan(channel));
    return found ? static_cast<int>(found->value.asInteger().value_or(0)) : 0;
}

bool SessionModel::cueMute(const QString& channel) const {
    return (channel == ParamKey::click && !flag(ParamKey::clickOn)) || flag(ParamKey::mute(channel));
}

bool SessionModel::cueSilent(const QString& channel) const {
    const bool anySolo = std::ranges::any_of(cueChannels, [this](const char* each) { return cueSolo(each); });
    return cueMute(channel) || (anySolo && !cueSolo(channel));
}

bool SessionModel::cueChangedByProducer(const QString& channel) const {
    const std::array keys{channel, ParamKey::pan(channel), ParamKey::mute(channel), ParamKey::solo(channel)};
    return std::ranges::any_of(keys, [this](const QString& key) { return changedByProducer(key); });
}

bool SessionModel::setCueDB(const QString& channel, double db) {
    return set(channel, ParamValue::level(MixGain::level(db)));
}

bool SessionModel::setPan(const QString& channel, std::int64_t position) {
    return set(ParamKey::pan(channel), ParamValue::integer(position));
}

bool SessionModel::setCueMute(const QString& channel, bool on) {
    const QString mute = ParamKey::mute(channel);
    if (channel != ParamKey::click) return set(mute, ParamValue::flag(on));

    // The click has a switch of its own; unmuting it also clears a mute that the producer left.
    if (!set(ParamKey::clickOn, ParamValue::flag(!on))) return false;
    if (!on && flag(mute)) set(mute, ParamValue::flag(false));
    return true;
}

bool SessionModel::setCueSolo(const QString& channel, bool on) {
    return set(ParamKey::solo(channel), ParamValue::flag(on));
}

FxValues SessionModel::fxValues() const {
    FxValues values;
    for (const QString& key : ZVFxPresets::keys()) {
        if (!entry(key)) continue;
        if (!ZVFxPresets::choices().contains(key)) {
            values[key] = level(key);
        } else if (const auto index = ZVFxPresets::choiceIndex(key, choice(key))) {
            values[key] = *index;
        }
    }
    for (const auto& [knob, detail] : ZVFxPresets::sameScale) {
        if (!values.contains(knob) || !values.contains(detail)) continue;
        const bool knobIsNewer = entry(knob)->at > entry(detail)->at; // no time is earlier than any
        values[knob] = values[detail] = values.at(knobIsNewer ? knob : detail);
    }
    return values;
}

bool SessionModel::setFx(const QString& key, double value) {
    if (!ZVFxPresets::choices().contains(key)) return set(key, ParamValue::level(value));
    const auto option = ZVFxPresets::choiceOption(key, value);
    return option && set(key, ParamValue::choice(*option));
}

void SessionModel::writeFx(const FxValues& values) {
    for (const QString& key : ZVFxPresets::keys()) {
        if (values.contains(key)) setFx(key, values.at(key));
    }
}

ZVPresetPad& SessionModel::presets() {
    if (presets_) return *presets_;
    const auto store = [this](const ZVFxPresets& changed) {
        changed.save(prefs_, fxPresetsKey);
        reportProfileChange();
    };
    return presets_.emplace(
        ZVFxPresets::load(prefs_, fxPresetsKey), [this] { return fxValues(); },
        [this](const FxValues& values) { writeFx(values); }, store, [this] { return clock_.uptime(); });
}

void SessionModel::adoptFxPresets(const ZVFxPresets& adopted) {
    presets().adopt(adopted);
    adopted.save(prefs_, fxPresetsKey);
}

} // namespace zv
