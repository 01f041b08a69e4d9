#include "base/audio/fx_presets.h"

#include <algorithm>
#include <cmath>

namespace zv {
namespace {

struct Parameter {
    const char* key;
    double initial;
};

constexpr qsizetype kKnobCount = 5;

/// The same default positions as the engine's parameter table has.
constexpr Parameter kParameters[] = {
    {"reverb", 0.3},
    {"delay", 0},
    {"low", 0.5},
    {"high", 0.5},
    {"comp", 0.3},
    {"dl_rv", 0},
    {"rv_type", 0},
    {"rv_decay", 0.598104004501844}, // 1.8 s
    {"rv_pre", 0.166666666666667},   // 20 ms
    {"rv_lo", 0},
    {"rv_hi", 0.646240625180289}, // 6000 Hz
    {"dl_type", 0},
    {"dl_fb", 0.388888888888889}, // feedback 0.35
    {"dl_lo", 0},
    {"dl_hi", 0.5}, // 4000 Hz
    {"eq_hp_f", 0},
    {"eq_lo_f", 0.5372435736804817}, // 200 Hz
    {"eq_lo_g", 0.5},
    {"eq_lo_q", 0.3310080232200261}, // Q 0.7071
    {"eq_lo_t", 0},
    {"eq_mid_f", 0.3891926985243873}, // 700 Hz
    {"eq_mid_g", 0.5},
    {"eq_mid_q", 0.4648064185760209}, // Q 1
    {"eq_hi_f", 0.5804820237218405},  // 5000 Hz
    {"eq_hi_g", 0.5},
    {"eq_hi_q", 0.3310080232200261}, // Q 0.7071
    {"eq_hi_t", 0},
    {"cp_att", 0.5},                 // 5 ms
    {"cp_rel", 0.46275642631951835}, // 120 ms
    {"cp_ratio", 0},                 // automatic
    {"cp_mk", 0.2},                  // 0 dB
};

std::optional<double> finiteValue(const FxValues& values, const QString& key) {
    const auto found = values.find(key);
    return found != values.end() && std::isfinite(found->second) ? std::optional(found->second) : std::nullopt;
}

QStringList optionsOf(const QString& key) {
    const auto found = ZVFxPresets::choices().find(key);
    return found == ZVFxPresets::choices().end() ? QStringList() : found->second;
}

double normalised(const QString& key, double value) {
    const QStringList options = optionsOf(key);
    if (!(value > 0)) return 0;
    return options.isEmpty() ? std::min(value, 1.0) : std::min(std::round(value), double(options.size() - 1));
}

/// The key itself, and the knob that follows it when it is an EQ gain.
QStringList withItsKnob(const QString& key) {
    for (const auto& [knob, gain] : ZVFxPresets::sameScale) {
        if (key == gain) return {key, knob};
    }
    return {key};
}

FxValues defaultsWithReverb(double reverb) {
    FxValues values = ZVFxPresets::defaults();
    values["reverb"] = reverb;
    return values;
}

} // namespace

const QStringList& ZVFxPresets::keys() {
    static const QStringList list = [] {
        QStringList names;
        for (const Parameter& parameter : kParameters) names << parameter.key;
        return names;
    }();
    return list;
}

const QStringList& ZVFxPresets::knobs() {
    static const QStringList list = keys().first(kKnobCount);
    return list;
}

const std::map<QString, QStringList>& ZVFxPresets::choices() {
    static const std::map<QString, QStringList> table{
        {"rv_type", {"room", "hall"}},
        {"dl_type", {"quarter", "eighth", "dotted", "pingpong"}},
        {"eq_lo_t", {"shelf", "bell"}},
        {"eq_hi_t", {"shelf", "bell"}},
    };
    return table;
}

const FxValues& ZVFxPresets::defaults() {
    static const FxValues table = [] {
        FxValues values;
        for (const Parameter& parameter : kParameters) values[parameter.key] = parameter.initial;
        return values;
    }();
    return table;
}

const std::array<FxValues, ZVFxPresets::count>& ZVFxPresets::factory() {
    static const std::array presets{defaultsWithReverb(0.3), defaultsWithReverb(0.15), defaultsWithReverb(0.45)};
    return presets;
}

std::optional<int> ZVFxPresets::choiceIndex(const QString& key, const QString& option) {
    const qsizetype index = optionsOf(key).indexOf(option);
    return index < 0 ? std::nullopt : std::optional(int(index));
}

std::optional<QString> ZVFxPresets::choiceOption(const QString& key, double value) {
    const QStringList options = optionsOf(key);
    if (options.isEmpty()) return std::nullopt;
    return options[qsizetype(normalised(key, value))];
}

bool ZVFxPresets::same(const FxValues& current, const FxValues& other) {
    bool comparedAny = false;
    for (const auto& [key, value] : current) {
        if (!defaults().contains(key)) continue;
        const auto theirs = finiteValue(other, key);
        if (!theirs || !(std::abs(value - *theirs) <= tolerance)) return false;
        comparedAny = true;
    }
    return comparedAny;
}

FxValues ZVFxPresets::values(int slot) const {
    return isSlot(slot) ? saved_[slot - 1].value_or(factory()[slot - 1]) : FxValues();
}

void ZVFxPresets::save(int slot, const FxValues& values) {
    if (!isSlot(slot)) return;
    FxValues preset = factory()[slot - 1];
    for (auto& [key, value] : preset) value = normalised(key, finiteValue(values, key).value_or(value));
    for (const auto& [knob, gain] : sameScale) {
        const bool onlyKnobGiven = !finiteValue(values, gain) && finiteValue(values, knob);
        preset[knob] = preset[gain] = preset[onlyKnobGiven ? knob : gain];
    }
    saved_[slot - 1] = preset;
}

FxValues ZVFxPresets::defaultValues() const {
    FxValues values = userDefaults_;
    values.insert(defaults().begin(), defaults().end());
    return values;
}

void ZVFxPresets::setDefault(const QStringList& which, const FxValues& from) {
    for (const QString& key : which) {
        const auto value = finiteValue(from, key);
        if (!value || !defaults().contains(key)) continue;
        for (const QString& target : withItsKnob(key)) userDefaults_[target] = normalised(key, *value);
    }
}

void ZVFxPresets::revertDefault(const QStringList& which) {
    for (const QString& key : which) {
        for (const QString& target : withItsKnob(key)) userDefaults_.erase(target);
    }
}

} // namespace zv
