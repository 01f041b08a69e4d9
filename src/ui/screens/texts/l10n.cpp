#include "ui/screens/texts/l10n.h"

#include "base/language/language_store.h"
#include "runtime/resources.h"
#include "runtime/text.h"
#include "ui/screens/texts/strings_file.h"

#include <QFile>
#include <QFileInfo>

#include <array>

namespace zv {
namespace {

constexpr const char* kBundleName = "PerformerUI_PerformerUI";
constexpr const char* kNamePlaceholder = "{name}";

struct Tables {
    explicit Tables(ZVLang lang)
        : main(L10n::load(lang, "Localizable")),
          pro(L10n::load(lang, "Pro")),
          audio(L10n::load(lang, "Audio")),
          settings(L10n::load(lang, "Settings")),
          room(L10n::load(lang, "Room")),
          setup(L10n::load(lang, "Setup")) {}

    TextTable main;
    TextTable pro;
    TextTable audio;
    TextTable settings;
    TextTable room;
    TextTable setup;
};

/// Both languages load together, so that changing the language never touches the disk.
const Tables& tablesOf(ZVLang lang) {
    static const std::array tables{Tables(ZVLang::en), Tables(ZVLang::ru)};
    return tables[static_cast<std::size_t>(lang)];
}

QString textOrKey(const TextTable& table, const QString& key) {
    return table.value(key, key);
}

} // namespace

L10n L10n::live(const ZVLanguageStore& store) {
    L10n texts(ZVLang::en);
    texts.source_ = &store;
    return texts;
}

L10n L10n::named(QString producer) const {
    L10n copy = *this;
    copy.producerName = std::move(producer);
    return copy;
}

ZVLang L10n::lang() const {
    if (const auto* fixed = std::get_if<ZVLang>(&source_)) return *fixed;
    return std::get<const ZVLanguageStore*>(source_)->language();
}

QString L10n::operator()(K key, std::optional<qint64> n, const Placeholders& values) const {
    return fillPlaceholders(text(rawValue(key), n), values);
}

QString L10n::operator()(PK key, const Placeholders& values) const {
    return fillPlaceholders(fill(proTable(), rawValue(key), producerName, hasName()), values);
}

QString L10n::operator()(SK key, const Placeholders& values, const QString& me) const {
    const TextTable& settings = settingsTable();
    const QString ownName = trimSpaces(me).isEmpty() ? settings.value(rawValue(SK::as_me_default)) : me;
    return fillPlaceholders(fill(settings, rawValue(key), producerName, hasName()).replace("{me}", ownName), values);
}

QString L10n::operator()(AK key, const Placeholders& values) const {
    return fillPlaceholders(textOrKey(audioTable(), rawValue(key)), values);
}

QString L10n::operator()(UK key, const Placeholders& values) const {
    return fillPlaceholders(textOrKey(setupTable(), rawValue(key)), values);
}

QString L10n::operator()(RK key) const {
    return textOrKey(roomTable(), rawValue(key));
}

QString L10n::text(const QString& key, std::optional<qint64> n) const {
    QString result = fill(table(), key, producerName, hasName());
    if (n) result.replace("{n}", QString::number(*n));
    return result;
}

QString L10n::number(double value, int decimals) const {
    QString digits = formatText("%.*f", std::max(decimals, 0), value);
    if (digits.contains(u'.')) {
        while (digits.endsWith(u'0')) digits.chop(1);
        if (digits.endsWith(u'.')) digits.chop(1);
    }
    if (digits == "-0") digits = "0";
    return withDecimalSeparator(digits, lang()).replace(u'-', u'−');
}

const TextTable& L10n::table() const {
    return tablesOf(lang()).main;
}

const TextTable& L10n::proTable() const {
    return tablesOf(lang()).pro;
}

const TextTable& L10n::audioTable() const {
    return tablesOf(lang()).audio;
}

const TextTable& L10n::settingsTable() const {
    return tablesOf(lang()).settings;
}

const TextTable& L10n::roomTable() const {
    return tablesOf(lang()).room;
}

const TextTable& L10n::setupTable() const {
    return tablesOf(lang()).setup;
}

QString L10n::fill(const TextTable& table, const QString& key, const QString& name, bool hasName) {
    QString result = textOrKey(table, key);
    if (!hasName && result.contains(kNamePlaceholder)) result = table.value(key + nonameSuffix, result);
    return result.replace(kNamePlaceholder, name);
}

const QString& L10n::resourceBundle() {
    static const QString folder = [] {
        QString path = resourcePath(QString(kBundleName) + ".bundle");
        if (!QFileInfo(path).isDir()) qFatal("unable to find bundle named %s", kBundleName);
        return path;
    }();
    return folder;
}

std::optional<QString> L10n::url(ZVLang lang, const QString& table) {
    const QString path = QString("%1/%2.lproj/%3.strings").arg(resourceBundle(), rawValue(lang), table);
    return QFileInfo(path).isFile() ? std::optional(path) : std::nullopt;
}

TextTable L10n::load(ZVLang lang, const QString& table) {
    const std::optional<QString> path = url(lang, table);
    if (!path) return {};
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return parseStringsFile(QString::fromUtf8(file.readAll())).value_or(TextTable());
}

} // namespace zv
