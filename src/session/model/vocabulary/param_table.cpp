#include "session/model/vocabulary/param_table.h"

#include "base/audio/fx_presets.h"
#include "runtime/raw_values.h"

#include <algorithm>
#include <cmath>

namespace zv {
namespace {

using enum ParamSpec::Place;
using Table = std::vector<ParamSpec>;

constexpr double kUnityLevel = 0.8;
constexpr double kDbPerDecade = 60;

Table namedParameters() {
    return {
        ParamSpec::level(ParamKey::music, 0.8, mix),
        ParamSpec::level(ParamKey::voice, 0.7, mix),
        ParamSpec::level(ParamKey::click, 0.5, mix),
        ParamSpec::flag(ParamKey::clickOn, true, mix),
        ParamSpec::flag(ParamKey::mic, true, mic).writtenOnlyBy(Party::performer),
        ParamSpec::level("reverb", 0.3, fx),
        ParamSpec::level("delay", 0.0, fx),
        ParamSpec::level("low", 0.5, fx),
        ParamSpec::level("high", 0.5, fx),
        ParamSpec::level("comp", 0.3, fx),
        ParamSpec::choice(ParamKey::hear, {HearMode::always, HearMode::ptt}, HearMode::always, hearing),
        ParamSpec::choice(ParamKey::scene, {SceneKind::video, SceneKind::lyrics, SceneKind::project}, SceneKind::video,
                          scene)
            .writtenOnlyBy(Party::producer),
        ParamSpec::choice(ParamKey::pmic, {ProducerMic::open, ProducerMic::ptt, ProducerMic::automatic},
                          ProducerMic::automatic, talk)
            .writtenOnlyBy(Party::producer),
        ParamSpec::level(ParamKey::talk, 0.8, offscreen),
        ParamSpec::flag(ParamKey::dimOn, true, offscreen).writtenOnlyBy(Party::producer),
        ParamSpec::level(ParamKey::dimDb, 0.3, offscreen).writtenOnlyBy(Party::producer),
        ParamSpec::choice(ParamKey::clickBar, {"4", "3", "6", "2", "5", "7"}, "4", offscreen),
    };
}

void addCueControls(Table& table) {
    for (const char* channel : ParamKey::cueChannels) {
        table.push_back({.key = ParamKey::pan(channel),
                         .kind = ParamSpec::Kind::integer,
                         .initial = ParamValue::integer(0),
                         .place = offscreen,
                         .lowest = -64,
                         .highest = 63});
    }
    for (const char* channel : ParamKey::cueChannels)
        table.push_back(ParamSpec::flag(ParamKey::mute(channel), false, offscreen));
    for (const char* channel : ParamKey::cueChannels)
        table.push_back(ParamSpec::flag(ParamKey::solo(channel), false, offscreen));
}

void addEffectDetails(Table& table) {
    const auto& choices = ZVFxPresets::choices();
    const auto& defaults = ZVFxPresets::defaults();
    for (const QString& key : ZVFxPresets::keys().mid(ZVFxPresets::knobs().size())) {
        if (choices.contains(key)) {
            table.push_back(ParamSpec::choice(key, choices.at(key), choices.at(key).first(), fxDetail));
        } else {
            table.push_back(ParamSpec::level(key, defaults.contains(key) ? defaults.at(key) : 0, fxDetail));
        }
    }
}

Table makeStandardTable() {
    Table table = namedParameters();
    addCueControls(table);
    addEffectDetails(table);
    table.push_back(ParamSpec::choice("tb", {"old", "off", "on"}, "old", offscreen).writtenOnlyBy(Party::producer));
    return table;
}

} // namespace

QString rawValue(Party party) {
    return party == Party::performer ? "performer" : "producer";
}

std::optional<Party> partyNamed(const QString& text) {
    return caseNamed(text, {Party::performer, Party::producer});
}

ParamSpec ParamSpec::level(QString key, double initial, Place place) {
    return {std::move(key), Kind::level, ParamValue::level(initial), place};
}

ParamSpec ParamSpec::flag(QString key, bool initial, Place place) {
    return {std::move(key), Kind::flag, ParamValue::flag(initial), place};
}

ParamSpec ParamSpec::choice(QString key, QStringList choices, QString initial, Place place) {
    return {.key = std::move(key),
            .kind = Kind::choice,
            .initial = ParamValue::choice(std::move(initial)),
            .place = place,
            .choices = std::move(choices)};
}

ParamSpec ParamSpec::writtenOnlyBy(Party writer) const {
    ParamSpec restricted = *this;
    restricted.writers = {writer};
    return restricted;
}

bool ParamSpec::accepts(const ParamValue& value) const {
    switch (kind) {
    case Kind::choice: return value.asChoice() && choices.contains(*value.asChoice());
    case Kind::integer: return value.asInteger().has_value();
    case Kind::level: return value.asLevel() && std::isfinite(*value.asLevel());
    case Kind::flag: return value.asFlag().has_value();
    }
    return false;
}

ParamValue ParamSpec::normalized(const ParamValue& value) const {
    if (const auto given = value.asLevel()) return ParamValue::level(*given > 0 ? std::min(*given, 1.0) : 0);
    if (const auto given = value.asInteger(); given && kind == Kind::integer)
        return ParamValue::integer(std::clamp(*given, lowest, highest));
    return value;
}

const Table& ParamTable::standard() {
    static const Table table = makeStandardTable();
    return table;
}

const ParamSpec* ParamTable::find(const Table& table, const QString& key) {
    const auto found = std::ranges::find(table, key, &ParamSpec::key);
    return found == table.end() ? nullptr : &*found;
}

double MixGain::db(double level) {
    return level > 0 ? kDbPerDecade * std::log10(std::min(level, 1.0) / kUnityLevel) : -INFINITY;
}

double MixGain::level(double db) {
    return db > silentDB && std::isfinite(db) ? std::min(1.0, kUnityLevel * std::pow(10, db / kDbPerDecade)) : 0;
}

} // namespace zv
