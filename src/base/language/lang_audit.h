#pragma once

#include "base/language/lang.h"

#include <QString>
#include <QStringList>

/// Finds labels that were left in the other language. Serves checks of the interface.
namespace zv::ZVLangAudit {

/// True for English words in a Russian label that has no Russian in it, and for Russian letters in an
/// English label. Audio terms, product and key names and the given people's `names` are at home in both.
[[nodiscard]] bool isForeign(const QString& label, ZVLang lang, const QStringList& names = {});

} // namespace zv::ZVLangAudit
