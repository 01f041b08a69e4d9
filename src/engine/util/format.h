#pragma once

/// Making and reading texts. Reals always have a decimal point, whatever the process's locale.

#include <cstdarg>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

[[gnu::format(printf, 1, 2)]] std::string formatted(const char* format, ...);
[[gnu::format(printf, 1, 0)]] std::string vformatted(const char* format, std::va_list values);

/// The whole text as a real, read as `strtod` does; it may not begin with a blank.
std::optional<double> parsedReal(std::string_view text);

/// The non-empty pieces between separators, as views into `text`.
std::vector<std::string_view> splitAt(char separator, std::string_view text);

/// The system's text for an `errno` value. Safe on any thread.
std::string errnoText(int error);

} // namespace zv
