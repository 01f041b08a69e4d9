#pragma once

#include "ui/kit/signin/sign_in_strings.h"

#include <QString>

#include <vector>

namespace zv {

/// Every text of the account views.
struct ZVAccountStrings : ZVCatalogStrings<ZVAccountStrings> {
    ZVLang lang = ZVLang::en;
    ZVSignInStrings signIn;

    QString account;
    QString accountSettings;
    QString signOut;
    QString signInButton;
    QString createAccount;
    QString cancel;
    QString save;
    QString dismiss;
    QString signedOutTitle;
    QString signedOutText;
    QString name;
    QString email;
    QString photo;
    QString choosePhoto;
    QString pastePhoto;
    QString removePhoto;
    QString photoInAccount;
    QString photoOnComputer;
    QString pictureFiles;
    QString photoUnreadable;
    QString clipboardEmpty;
    QString photoNotSaved;
    QString photoNotRemoved;
    QString sync;
    QString synced;
    QString syncedJustNow;
    QString syncedMinutesAgo;
    QString syncedAt;
    QString syncing;
    QString syncOffline;
    QString syncPaused;
    QString syncHint;
    QString syncTooLarge;
    QString syncWaitingForKey;
    QString security;
    QString secured;
    QString notSecured;
    QString notSecuredHint;
    QString checkCode;
    QString compareCode;
    QString compareCodeUnnamed;
    QString sessionExpired;
    QString accountBlocked;

    static constexpr const char* catalogPrefix = "account";
    [[nodiscard]] static std::vector<Field> catalogFields();

    /// Loaded once for each language.
    [[nodiscard]] static const ZVAccountStrings& forLang(ZVLang lang);

    /// The sign-in texts' sentence for the error; a wrong password is the account's own.
    [[nodiscard]] QString text(const ZVAccountError& error) const;
    /// "Synced 5 min ago", with the count filled in.
    [[nodiscard]] QString with(const QString& text, const QString& name, const QString& value) const;

    bool operator==(const ZVAccountStrings&) const = default;
};

} // namespace zv
