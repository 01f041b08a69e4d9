// The stored form of ZVFxPresets: {"v": 2, "saved": [slot, slot, slot], "dflt": {...}}.

#include "base/audio/fx_presets.h"

namespace zv {
namespace {

/// Returns the parameters of a stored object and puts its other members into `others`.
FxValues splitMembers(const Json& object, Json::object_t& others) {
    FxValues values;
    if (!object.is_object()) return values;
    for (const auto& member : object.items()) {
        const QString key = fromUtf8(member.key());
        if (!ZVFxPresets::defaults().contains(key)) {
            others[member.key()] = member.value();
        } else if (const auto number = jsonNumber(member.value())) {
            values[key] = *number;
        }
    }
    return values;
}

/// Null when there is nothing to hold.
Json joinMembers(const FxValues& values, Json::object_t others) {
    for (const auto& [key, value] : values) others[key.toStdString()] = value;
    return others.empty() ? Json() : Json(others);
}

} // namespace

ZVFxPresets ZVFxPresets::fromJson(const Json& stored) {
    ZVFxPresets presets;
    if (!stored.is_object()) return presets;
    presets.version_ = storedVersion(stored, currentVersion);
    if (const Json* saved = jsonArray(stored, "saved")) presets.readSlots(*saved);
    presets.setDefault(keys(), splitMembers(jsonMember(stored, "dflt"), presets.extraDflt_));
    presets.extraTop_ = stored.get<Json::object_t>();
    for (const char* known : {"v", "saved", "dflt"}) presets.extraTop_.erase(known);
    return presets;
}

void ZVFxPresets::readSlots(const Json& stored) {
    int slot = 0;
    for (const Json& element : stored) {
        if (!isSlot(++slot)) {
            extraTail_.push_back(element);
        } else if (const FxValues values = splitMembers(element, extraSlots_[slot - 1]); !values.empty()) {
            save(slot, values);
        }
    }
}

Json ZVFxPresets::toJson() const {
    Json saved = Json::array();
    for (int index = 0; index < count; ++index) {
        saved.push_back(joinMembers(saved_[index].value_or(FxValues()), extraSlots_[index]));
    }
    for (const Json& element : extraTail_) saved.push_back(element);

    Json stored = extraTop_;
    stored["v"] = version_;
    stored["saved"] = saved;
    if (const Json own = joinMembers(userDefaults_, extraDflt_); !own.is_null()) stored["dflt"] = own;
    return stored;
}

ZVFxPresets ZVFxPresets::load(const UserDefaults* store, const QString& key) {
    const auto bytes = store ? store->data(key) : std::nullopt;
    const auto stored = bytes ? parseJson(*bytes) : std::nullopt;
    return stored ? fromJson(*stored) : ZVFxPresets();
}

void ZVFxPresets::save(UserDefaults* store, const QString& key) const {
    if (store) store->setData(key, dumpJson(toJson()));
}

} // namespace zv
