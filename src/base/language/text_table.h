#pragma once

#include "base/language/lang.h"

#include <QHash>
#include <QString>

#include <utility>
#include <vector>

namespace zv {

/// The texts of one language by key.
using TextTable = QHash<QString, QString>;

/// Values for the "{name}" placeholders of a text, applied in this order.
using Placeholders = std::vector<std::pair<QString, QString>>;

/// Joins the files "<area>.<language>.json" of a folder into one table (see docs/texts.md).
/// A single file that is not an object of texts, or that repeats another's key, leaves the table empty.
[[nodiscard]] TextTable loadTextTable(const QString& folder, ZVLang lang);

/// Replaces every "{name}" that has a value; the others stay as written.
[[nodiscard]] QString fillPlaceholders(QString text, const Placeholders& values);

} // namespace zv
