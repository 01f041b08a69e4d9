#pragma once

#include "base/language/lang.h"
#include "base/language/text_table.h"

#include <QString>
#include <QStringList>

#include <map>

/// The text catalogue of the shared kits, in resources/texts/kit. Both languages are read once, on
/// first use, and never change afterwards, so lookups may run on any thread.
namespace zv::ZVKitCatalog {

/// The folder that holds the catalogue. Stops the process when the installation lacks it.
[[nodiscard]] const QString& bundle();

[[nodiscard]] const TextTable& table(ZVLang lang);

/// The text of a key with its placeholders filled in; the key itself when this language lacks it.
[[nodiscard]] QString text(const QString& key, ZVLang lang, const Placeholders& values = {});

/// What is wrong with the catalogue; empty when all is well. `app` is the installation's prefix, inside
/// whose resources the catalogue and the `extra` folders (by name) must lie; empty skips that check.
[[nodiscard]] QStringList selfCheck(const QString& app, std::map<QString, QString> extra);

/// The share of `selfCheck` that concerns one language's table.
[[nodiscard]] QStringList tableProblems(const TextTable& texts, ZVLang lang);

} // namespace zv::ZVKitCatalog
