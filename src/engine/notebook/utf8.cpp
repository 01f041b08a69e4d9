#include "engine/notebook/utf8.h"

#include <algorithm>
#include <bit>

namespace zv::notebook {
namespace {

constexpr char32_t kReplacement = U'\uFFFD';
constexpr std::size_t kMaxNameBytes = 384;

bool isContinuation(char byte) {
    return (byte & 0xC0) == 0x80;
}

/// Takes one character from the front of `text`, which is not empty.
char32_t takeCharacter(std::string_view& text) {
    const auto lead = static_cast<std::uint8_t>(text.front());
    const auto length = static_cast<std::size_t>(std::countl_one(lead));
    text.remove_prefix(1);
    if (length == 0) return lead;

    const std::string_view rest = text.substr(0, length - 1);
    if (length == 1 || length > 4 || rest.size() != length - 1 || !std::ranges::all_of(rest, isContinuation))
        return kReplacement;
    text.remove_prefix(rest.size());
    char32_t code = lead & (0x7FU >> length);
    for (const char byte : rest) code = code << 6 | (static_cast<char32_t>(byte) & 0x3F);
    return isUnicodeScalar(code) ? code : kReplacement;
}

} // namespace

std::u32string decodeUtf8(std::string_view text) {
    std::u32string codes;
    while (!text.empty()) codes += takeCharacter(text);
    return codes;
}

void appendUtf8(std::string& text, char32_t code) {
    if (code < 0x80) {
        text += static_cast<char>(code);
        return;
    }
    const int continuations = code < 0x800 ? 1 : code < 0x10000 ? 2 : 3;
    text += static_cast<char>(0xFF80U >> continuations | code >> 6 * continuations);
    for (int shift = 6 * (continuations - 1); shift >= 0; shift -= 6)
        text += static_cast<char>(0x80 | (code >> shift & 0x3F));
}

std::string cleanedName(std::string_view name) {
    std::string cleaned;
    while (!name.empty()) {
        const char32_t code = takeCharacter(name);
        const std::size_t lengthBefore = cleaned.size();
        if (code != 0) appendUtf8(cleaned, code == '\n' || code == '\r' ? U' ' : code);
        if (cleaned.size() > kMaxNameBytes) return cleaned.substr(0, lengthBefore);
    }
    return cleaned;
}

} // namespace zv::notebook
