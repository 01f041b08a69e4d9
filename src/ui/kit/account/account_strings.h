#pragma once

#include "ui/kit/signin/sign_in_strings.h"

#include <QString>

#include <vector>

namespace zv {

/// Every text of the account views.
struct ZVAccountStrings : ZVCatalogStrings<ZVAccountStrings> {
    ZVLang lang = ZVLang::en;
    ZVSignInStrings signIn;

    QString account, accountSettings, signOut, signInButton, createAccount, cancel, save, dismiss;
    QString signedOutTitle, signedOutText, name, email;
    QString photo, choosePhoto, pastePhoto, removePhoto, photoInAccount, photoOnComputer, pictureFiles;
    QString cropTitle, cropHint, zoom;
    QString photoUnreadable, clipboardEmpty, photoNotSaved, photoNotRemoved;
    QString sync, synced, syncedJustNow, syncedMinutesAgo, syncedAt, syncing, syncOffline, syncPaused;
    QString syncHint, syncTooLarge, syncWaitingForKey;
    QString security, secured, notSecured, notSecuredHint, checkCode, compareCode, compareCodeUnnamed;
    QString sessionExpired, accountBlocked;

    static constexpr const char* catalogPrefix = "account";
    [[nodiscard]] static std::vector<Field> catalogFields();

    /// Loaded once for each language.
    [[nodiscard]] static const ZVAccountStrings& forLang(ZVLang lang);

    [[nodiscard]] QString text(const ZVAccountError& error) const;

    bool operator==(const ZVAccountStrings&) const = default;
};

} // namespace zv
