#include "ui/kit/signin/sign_in_strings.h"

#include <gmock/gmock.h>

#include <cmath>
#include <limits>

namespace zv {
namespace {

using Kind = ZVAccountError::Kind;

ZVAccountError rateLimited(std::optional<double> seconds) {
    ZVAccountError error(Kind::rateLimited);
    error.retryAfter = seconds;
    return error;
}

TEST(SignInStrings, CountsTheWaitInWholeMinutesAndNeverOverflows) {
    const ZVSignInStrings english;
    const std::pair<double, const char*> minutes[] = {{1, "1"},  {0.5, "1"}, {60, "1"},
                                                      {61, "2"}, {150, "3"}, {3600, "60"}};
    for (const auto& [seconds, count] : minutes) {
        EXPECT_EQ(english.text(rateLimited(seconds)), QString("Too many attempts. Try again in %1 min.").arg(count))
            << seconds;
    }
    const std::optional<double> vague[] = {std::nullopt, 0, -5, std::nan(""), std::numeric_limits<double>::infinity(),
                                           1e300};
    for (const auto& seconds : vague) {
        EXPECT_EQ(english.text(rateLimited(seconds)), "Too many attempts. Try again in a few minutes.");
    }
    EXPECT_EQ(ZVSignInStrings::ru().text(rateLimited(150)), "Слишком много попыток. Повторите через 3\u00a0мин.");
}

TEST(SignInStrings, GivesEveryErrorASentenceButAnUnverifiedAddress) {
    const ZVSignInStrings english;
    ZVAccountError unknown(Kind::unknown);
    unknown.status = 418;
    unknown.code = "teapot";
    for (const ZVAccountError& error : {unknown, ZVAccountError(Kind::notFound), ZVAccountError(Kind::conflict),
                                        ZVAccountError(Kind::notSignedIn), ZVAccountError(Kind::malformedResponse)}) {
        EXPECT_EQ(english.text(error), english.errServer) << error.what();
    }
    EXPECT_EQ(english.text(Kind::emailNotVerified), std::nullopt);
    EXPECT_EQ(english.text(Kind::unreachable), english.text(Kind::offline));
    EXPECT_EQ(english.text(Kind::tokenInvalid), "That sign-in didn’t work. Try again.");
    EXPECT_EQ(ZVSignInStrings::ru().text(Kind::codeInvalid), "Код неверен или устарел. Запросите новый.");
}

TEST(SignInStrings, LoadsEachLanguageWholeFromTheCatalogue) {
    EXPECT_EQ(ZVSignInStrings::forLocale(ZVLocale::en), ZVSignInStrings::en());
    EXPECT_EQ(ZVSignInStrings::forLocale(ZVLocale::ru), ZVSignInStrings::ru());
    EXPECT_EQ(ZVSignInStrings::en().signInTitle, ZVSignInStrings().signInTitle);
    EXPECT_EQ(ZVSignInStrings::ru().orWord, "или");

    const ZVSignInStrings english;
    const ZVSignInStrings russian = ZVSignInStrings::ru();
    for (const auto& field : ZVSignInStrings::catalogFields()) {
        EXPECT_NE(russian.*field.member, english.*field.member == "Apple" || english.*field.member == "Google"
                                             ? QString()
                                             : english.*field.member)
            << field.name;
        EXPECT_FALSE((russian.*field.member).startsWith("signin.")) << field.name;
    }
    EXPECT_EQ(ZVSignInStrings::catalogFields().size(), 62U);
    ZVSignInStrings changed = english;
    changed.errSocial += '!';
    EXPECT_NE(changed, english);
}

} // namespace
} // namespace zv
