#include "runtime/json.h"

#include "os/files.h"
#include "runtime/numbers.h"

namespace zv {
namespace {

/// Refuses what the parser mishandles: it takes a NUL for the end of the text, and although it keeps its
/// own stack, copying, comparing and writing a value recurse.
bool isSafeToParse(QByteArrayView utf8) {
    constexpr int kDeepestNesting = 128;
    int depth = 0;
    bool inText = false;
    for (qsizetype at = 0; at < utf8.size(); ++at) {
        const char byte = utf8[at];
        if (byte == '\0') return false;
        if (inText && byte == '\\') ++at;
        if (byte == '"') inText = !inText;
        if (inText) continue;
        if (byte == ']' || byte == '}') --depth;
        if ((byte == '[' || byte == '{') && ++depth > kDeepestNesting) return false;
    }
    return true;
}

} // namespace

std::optional<Json> parseJson(QByteArrayView utf8) {
    if (!isSafeToParse(utf8)) return std::nullopt;
    Json value = Json::parse(utf8.begin(), utf8.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return std::nullopt;
    return std::optional<Json>(std::in_place, std::move(value));
}

std::optional<Json> parseJsonObject(QByteArrayView utf8) {
    auto value = parseJson(utf8);
    if (value && !value->is_object()) value.reset();
    return value;
}

QByteArray dumpJson(const Json& value, int indent) {
    return QByteArray::fromStdString(value.dump(indent, ' ', /*ensure_ascii=*/false, Json::error_handler_t::replace));
}

std::optional<Json> readJsonFile(const std::filesystem::path& path) {
    const auto content = os::readStoredFile(path, kMaxJsonFileBytes);
    if (!content) return std::nullopt;
    return parseJson(*content);
}

std::error_code writeJsonFile(const std::filesystem::path& path, const Json& value, int indent) {
    return os::writeFileAtomically(path, dumpJson(value, indent).toStdString());
}

const Json& jsonMember(const Json& object, std::string_view key) {
    static const Json null;
    const auto found = object.find(key);
    return found == object.end() ? null : *found;
}

std::optional<QString> jsonText(const Json& value) {
    if (!value.is_string()) return std::nullopt;
    return value.get<QString>();
}

std::optional<bool> jsonBool(const Json& value) {
    if (!value.is_boolean()) return std::nullopt;
    return value.get<bool>();
}

std::optional<std::int64_t> jsonInteger(const Json& value) {
    if (value.is_number_unsigned() && !std::in_range<std::int64_t>(value.get<std::uint64_t>())) return std::nullopt;
    if (value.is_number_integer()) return value.get<std::int64_t>();
    const auto real = jsonNumber(value);
    return real && *real == std::trunc(*real) ? truncateIfFits(*real) : std::nullopt;
}

std::optional<double> jsonNumber(const Json& value) {
    if (!value.is_number()) return std::nullopt;
    return value.get<double>();
}

std::optional<QStringList> jsonTexts(const Json& value) {
    if (!value.is_array()) return std::nullopt;
    QStringList texts;
    for (const Json& element : value) {
        if (!element.is_string()) return std::nullopt;
        texts.append(element.get<QString>());
    }
    return texts;
}

std::optional<QString> jsonText(const Json& object, std::string_view key) {
    return jsonText(jsonMember(object, key));
}

std::optional<bool> jsonBool(const Json& object, std::string_view key) {
    return jsonBool(jsonMember(object, key));
}

std::optional<std::int64_t> jsonInteger(const Json& object, std::string_view key) {
    return jsonInteger(jsonMember(object, key));
}

std::optional<double> jsonNumber(const Json& object, std::string_view key) {
    return jsonNumber(jsonMember(object, key));
}

std::optional<QStringList> jsonTexts(const Json& object, std::string_view key) {
    return jsonTexts(jsonMember(object, key));
}

const Json* jsonObject(const Json& object, std::string_view key) {
    const Json& member = jsonMember(object, key);
    return member.is_object() ? &member : nullptr;
}

const Json* jsonArray(const Json& object, std::string_view key) {
    const Json& member = jsonMember(object, key);
    return member.is_array() ? &member : nullptr;
}

} // namespace zv
