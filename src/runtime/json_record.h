#pragma once

/// Records that decode whole or not at all: a missing or mistyped member spoils the record.

#include "runtime/json.h"

#include <concepts>
#include <exception>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

namespace zv {

struct MalformedRecord : std::exception {
    [[nodiscard]] const char* what() const noexcept override { return "malformed record"; }
};

/// A view of a JSON object whose accessors throw `MalformedRecord`; `decodeRecord` catches it.
/// A member type is QString, QStringList, bool, std::int64_t, double or JsonRecord.
class JsonRecord {
public:
    explicit JsonRecord(const Json& object) : object_(&object) {
        if (!object.is_object()) throw MalformedRecord();
    }

    [[nodiscard]] const Json& json() const { return *object_; }

    /// None when the member is missing or null.
    template <class T>
    [[nodiscard]] std::optional<T> optional(std::string_view key) const {
        const Json& member = jsonMember(*object_, key);
        return member.is_null() ? std::nullopt : std::optional<T>(valueOf(read<T>(member)));
    }

    template <class T>
    [[nodiscard]] T required(std::string_view key) const {
        return valueOf(optional<T>(key));
    }

    /// A required array of records, each made by `decode`.
    template <std::invocable<JsonRecord> Decode>
    [[nodiscard]] auto list(std::string_view key, Decode decode) const {
        const Json* array = jsonArray(*object_, key);
        if (!array) throw MalformedRecord();
        std::vector<std::invoke_result_t<Decode, JsonRecord>> records;
        for (const Json& element : *array) records.push_back(decode(JsonRecord(element)));
        return records;
    }

    /// For a member that needs further parsing: its value, or a spoilt record.
    template <class T>
    [[nodiscard]] static T valueOf(std::optional<T> parsed) {
        if (!parsed) throw MalformedRecord();
        return std::move(*parsed);
    }

private:
    template <class T>
    static std::optional<T> read(const Json& member) {
        if constexpr (std::same_as<T, QString>)
            return jsonText(member);
        else if constexpr (std::same_as<T, QStringList>)
            return jsonTexts(member);
        else if constexpr (std::same_as<T, bool>)
            return jsonBool(member);
        else if constexpr (std::same_as<T, std::int64_t>)
            return jsonInteger(member);
        else if constexpr (std::same_as<T, double>)
            return jsonNumber(member);
        else
            return T(member);
    }

    const Json* object_;
};

/// What `decode` makes of the document; none when it is malformed.
template <std::invocable<JsonRecord> Decode>
[[nodiscard]] std::optional<std::invoke_result_t<Decode, JsonRecord>> decodeRecord(const Json& document,
                                                                                   Decode decode) {
    try {
        return decode(JsonRecord(document));
    } catch (const MalformedRecord&) {
        return std::nullopt;
    }
}

/// The same for what `parseJson` or `readJsonFile` gave.
template <std::invocable<JsonRecord> Decode>
[[nodiscard]] auto decodeRecord(const std::optional<Json>& document, Decode decode) {
    return document ? decodeRecord(*document, decode) : std::nullopt;
}

} // namespace zv
