#include "services/signin/identity.h"

#include "support/qt/spin.h"

#include <gmock/gmock.h>

namespace zv {
namespace {

using test::await;
using testing::ElementsAre;

TEST(IdentityKind, ReadsOnlyItsOwnExactNames) {
    EXPECT_EQ(identityKindFromRawValue("google"), ZVIdentityKind::google);
    EXPECT_EQ(identityKindFromRawValue("apple"), ZVIdentityKind::apple);
    for (const char* text : {"Google", "", "google "}) EXPECT_EQ(identityKindFromRawValue(text), std::nullopt) << text;

    const auto google = std::make_shared<ZVFakeIdentityProvider>(ZVIdentityKind::google, nullptr);
    const ZVIdentityProviders onlyGoogle{.google = google};
    EXPECT_FALSE(ZVIdentityProviders::none().any());
    EXPECT_TRUE(onlyGoogle.any());
    EXPECT_EQ(onlyGoogle[ZVIdentityKind::apple], nullptr);
    EXPECT_EQ(onlyGoogle[ZVIdentityKind::google], google);
}

TEST(IdentityRandom, GivesUrlSafeValuesAndDigestsThatOthersCompute) {
    const QString state = ZVIdentityRandom::state();
    const QString nonce = ZVIdentityRandom::nonce();
    EXPECT_EQ(state.size(), 22);
    EXPECT_EQ(nonce.size(), 43);
    for (const QString& value : {state, nonce}) {
        EXPECT_THAT(value.toStdString(), testing::MatchesRegex("[A-Za-z0-9_-]+"));
    }
    EXPECT_NE(ZVIdentityRandom::nonce(), nonce);
    EXPECT_TRUE(ZVIdentityRandom::bytes(0).isEmpty());

    // Computed with an independent SHA-256 and base64 implementation.
    EXPECT_EQ(ZVIdentityRandom::sha256hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(ZVPKCE::challenge("dBjftJeZ4CVP-mJ0kXbsDVs1z0DyP9IuhaPh9-NqcRE"),
              "q8PeTeO4rll-pboMsV18FrpRqfZPfCPX9_xZzBAniro");
    EXPECT_EQ(ZVIdentityRandom::base64url(QByteArray("\xfb\xff", 2)), "-_8");
}

TEST(IdentityState, MatchesOnlyTheSameNonEmptyText) {
    const struct {
        QString expected;
        std::optional<QString> received;
        bool matches;
    } cases[] = {
        {"abc", "abc", true},   {"", "", false},       {"abc", std::nullopt, false},
        {"abc", "abcd", false}, {"abc", "abd", false}, {"ab", "ab", true},
    };
    for (const auto& [expected, received, matches] : cases) {
        EXPECT_EQ(ZVIdentityState::matches(expected, received), matches) << expected.toStdString();
    }
}

TEST(FakeIdentityProvider, RecordsEveryCallAndReleasesAHeldOneOnce) {
    ZVFakeIdentityProvider provider(ZVIdentityKind::google, [](QString) -> Task<ZVIdentityCredential> {
        throw ZVIdentityError(ZVIdentityError::Kind::failed);
        co_return {};
    });
    EXPECT_THROW(await(provider.signIn("first")), ZVIdentityError);

    provider.cancel();
    provider.finish({.idToken = "nobody waits"});
    EXPECT_EQ(provider.cancels(), 1);

    provider.hold = true;
    TaskScope tasks;
    const auto finished = tasks.share(provider.signIn("second"));
    const auto cancelled = [&] {
        const auto held = tasks.share(provider.signIn("third"));
        EXPECT_TRUE(test::spinUntil([&] { return provider.nonceHashes().size() == 3; }));
        return held;
    };
    ASSERT_TRUE(test::spinUntil([&] { return provider.isHolding(); }));
    provider.finish({.idToken = "token", .name = "Anna"});
    EXPECT_EQ(await(finished), (ZVIdentityCredential{.idToken = "token", .name = "Anna"}));

    const auto third = cancelled();
    provider.cancel();
    try {
        await(third);
        ADD_FAILURE() << "a cancelled call returned";
    } catch (const ZVIdentityError& error) {
        EXPECT_EQ(error.kind, ZVIdentityError::Kind::canceled);
    }
    EXPECT_THAT(provider.nonceHashes(), ElementsAre("first", "second", "third"));
    EXPECT_EQ(provider.cancels(), 2);
}

} // namespace
} // namespace zv
