#include "base/audio/mine_mix.h"

#include "runtime/text.h"

namespace zv {

std::optional<QString> ZVMineMix::operator[](const QString& key) const {
    const auto found = values_.find(key.toStdString());
    return found == values_.end() ? std::nullopt : std::optional(found->second);
}

void ZVMineMix::set(const QString& key, const QString& value) {
    if (!key.isEmpty()) values_[key.toStdString()] = value;
}

QStringList ZVMineMix::commands() const {
    QStringList lines;
    for (const auto& [key, value] : values_) lines << "mine set mine." + fromUtf8(key) + ' ' + value;
    return lines;
}

ZVMineMix ZVMineMix::fromJson(const Json& stored) {
    ZVMineMix mix;
    if (!stored.is_object()) return mix;
    mix.version_ = storedVersion(stored, currentVersion);
    if (const Json* values = jsonObject(stored, "values")) {
        for (const auto& member : values->items()) {
            if (const auto text = jsonText(member.value())) mix.values_[member.key()] = *text;
            if (const auto number = jsonNumber(member.value())) mix.values_[member.key()] = formatText("%.3f", *number);
        }
    }
    mix.extraTop_ = stored.get<Json::object_t>();
    for (const char* known : {"v", "values"}) mix.extraTop_.erase(known);
    return mix;
}

Json ZVMineMix::toJson() const {
    Json stored = extraTop_;
    stored["v"] = version_;
    stored["values"] = values_;
    return stored;
}

} // namespace zv
