#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace zv {

/// A language of the interface. A plain value, usable on any thread.
enum class ZVLang { en, ru };

inline constexpr std::array kAllLangs{ZVLang::en, ZVLang::ru};

/// "en" or "ru": the form in which a language is stored and names its text files.
[[nodiscard]] QString rawValue(ZVLang lang);

/// Accepts exactly "en" and "ru".
[[nodiscard]] std::optional<ZVLang> langFromRawValue(const QString& raw);

/// The language for the system's preferred languages, of which only the first counts.
[[nodiscard]] ZVLang langFromSystem(const QStringList& preferred);

/// The language's name for itself, as a language picker shows it.
[[nodiscard]] QString nativeName(ZVLang lang);

[[nodiscard]] QLocale localeOf(ZVLang lang);
[[nodiscard]] bool usesDecimalComma(ZVLang lang);

/// Rewrites the decimal point of a formatted number the way the language writes it.
[[nodiscard]] QString withDecimalSeparator(QString number, ZVLang lang);

} // namespace zv
