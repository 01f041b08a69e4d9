#pragma once

/// The notebook's reading of UTF-8, which never fails: what cannot be read becomes U+FFFD.

#include <cstdint>
#include <string>
#include <string_view>

namespace zv::notebook {

constexpr bool isUnicodeScalar(std::uint64_t code) {
    return code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
}

[[nodiscard]] std::u32string decodeUtf8(std::string_view text);

void appendUtf8(std::string& text, char32_t code);

/// A tab's name as it is stored: valid UTF-8 on one line, cut between characters to 384 bytes.
[[nodiscard]] std::string cleanedName(std::string_view name);

} // namespace zv::notebook
