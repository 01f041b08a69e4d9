#pragma once

/// What every log of the system writes of a line: the daemon's, the engine's and the application's. It needs
/// nothing beyond the standard library, so that the daemon links nothing for it. Any thread.

#include <string>
#include <string_view>

namespace zv::os {

/// The line as a log's reader sees it. Each control character (U+0000 to U+001F, U+007F, and U+0080 to U+009F in
/// UTF-8) is written out as an escape, "\n", "\t", "\r", "\x1b" or "\u0085", so that a name from outside can neither
/// end the line, nor pose as one of the log's own, nor steer the terminal that shows it. Every other byte stays.
[[nodiscard]] inline std::string loggable(std::string_view line) {
    constexpr std::string_view digits = "0123456789abcdef";
    constexpr unsigned char kDelete = 0x7f;
    constexpr unsigned char kC1Lead = 0xc2;
    constexpr unsigned char kC1First = 0x80;
    constexpr unsigned char kC1Last = 0x9f;
    const auto hex = [&](unsigned char byte) { return std::string{digits[byte >> 4U], digits[byte & 0xfU]}; };

    std::string shown;
    shown.reserve(line.size());
    for (std::size_t at = 0; at < line.size(); ++at) {
        const auto byte = static_cast<unsigned char>(line[at]);
        const auto next = at + 1 < line.size() ? static_cast<unsigned char>(line[at + 1]) : 0;
        if (byte == kC1Lead && next >= kC1First && next <= kC1Last) {
            shown += "\\u00" + hex(next);
            ++at;
        } else if (byte == '\n') {
            shown += "\\n";
        } else if (byte == '\t') {
            shown += "\\t";
        } else if (byte == '\r') {
            shown += "\\r";
        } else if (byte < ' ' || byte == kDelete) {
            shown += "\\x" + hex(byte);
        } else {
            shown += static_cast<char>(byte);
        }
    }
    return shown;
}

} // namespace zv::os
