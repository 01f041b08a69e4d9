#pragma once

#include "base/language/lang.h"
#include "ui/screens/texts/text_keys.h"

#include <QProcessEnvironment>
#include <QStringList>

namespace zv {

/// The language that PERFORMER_LANG names exactly, else the one for the system's preferred languages.
[[nodiscard]] ZVLang systemLang(const QProcessEnvironment& environment, const QStringList& preferred);

/// The grammatical form of "so many takes have not reached the producer yet".
[[nodiscard]] SK pendingTakesKey(qint64 count, ZVLang lang);

} // namespace zv
