#pragma once

/// printf-style texts as strings. Reals always have a decimal point, whatever the process's locale.

#include <cstdarg>
#include <string>

namespace zv {

[[gnu::format(printf, 1, 2)]] std::string formatted(const char* format, ...);
[[gnu::format(printf, 1, 0)]] std::string vformatted(const char* format, std::va_list values);

/// The system's text for an `errno` value. Safe on any thread.
std::string errnoText(int error);

} // namespace zv
