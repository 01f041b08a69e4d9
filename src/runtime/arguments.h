#pragma once

#include <QStringList>
#include <optional>

namespace zv {

/// The argument after the first occurrence of `option`, even when that is another option. A switch is simply
/// `arguments.contains(name)`.
[[nodiscard]] inline std::optional<QString> optionValue(const QStringList& arguments, const QString& option) {
    const qsizetype position = arguments.indexOf(option);
    if (position < 0 || position + 1 == arguments.size()) return std::nullopt;
    return arguments[position + 1];
}

} // namespace zv
