#pragma once

/// Text in named units. A QString counts UTF-16 units; wire limits count UTF-8 bytes, the notepad counts
/// Unicode scalars, and what people call characters are graphemes.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zv {

/// How components log: one line of text, handed to whoever made them.
using LogLine = std::function<void(const QString&)>;

/// printf in the C locale, with UTF-8 for `%s`. Rounds as printf does, unlike `QString::number`.
[[nodiscard]] QString formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Invalid bytes become U+FFFD. A leading U+FEFF and embedded U+0000 are kept.
[[nodiscard]] QString fromUtf8(std::string_view bytes);
/// None unless the bytes are valid UTF-8.
[[nodiscard]] std::optional<QString> fromStrictUtf8(QByteArrayView bytes);

[[nodiscard]] qsizetype utf8Size(QStringView text);
/// The longest start of whole scalars that has at most `limit` UTF-8 bytes.
[[nodiscard]] QString utf8Prefix(const QString& text, qsizetype limit);

[[nodiscard]] std::u32string toScalars(QStringView text);
[[nodiscard]] QString fromScalars(std::u32string_view scalars);
[[nodiscard]] qsizetype scalarCount(QStringView text);
/// The UTF-16 position of a scalar position, and the reverse; both clamp to the text.
[[nodiscard]] qsizetype utf16Offset(QStringView text, qsizetype scalarOffset);
[[nodiscard]] qsizetype scalarOffset(QStringView text, qsizetype utf16Offset);

[[nodiscard]] QStringList graphemes(const QString& text);
[[nodiscard]] qsizetype graphemeCount(const QString& text);
[[nodiscard]] QString graphemePrefix(const QString& text, qsizetype count);
[[nodiscard]] QString graphemeSuffix(const QString& text, qsizetype count);

/// Without spaces and tabs at either end. Line breaks stay; `QString::trimmed` removes those too.
[[nodiscard]] QString trimSpaces(const QString& text);

} // namespace zv
