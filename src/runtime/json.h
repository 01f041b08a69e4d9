#pragma once

/// JSON that never throws on outside input. A QString or an optional converts to a `Json` by itself.
/// Beware that `Json x{y}` makes an array: initialise with `=` or parentheses.

#include "runtime/text.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <system_error>

template <>
struct nlohmann::adl_serializer<QString> {
    static void to_json(json& value, const QString& text) { value = text.toStdString(); }
    static void from_json(const json& value, QString& text) {
        text = zv::fromUtf8(value.get_ref<const std::string&>());
    }
};

template <class T>
struct nlohmann::adl_serializer<std::optional<T>> {
    static void to_json(json& value, const std::optional<T>& optional) { value = optional ? json(*optional) : json(); }
    static void from_json(const json& value, std::optional<T>& optional) {
        optional = value.is_null() ? std::nullopt : std::optional<T>(value.get<T>());
    }
};

namespace zv {

using Json = nlohmann::json;

/// None when the text is malformed or nested absurdly deep.
[[nodiscard]] std::optional<Json> parseJson(QByteArrayView utf8);
/// None also when it is not an object.
[[nodiscard]] std::optional<Json> parseJsonObject(QByteArrayView utf8);

/// Keys in byte order; compact unless an indent is given. Non-finite numbers become null.
[[nodiscard]] QByteArray dumpJson(const Json& value, int indent = -1);

/// Longer than any document the program stores.
inline constexpr std::size_t kMaxJsonFileBytes = 64 << 20;

/// A file that is missing, unreadable, malformed, longer than `kMaxJsonFileBytes` or no plain file counts as absent;
/// a pipe planted at its name keeps nobody waiting.
[[nodiscard]] std::optional<Json> readJsonFile(const std::filesystem::path& path);
/// Atomically, for this user only.
[[nodiscard]] std::error_code writeJsonFile(const std::filesystem::path& path, const Json& value, int indent = -1);

/// The member, or null when `object` is not an object or lacks it.
[[nodiscard]] const Json& jsonMember(const Json& object, std::string_view key);

/// The value when it has that type. A boolean is no number; an integer may be written 3.0 but must fit.
[[nodiscard]] std::optional<QString> jsonText(const Json& value);
[[nodiscard]] std::optional<bool> jsonBool(const Json& value);
[[nodiscard]] std::optional<std::int64_t> jsonInteger(const Json& value);
[[nodiscard]] std::optional<double> jsonNumber(const Json& value);
/// An array that holds nothing but texts.
[[nodiscard]] std::optional<QStringList> jsonTexts(const Json& value);

/// The same for a member of an object.
[[nodiscard]] std::optional<QString> jsonText(const Json& object, std::string_view key);
[[nodiscard]] std::optional<bool> jsonBool(const Json& object, std::string_view key);
[[nodiscard]] std::optional<std::int64_t> jsonInteger(const Json& object, std::string_view key);
[[nodiscard]] std::optional<double> jsonNumber(const Json& object, std::string_view key);
[[nodiscard]] std::optional<QStringList> jsonTexts(const Json& object, std::string_view key);

/// The member when it has that type, else null.
[[nodiscard]] const Json* jsonObject(const Json& object, std::string_view key);
[[nodiscard]] const Json* jsonArray(const Json& object, std::string_view key);

} // namespace zv
