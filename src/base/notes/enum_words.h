#pragma once

#include <QString>

#include <algorithm>
#include <array>
#include <optional>

namespace zv {

/// The words by which the cases of an enumeration, in order, are written in lines.
template <class Enum, std::size_t Count>
struct EnumWords {
    std::array<const char*, Count> words;

    [[nodiscard]] QString word(Enum value) const { return words[static_cast<std::size_t>(value)]; }

    [[nodiscard]] std::optional<Enum> parse(const QString& word) const {
        const auto found = std::find(words.begin(), words.end(), word);
        return found == words.end() ? std::nullopt : std::optional(static_cast<Enum>(found - words.begin()));
    }
};

} // namespace zv
