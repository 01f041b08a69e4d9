#pragma once

#include "base/language/text_table.h"

#include <optional>

namespace zv {

/// Reads a table of `"key" = "text";` entries with /* comments */ between them. Inside quotes,
/// \" \\ and \n are the only escapes. Anything else makes the whole table unreadable.
[[nodiscard]] std::optional<TextTable> parseStringsFile(const QString& contents);

} // namespace zv
