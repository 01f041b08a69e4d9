#pragma once

/// The syntax that protocol lines, edit commands and descriptions share: a letter, then fields after single blanks.

#include "engine/notebook/tab.h"

#include <algorithm>
#include <charconv>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zv::notebook {

/// Takes the first line from `text`, without its line feed.
inline std::string_view takeLine(std::string_view& text) {
    const std::string_view line = text.substr(0, text.find('\n'));
    text.remove_prefix(std::min(line.size() + 1, text.size()));
    return line;
}

/// Reads the fields of one line in order. The first malformed one makes it fail for good, so a caller reads them
/// all and asks `finished()` once.
class FieldReader {
public:
    /// `line` is not empty.
    explicit FieldReader(std::string_view line) : letter_(line.front()), rest_(line.substr(1)) {
        require(rest_.empty() || rest_.front() == ' ');
    }

    [[nodiscard]] char letter() const { return letter_; }

    /// Every field was sound, and none is left.
    [[nodiscard]] bool finished() const { return ok_ && rest_.empty(); }

    void require(bool condition) { ok_ = ok_ && condition; }

    std::string_view word() {
        require(!rest_.empty());
        if (!ok_) return {};
        const std::string_view word = rest_.substr(1, rest_.find(' ', 1) - 1);
        rest_.remove_prefix(1 + word.size());
        return word;
    }

    std::uint64_t number() {
        const std::string_view digits = word();
        std::uint64_t value = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        require(error == std::errc() && end == digits.data() + digits.size());
        return value;
    }

    /// The rest of the line, which may be empty.
    std::string_view text() { return rest_.empty() ? rest_ : std::exchange(rest_, {}).substr(1); }

    ParagraphStyle style() { return required(styleNamed(word())); }
    MarkKind markKind() { return required(kindNamed(word())); }

    /// Hash, width, height, bytes and type.
    zv_nt_img image() {
        zv_nt_img image{.sha256 = std::string(word()),
                        .width = number(),
                        .height = number(),
                        .bytes = number(),
                        .type = std::string(text())};
        require(isValidImage(image));
        return image;
    }

private:
    template <class Value>
    Value required(const std::optional<Value>& value) {
        require(value.has_value());
        return value.value_or(Value());
    }

    char letter_;
    std::string_view rest_;
    bool ok_ = true;
};

inline std::string fieldText(std::string_view text) {
    return std::string(text);
}

inline std::string fieldText(char letter) {
    return {letter};
}

std::string fieldText(std::integral auto number) {
    return std::to_string(+number);
}

inline std::string fieldText(const zv_nt_img& image) {
    return image.sha256 + ' ' + fieldText(image.width) + ' ' + fieldText(image.height) + ' ' + fieldText(image.bytes) +
           ' ' + image.type;
}

/// One line, with its line feed.
template <class... Fields>
std::string lineOf(char letter, const Fields&... fields) {
    std::string line{letter};
    ((line += ' ' + fieldText(fields)), ...);
    return line + '\n';
}

} // namespace zv::notebook
