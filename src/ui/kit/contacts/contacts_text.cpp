#include "ui/kit/contacts/contacts_text.h"

#include "base/language/kit_catalog.h"
#include "base/language/language_store.h"

#include <QRegularExpression>

namespace zv {
namespace {

constexpr std::array<const char*, kContactsKeyCount> kNames = {
    "recents",      "contacts",   "search",       "newSession",     "newSessionHint",
    "online",       "inSession",  "offline",      "lastSession",    "today",
    "yesterday",    "call",       "callName",     "callSoon",       "inviteByLink",
    "remove",       "block",      "more",         "calling",        "callingRetry",
    "noAnswer",     "declined",   "busy",         "noConnection",   "needsLinkSession",
    "cancel",       "cancelCall", "close",        "callAgain",      "callWith",
    "isCalling",    "accept",     "decline",      "incomingFrom",   "pasteLink",
    "sessionLink",  "join",       "notInSession", "contactsButton", "dockRecents",
    "appIsCalling",
};

std::optional<QString> lookUp(const QString& key, ZVLang lang) {
    const auto& table = ZVKitCatalog::table(lang);
    const auto found = table.find(key);
    if (found == table.end()) return std::nullopt;
    return found.value();
}

// The argument goes in once, in one pass: a name that itself looks like a placeholder stays as it is.
QString insertArgument(const QString& text, const QString& argument) {
    static const QRegularExpression placeholder(R"(\{(name|date|app)\})");
    QString result;
    qsizetype from = 0;
    for (auto matches = placeholder.globalMatch(text); matches.hasNext();) {
        const auto match = matches.next();
        result += QStringView(text).mid(from, match.capturedStart() - from);
        result += argument;
        from = match.capturedEnd();
    }
    result += QStringView(text).mid(from);
    return result;
}

} // namespace

const std::array<ZVContactsKey, kContactsKeyCount>& allContactsKeys() {
    static const auto keys = [] {
        std::array<ZVContactsKey, kContactsKeyCount> all{};
        for (int i = 0; i < kContactsKeyCount; ++i) all[i] = static_cast<ZVContactsKey>(i);
        return all;
    }();
    return keys;
}

QString rawValue(ZVContactsKey key) {
    return QString::fromLatin1(kNames.at(static_cast<std::size_t>(key)));
}

std::optional<ZVContactsKey> contactsKeyFromRawValue(const QString& raw) {
    for (int i = 0; i < kContactsKeyCount; ++i) {
        if (raw == QLatin1String(kNames[i])) return static_cast<ZVContactsKey>(i);
    }
    return std::nullopt;
}

ZVContactsText ZVContactsText::system() {
    return {ZVLanguageStore::systemLanguages().value(0).startsWith("ru") ? ZVLang::ru : ZVLang::en};
}

QString ZVContactsText::operator()(ZVContactsKey key, const QString& argument) const {
    const QString name = rawValue(key);
    const QString catalogKey = "contacts." + name;
    auto text = lookUp(catalogKey, lang);
    if (!text && lang != ZVLang::en) text = lookUp(catalogKey, ZVLang::en);
    return insertArgument(text.value_or(name), argument);
}

QString ZVContactsText::expanded() const {
    return lookUp("contacts.expanded", lang).value_or("expanded");
}

} // namespace zv
