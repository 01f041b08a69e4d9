#include "ui/kit/account/account_strings.h"

#include "base/language/text_table.h"

namespace zv {

std::vector<ZVAccountStrings::Field> ZVAccountStrings::catalogFields() {
    return {
        {"account", &ZVAccountStrings::account},
        {"accountSettings", &ZVAccountStrings::accountSettings},
        {"signOut", &ZVAccountStrings::signOut},
        {"signInButton", &ZVAccountStrings::signInButton},
        {"createAccount", &ZVAccountStrings::createAccount},
        {"cancel", &ZVAccountStrings::cancel},
        {"save", &ZVAccountStrings::save},
        {"dismiss", &ZVAccountStrings::dismiss},
        {"signedOutTitle", &ZVAccountStrings::signedOutTitle},
        {"signedOutText", &ZVAccountStrings::signedOutText},
        {"name", &ZVAccountStrings::name},
        {"email", &ZVAccountStrings::email},
        {"photo", &ZVAccountStrings::photo},
        {"choosePhoto", &ZVAccountStrings::choosePhoto},
        {"pastePhoto", &ZVAccountStrings::pastePhoto},
        {"removePhoto", &ZVAccountStrings::removePhoto},
        {"photoInAccount", &ZVAccountStrings::photoInAccount},
        {"photoOnComputer", &ZVAccountStrings::photoOnComputer},
        {"pictureFiles", &ZVAccountStrings::pictureFiles},
        {"photoUnreadable", &ZVAccountStrings::photoUnreadable},
        {"clipboardEmpty", &ZVAccountStrings::clipboardEmpty},
        {"photoNotSaved", &ZVAccountStrings::photoNotSaved},
        {"photoNotRemoved", &ZVAccountStrings::photoNotRemoved},
        {"sync", &ZVAccountStrings::sync},
        {"synced", &ZVAccountStrings::synced},
        {"syncedJustNow", &ZVAccountStrings::syncedJustNow},
        {"syncedMinutesAgo", &ZVAccountStrings::syncedMinutesAgo},
        {"syncedAt", &ZVAccountStrings::syncedAt},
        {"syncing", &ZVAccountStrings::syncing},
        {"syncOffline", &ZVAccountStrings::syncOffline},
        {"syncPaused", &ZVAccountStrings::syncPaused},
        {"syncHint", &ZVAccountStrings::syncHint},
        {"syncTooLarge", &ZVAccountStrings::syncTooLarge},
        {"syncWaitingForKey", &ZVAccountStrings::syncWaitingForKey},
        {"security", &ZVAccountStrings::security},
        {"secured", &ZVAccountStrings::secured},
        {"notSecured", &ZVAccountStrings::notSecured},
        {"notSecuredHint", &ZVAccountStrings::notSecuredHint},
        {"checkCode", &ZVAccountStrings::checkCode},
        {"compareCode", &ZVAccountStrings::compareCode},
        {"compareCodeUnnamed", &ZVAccountStrings::compareCodeUnnamed},
        {"sessionExpired", &ZVAccountStrings::sessionExpired},
        {"accountBlocked", &ZVAccountStrings::accountBlocked},
    };
}

namespace {

ZVAccountStrings loadWhole(ZVLang lang) {
    ZVAccountStrings strings = ZVAccountStrings::load(lang);
    strings.lang = lang;
    strings.signIn = ZVSignInStrings::forLocale(accountLocaleOf(lang));
    return strings;
}

} // namespace

const ZVAccountStrings& ZVAccountStrings::forLang(ZVLang lang) {
    static const ZVAccountStrings english = loadWhole(ZVLang::en);
    static const ZVAccountStrings russian = loadWhole(ZVLang::ru);
    return lang == ZVLang::ru ? russian : english;
}

QString ZVAccountStrings::text(const ZVAccountError& error) const {
    if (error.kind == ZVAccountError::Kind::invalidCredentials) return signIn.errInvalidCredentials;
    return signIn.text(error).value_or(signIn.errServer);
}

QString ZVAccountStrings::with(const QString& text, const QString& name, const QString& value) const {
    return fillPlaceholders(text, {{name, value}});
}

} // namespace zv
