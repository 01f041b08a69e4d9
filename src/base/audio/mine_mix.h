#pragma once

#include "base/audio/versioned_json.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace zv {

/// An own mix: settings by key, each value a text. Its stored form keeps what other versions put there.
class ZVMineMix {
public:
    static constexpr int currentVersion = 1;

    [[nodiscard]] int version() const { return version_; }
    [[nodiscard]] std::optional<QString> operator[](const QString& key) const;

    /// An empty key is refused.
    void set(const QString& key, const QString& value);
    void remove(const QString& key) { values_.erase(key.toStdString()); }

    /// "mine set mine.<key> <value>" for each setting, in the order of the keys' scalar values.
    [[nodiscard]] QStringList commands() const;

    /// Members of the wrong kind are dropped; anything but an object gives the initial record.
    [[nodiscard]] static ZVMineMix fromJson(const Json& stored);
    [[nodiscard]] Json toJson() const;

    bool operator==(const ZVMineMix&) const = default;

private:
    int version_ = currentVersion;
    std::map<std::string, QString> values_; ///< UTF-8 sorts by scalar value, which UTF-16 does not
    ZVJSON::object_t extraTop_;
};

} // namespace zv
