#pragma once

#include "base/language/lang.h"
#include "base/language/text_table.h"
#include "ui/screens/texts/text_keys.h"

#include <QString>

#include <optional>
#include <variant>

namespace zv {

class ZVLanguageStore;

/// The words of the performer interface: a small value that turns a key into the text to show.
///
/// A live value reads its language from the store at every lookup, so an observer that looks a text
/// up runs again when the language changes; it belongs to the main thread. A key that its table
/// lacks comes back as itself. See docs/performer-texts.md.
class L10n {
public:
    explicit L10n(ZVLang lang, QString producer = {}) : producerName(std::move(producer)), source_(lang) {}

    /// Follows `store`, which must outlive every copy.
    [[nodiscard]] static L10n live(const ZVLanguageStore& store);

    /// A copy for the session of this producer.
    [[nodiscard]] L10n named(QString producer) const;

    [[nodiscard]] ZVLang lang() const;
    [[nodiscard]] bool hasName() const { return !producerName.trimmed().isEmpty(); }

    /// Fills "{name}", then "{n}", then the named values.
    [[nodiscard]] QString operator()(K key, std::optional<qint64> n = {}, const Placeholders& values = {}) const;
    /// Fills "{name}", then the named values.
    [[nodiscard]] QString operator()(PK key, const Placeholders& values = {}) const;
    /// Fills "{name}", then "{me}" with the user's own name or a default, then the named values.
    [[nodiscard]] QString operator()(SK key, const Placeholders& values = {}, const QString& me = {}) const;
    /// These two fill only the named values.
    [[nodiscard]] QString operator()(AK key, const Placeholders& values = {}) const;
    [[nodiscard]] QString operator()(UK key, const Placeholders& values = {}) const;
    /// Fills nothing.
    [[nodiscard]] QString operator()(RK key) const;

    /// The lookup of K for a key that is only known as text.
    [[nodiscard]] QString text(const QString& key, std::optional<qint64> n = {}) const;
    [[nodiscard]] bool has(const QString& key) const { return table().contains(key); }

    /// At most `decimals` fraction digits, the language's separator, no grouping and a true minus sign.
    [[nodiscard]] QString number(double value, int decimals) const;

    [[nodiscard]] const TextTable& table() const;
    [[nodiscard]] const TextTable& proTable() const;
    [[nodiscard]] const TextTable& audioTable() const;
    [[nodiscard]] const TextTable& settingsTable() const;
    [[nodiscard]] const TextTable& roomTable() const;
    [[nodiscard]] const TextTable& setupTable() const;

    /// The text of `key` with "{name}" filled. Without a name, a text that needs one gives way to its twin.
    [[nodiscard]] static QString fill(const TextTable& table, const QString& key, const QString& name, bool hasName);

    /// The folder of the tables. The process stops when there is none, for it would have no words.
    [[nodiscard]] static const QString& resourceBundle();
    /// The path of a table's file, when it exists.
    [[nodiscard]] static std::optional<QString> url(ZVLang lang, const QString& table);
    /// Empty when the file is missing or unreadable.
    [[nodiscard]] static TextTable load(ZVLang lang, const QString& table);

    static constexpr const char* nonameSuffix = "_noname";

    /// As it was handed in; may be empty.
    QString producerName;

private:
    std::variant<ZVLang, const ZVLanguageStore*> source_;
};

} // namespace zv
