#pragma once

#include "base/language/catalog_strings.h"
#include "services/account/account_error.h"
#include "services/account/account_types.h"

#include <QString>

#include <optional>
#include <vector>

namespace zv {

[[nodiscard]] constexpr ZVLocale accountLocaleOf(ZVLang lang) {
    return lang == ZVLang::ru ? ZVLocale::ru : ZVLocale::en;
}

[[nodiscard]] constexpr ZVLang langOf(ZVLocale locale) {
    return locale == ZVLocale::ru ? ZVLang::ru : ZVLang::en;
}

/// Every text of the sign-in form. A table that was not loaded from the catalogue is English.
struct ZVSignInStrings : ZVCatalogStrings<ZVSignInStrings> {
    QString signInTitle = "Sign in to Vantrell";
    QString createTitle = "Create account";
    QString verifyTitle = "Check your email";
    QString forgotTitle = "Forgot password";
    QString forgotCodeTitle = "Check your email";
    QString forgotNewTitle = "Choose a new password";
    QString email = "Email";
    QString password = "Password";
    QString name = "Name";
    QString newPassword = "New password";
    QString passwordHint = "At least 10 characters";
    QString signInButton = "Sign In";
    QString continueButton = "Continue";
    QString verifyButton = "Verify";
    QString sendCodeButton = "Send code";
    QString resetButton = "Save Password";
    QString forgotLink = "Forgot password?";
    QString newHere = "New to Vantrell?";
    QString createLink = "Create account";
    QString haveAccount = "Have an account?";
    QString signInLink = "Sign in";
    QString otherEmail = "Use a different email";
    QString backToSignIn = "Back to Sign In";
    QString orWord = "or";
    QString apple = "Continue with Apple";
    QString google = "Continue with Google";
    QString codeSentTo = "Enter the 6-digit code sent to";
    QString forgotIntro = "Enter your email and we’ll send you a 6-digit code.";
    QString newPasswordIntro = "Choose a new password for";
    QString codeExpiresIn = "Code expires in";
    QString codeExpired = "Code expired";
    QString resendIn = "Resend in";
    QString resend = "Resend";
    QString codeLabel = "Code";
    QString digitLabel = "Digit";
    QString working = "Please wait";
    QString signingIn = "Signing in…";
    QString cancel = "Cancel";
    QString unreachableTitle = "Can’t reach Vantrell";
    QString unreachableText = "Check your internet connection and try again.";
    QString back = "Back";
    QString tryAgain = "Try Again";
    QString confirmPassword = "Confirm password";
    QString passwordsMismatch = "Passwords don’t match";
    QString showPassword = "Show password";
    QString hidePassword = "Hide password";
    QString orSignIn = "or sign in";
    QString appleShort = "Apple";
    QString googleShort = "Google";
    QString emailShort = "Email";
    QString errInvalidCredentials = "Incorrect email or password.";
    QString errRateLimited = "Too many attempts. Try again in %d min.";
    QString errRateLimitedSoon = "Too many attempts. Try again in a few minutes.";
    QString errOffline = "No internet connection. Check it and try again.";
    QString errCode = "That code is incorrect or has expired. Request a new one.";
    QString errWeakPassword = "Password must be at least 10 characters.";
    QString errEmailTaken = "This email is already registered. Sign in the way you created the account.";
    QString errBlocked = "This account is unavailable. Contact support.";
    QString errServer = "Something went wrong on our side. Try again in a moment.";
    QString errRequest = "Check the fields and try again.";
    QString errStorage = "Couldn’t save the sign-in on this Mac.";
    QString errSocial = "That sign-in didn’t work. Try again.";

    static constexpr const char* catalogPrefix = "signin";
    [[nodiscard]] static std::vector<Field> catalogFields();

    /// Each is loaded once.
    [[nodiscard]] static const ZVSignInStrings& en();
    [[nodiscard]] static const ZVSignInStrings& ru();
    /// Loaded anew on every call.
    [[nodiscard]] static ZVSignInStrings forLocale(ZVLocale locale) { return load(langOf(locale)); }

    /// What to tell the user; nothing for an unverified address, which leads to the code page instead.
    [[nodiscard]] std::optional<QString> text(const ZVAccountError& error) const;

    bool operator==(const ZVSignInStrings&) const = default;
};

} // namespace zv
