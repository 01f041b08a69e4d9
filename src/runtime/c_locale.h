#pragma once

#include <clocale>

namespace zv {

/// The locale in which numbers are read and written, whatever LC_NUMERIC the process has adopted.
[[nodiscard]] inline locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

} // namespace zv
