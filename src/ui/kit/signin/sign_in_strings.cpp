#include "ui/kit/signin/sign_in_strings.h"

#include <cmath>
#include <limits>

namespace zv {

std::vector<ZVSignInStrings::Field> ZVSignInStrings::catalogFields() {
    return {
        {"signInTitle", &ZVSignInStrings::signInTitle},
        {"createTitle", &ZVSignInStrings::createTitle},
        {"verifyTitle", &ZVSignInStrings::verifyTitle},
        {"forgotTitle", &ZVSignInStrings::forgotTitle},
        {"forgotCodeTitle", &ZVSignInStrings::forgotCodeTitle},
        {"forgotNewTitle", &ZVSignInStrings::forgotNewTitle},
        {"email", &ZVSignInStrings::email},
        {"password", &ZVSignInStrings::password},
        {"name", &ZVSignInStrings::name},
        {"newPassword", &ZVSignInStrings::newPassword},
        {"passwordHint", &ZVSignInStrings::passwordHint},
        {"signInButton", &ZVSignInStrings::signInButton},
        {"continueButton", &ZVSignInStrings::continueButton},
        {"verifyButton", &ZVSignInStrings::verifyButton},
        {"sendCodeButton", &ZVSignInStrings::sendCodeButton},
        {"resetButton", &ZVSignInStrings::resetButton},
        {"forgotLink", &ZVSignInStrings::forgotLink},
        {"newHere", &ZVSignInStrings::newHere},
        {"createLink", &ZVSignInStrings::createLink},
        {"haveAccount", &ZVSignInStrings::haveAccount},
        {"signInLink", &ZVSignInStrings::signInLink},
        {"otherEmail", &ZVSignInStrings::otherEmail},
        {"backToSignIn", &ZVSignInStrings::backToSignIn},
        {"or", &ZVSignInStrings::orWord},
        {"apple", &ZVSignInStrings::apple},
        {"google", &ZVSignInStrings::google},
        {"codeSentTo", &ZVSignInStrings::codeSentTo},
        {"forgotIntro", &ZVSignInStrings::forgotIntro},
        {"newPasswordIntro", &ZVSignInStrings::newPasswordIntro},
        {"codeExpiresIn", &ZVSignInStrings::codeExpiresIn},
        {"codeExpired", &ZVSignInStrings::codeExpired},
        {"resendIn", &ZVSignInStrings::resendIn},
        {"resend", &ZVSignInStrings::resend},
        {"codeLabel", &ZVSignInStrings::codeLabel},
        {"digitLabel", &ZVSignInStrings::digitLabel},
        {"working", &ZVSignInStrings::working},
        {"signingIn", &ZVSignInStrings::signingIn},
        {"cancel", &ZVSignInStrings::cancel},
        {"unreachableTitle", &ZVSignInStrings::unreachableTitle},
        {"unreachableText", &ZVSignInStrings::unreachableText},
        {"back", &ZVSignInStrings::back},
        {"tryAgain", &ZVSignInStrings::tryAgain},
        {"confirmPassword", &ZVSignInStrings::confirmPassword},
        {"passwordsMismatch", &ZVSignInStrings::passwordsMismatch},
        {"showPassword", &ZVSignInStrings::showPassword},
        {"hidePassword", &ZVSignInStrings::hidePassword},
        {"orSignIn", &ZVSignInStrings::orSignIn},
        {"appleShort", &ZVSignInStrings::appleShort},
        {"googleShort", &ZVSignInStrings::googleShort},
        {"emailShort", &ZVSignInStrings::emailShort},
        {"errInvalidCredentials", &ZVSignInStrings::errInvalidCredentials},
        {"errRateLimited", &ZVSignInStrings::errRateLimited},
        {"errRateLimitedSoon", &ZVSignInStrings::errRateLimitedSoon},
        {"errOffline", &ZVSignInStrings::errOffline},
        {"errCode", &ZVSignInStrings::errCode},
        {"errWeakPassword", &ZVSignInStrings::errWeakPassword},
        {"errEmailTaken", &ZVSignInStrings::errEmailTaken},
        {"errBlocked", &ZVSignInStrings::errBlocked},
        {"errServer", &ZVSignInStrings::errServer},
        {"errRequest", &ZVSignInStrings::errRequest},
        {"errStorage", &ZVSignInStrings::errStorage},
        {"errSocial", &ZVSignInStrings::errSocial},
    };
}

const ZVSignInStrings& ZVSignInStrings::en() {
    static const ZVSignInStrings table = load(ZVLang::en);
    return table;
}

const ZVSignInStrings& ZVSignInStrings::ru() {
    static const ZVSignInStrings table = load(ZVLang::ru);
    return table;
}

namespace {

/// Whole minutes, rounded up and at least one; none for a wait that is not a number, nothing, or beyond counting.
std::optional<long long> minutesToWait(std::optional<double> seconds) {
    constexpr double kSecondsPerMinute = 60;
    if (!seconds || !std::isfinite(*seconds) || *seconds <= 0) return std::nullopt;
    const double minutes = std::ceil(*seconds / kSecondsPerMinute);
    if (minutes >= static_cast<double>(std::numeric_limits<int>::max())) return std::nullopt;
    return std::max(1LL, static_cast<long long>(minutes));
}

} // namespace

std::optional<QString> ZVSignInStrings::text(const ZVAccountError& error) const {
    using Kind = ZVAccountError::Kind;
    switch (error.kind) {
    case Kind::rateLimited: {
        const auto minutes = minutesToWait(error.retryAfter);
        if (!minutes) return errRateLimitedSoon;
        return QString(errRateLimited).replace("%d", QString::number(*minutes));
    }
    case Kind::invalidRequest: return errRequest;
    case Kind::invalidCredentials: return errInvalidCredentials;
    case Kind::tokenInvalid: return errSocial;
    case Kind::emailNotVerified: return std::nullopt;
    case Kind::accountBlocked: return errBlocked;
    case Kind::codeInvalid: return errCode;
    case Kind::weakPassword: return errWeakPassword;
    case Kind::emailTaken: return errEmailTaken;
    case Kind::offline:
    case Kind::unreachable: return errOffline;
    case Kind::storageFailed: return errStorage;
    case Kind::serverUnavailable:
    case Kind::unknown:
    case Kind::tokenExpired:
    case Kind::sessionRevoked:
    case Kind::notFound:
    case Kind::conflict:
    case Kind::quotaExceeded:
    case Kind::serverError:
    case Kind::malformedResponse:
    case Kind::notSignedIn: return errServer;
    }
    return errServer;
}

} // namespace zv
