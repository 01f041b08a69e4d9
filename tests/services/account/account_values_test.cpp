#include "runtime/dates.h"
#include "services/account/account_config.h"
#include "services/account/account_journal.h"
#include "services/account/avatar_cache.h"
#include "services/account/device_identity.h"
#include "support/basics/damaged_files.h"
#include "support/basics/temp_folder.h"
#include "support/qt/spin.h"

#include <gmock/gmock.h>

namespace zv {
namespace {

TEST(AccountError, TheStatusDecidesFrom500UpAndTheCodeBelow) {
    const struct {
        std::optional<QString> code;
        int status;
        const char* text;
        bool transient;
    } cases[] = {
        {"server_error", 500, "serverError", true},
        {"server_error", 503, "serverUnavailable(503)", true},
        {"rate_limited", 500, "serverUnavailable(500)", true},
        {"rate_limited", 400, "rateLimited(30)", true},
        {{}, 429, "rateLimited(30)", true},
        {"invalid_request", 429, "invalidRequest", false},
        {"Conflict", 409, "unknown(409, Conflict)", false},
        {{}, 404, "unknown(404)", false},
    };
    for (const auto& c : cases) {
        const ZVAccountError error = ZVAccountError::from(c.code, c.status, 30);
        EXPECT_EQ(error.text(), c.text);
        EXPECT_EQ(error.isTransient(), c.transient) << c.text;
    }
}

TEST(AccountRecords, AUserDecodesWholeOrNotAtAllAndIsStoredWithDatesFrom2001) {
    const Json sent =
        Json::parse(R"({"id": "u", "name": "A", "email": null, "email_verified": true, "sign_in": [], "plan": "free",
                                      "created_at": "2001-01-01T03:00:01.5+03:00", "dev": true})");
    const ZVStoredSession session{decodeRecord(sent, ZVUser::decode).value(), "a", kSecondsFrom1970To2001 + 9,
                                  kSecondsFrom1970To2001, "r"};
    const Json stored =
        Json::parse(R"({"accessToken": "a", "accessExpiresAt": 9, "accessSavedAt": 0, "refreshToken": "r", "user":
        {"id": "u", "name": "A", "email_verified": true, "sign_in": [], "plan": "free", "created_at": 1.5, "dev": true}})");
    EXPECT_EQ(session.json(), stored);
    EXPECT_EQ(decodeRecord(stored, ZVStoredSession::decode), session);

    for (const char* damage : {R"({"sign_in": null})", R"({"created_at": "2001-01-01"})", R"({"created_at": 5})",
                               R"({"email": 5})", R"({"avatar": {}})"}) {
        Json damaged = sent;
        damaged.update(Json::parse(damage));
        EXPECT_FALSE(decodeRecord(damaged, ZVUser::decode)) << damage;
    }
}

TEST(AccountRecords, ATokenGivesTheTimesThatItHas) {
    EXPECT_EQ(ZVJWT::times("e30.eyJpYXQiOjEuNSwiZXhwIjoiOSJ9.x"), (ZVJWT::Times{1.5, {}}));
    for (const char* token : {"", "opaque", "a.!.c", "a.WzFd.c"})
        EXPECT_EQ(ZVJWT::times(token), ZVJWT::Times()) << token;
}

TEST(DeviceIdentity, KeepsAUuidAsStoredAndReplacesAnythingElse) {
    const auto store = std::make_shared<ZVMemorySecureStore>();
    ZVDeviceIdentity identity(store, ZVAppKind::artist);
    store->write("device.id", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(identity.info().id, "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");

    store->write("device.id", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F\n");
    const QString made = identity.deviceID();
    EXPECT_THAT(made.toStdString(),
                testing::MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[0-9a-f]{4}-[0-9a-f]{12}"));
    EXPECT_EQ(identity.deviceID(), made);
}

TEST(AccountJournal, HidesSecretsAndPersonalData) {
    const std::pair<QString, QString> cases[] = {
        {"Authorization: Bearer abc done", "Authorization: Bearer *** done"},
        {"eyJhbGc.eyJzdWI.c2ln!", "***!"},
        {"GET /a?email=anna@example.org&x=1 → 200?", "GET /a → 200?"},
        {"/contacts/from-room /contacts/c1/avatar /devices/d1",
         "/contacts/from-room /contacts/:id/avatar /devices/:id"},
        {"E621E1F8-C36C-495A-93FC-0C247A3E6E5F", ":id"},
        {QString(31, 'a') + ' ' + QString(32, 'a'), QString(31, 'a') + " ***"},
        {"anna@mail.example.org, bo@b.io", "a***@m***.org, b***@b***.io"},
    };
    for (const auto& [line, expected] : cases) EXPECT_EQ(ZVAccountJournal::scrub(line), expected);
    EXPECT_EQ(ZVAccountJournal::maskEmail("e\u0301mile@host"), "e\u0301***@h***");
    for (const char* text : {"anna", "@b.io", "a@", "a@b@c"})
        EXPECT_EQ(ZVAccountJournal::maskEmail(text), "***") << text;
}

TEST(AccountConfig, TrustsOnlyPlainHostNamesBesideTheBuiltInOne) {
    const QString builtIn = ZVAccountConfig::defaultRoomHost();
    ZVAccountConfig::trustListedRoomHosts(
        {"B.test", builtIn, "b.test", "a.test:443", "", "a_b.test", "a.test\n", QString(254, 'a')});
    EXPECT_EQ(ZVAccountConfig::roomHosts(), QStringList({builtIn, "b.test"}));
    ZVAccountConfig::trustListedRoomHosts({});
    EXPECT_EQ(ZVAccountConfig::roomHosts(), QStringList{builtIn});
}

TEST(AvatarCache, HoldsOnePictureUnderANameThatCannotLeaveItsFolder) {
    const test::TempFolder folder;
    const ZVAvatarCache cache{folder / "avatar"};
    ASSERT_TRUE(cache.write("old", "someone", 6));
    ASSERT_TRUE(cache.write("new", "../Аня_-1", 7));
    EXPECT_THAT(cache.files(), testing::ElementsAre(folder / "avatar/avatar-Аня-1-7.jpg"));
    EXPECT_EQ(cache.read("../Аня_-1", 7), QByteArray("new"));
    EXPECT_EQ(cache.read("../Аня_-1", 6), std::nullopt);
    EXPECT_FALSE(ZVAvatarCache{cache.files().front() / "below a file"}.write("x", "u", 1));
    cache.clear();
    EXPECT_TRUE(cache.files().empty());
}

TEST(AvatarCache, ReadsWithoutAWaitWhateverStandsInThePicturesPlaceAndLeavesIt) {
    const test::TempFolder folder;
    const ZVAvatarCache cache{folder / "avatar"};
    ASSERT_TRUE(cache.write("picture", "someone", 6));
    test::expectEachReadAsNothing(cache.files().front(), [&] { return cache.read("someone", 6) != "picture"; });
}

} // namespace
} // namespace zv
