#include "services/signin/google_sign_in.h"

#include "runtime/keyring/secure_store.h"
#include "services/account/service_fixture.h"
#include "services/signin/sign_in_model.h"
#include "standins/service/identity_routes.h"

#include <QUrlQuery>

namespace zv {
namespace {

using test::await;
using Failure = ZVIdentityError::Kind;

const QString kClient = "1234-abc.apps.googleusercontent.com";
const QString kScheme = "com.googleusercontent.apps.1234-abc";

ZVGoogleConfig config() {
    return *ZVGoogleConfig::fromClientID(kClient);
}

std::optional<Failure> failureOf(const QString& callback, const QString& state = "the-state") {
    try {
        (void)ZVGoogleOAuth::code(QUrl(callback), config(), state);
        return std::nullopt;
    } catch (const ZVIdentityError& error) {
        return error.kind;
    }
}

TEST(GoogleConfig, TakesOnlyAnInstalledClientIdAsItStands) {
    EXPECT_EQ(config().scheme, kScheme);
    EXPECT_EQ(config().redirectURI(), kScheme + ":/oauth2redirect");
    for (const QString& bad :
         {QString(".apps.googleusercontent.com"), QString("12.34.apps.googleusercontent.com"),
          QString("12_34.apps.googleusercontent.com"), QString("12 34.apps.googleusercontent.com"),
          QString("1234é.apps.googleusercontent.com"), " " + kClient, kClient.toUpper(), QString()}) {
        EXPECT_EQ(ZVGoogleConfig::fromClientID(bad), std::nullopt) << bad.toStdString();
    }
    ServiceProfile profile;
    EXPECT_EQ(ZVGoogleIdentityProvider::fromProfile(profile), nullptr) << "no button without a client";
    profile.googleClientId = kClient;
    EXPECT_NE(ZVGoogleIdentityProvider::fromProfile(profile), nullptr);
}

TEST(GoogleOAuth, AsksWithEveryParameterEncodedInItsPlace) {
    const QUrl url = ZVGoogleOAuth::authorizationURL(config(), {.verifier = "v"}, "st", "hash");
    EXPECT_EQ(url.query(QUrl::FullyEncoded),
              "client_id=" + kClient + "&redirect_uri=" + kScheme +
                  "%3A%2Foauth2redirect&response_type=code&scope=openid%20email%20profile&code_challenge=" +
                  ZVPKCE::challenge("v") + "&code_challenge_method=S256&state=st&nonce=hash");

    const HttpRequest request = ZVGoogleOAuth::tokenRequest(config(), "c/1", "ver");
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.headers.value("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(request.body, "code=c%2F1&code_verifier=ver&client_id=" + kClient.toUtf8() + "&redirect_uri=" +
                                kScheme.toUtf8() + "%3A%2Foauth2redirect&grant_type=authorization_code");
    EXPECT_EQ(request.headers.value("Authorization"), std::nullopt);
}

TEST(GoogleOAuth, TakesACodeOnlyFromACallbackWithItsOwnState) {
    const QString back = kScheme + ":/oauth2redirect?";
    EXPECT_EQ(failureOf(back + "code=abc&state=the-state"), std::nullopt);
    EXPECT_EQ(failureOf(back + "error&code=abc&state=the-state"), std::nullopt) << "a name alone carries no error";
    EXPECT_EQ(ZVGoogleOAuth::code(QUrl(back.toUpper() + "state=the-state&code=a%2Fb"), config(), "the-state"), "a/b");
    const std::pair<QString, Failure> cases[] = {
        {"other.scheme:/oauth2redirect?code=abc&state=the-state", Failure::failed},
        {"/oauth2redirect?code=abc&state=the-state", Failure::failed},
        {back, Failure::failed},
        {back + "code=abc", Failure::failed},
        {back + "code=abc&state=the-stat", Failure::failed},
        {back + "code=abc&state=other&state=the-state", Failure::failed},
        {back + "error=access_denied&state=wrong", Failure::failed},
        {back + "error=access_denied&code=abc&state=the-state", Failure::canceled},
        {back + "error=server_error&state=the-state", Failure::failed},
        {back + "error=&code=abc&state=the-state", Failure::failed},
        {back + "code=&state=the-state", Failure::failed},
    };
    for (const auto& [callback, failure] : cases) EXPECT_EQ(failureOf(callback), failure) << callback.toStdString();
}

TEST(GoogleOAuth, ReadsTheTokenAndATrimmedNameWithoutTrustingEither) {
    EXPECT_EQ(ZVGoogleOAuth::idToken(R"({"id_token":"a.b.c","x":1})"), "a.b.c");
    for (const char* body : {R"({"id_token":""})", "{}", "[]", "not json"}) {
        EXPECT_EQ(ZVGoogleOAuth::idToken(body), std::nullopt) << body;
    }
    const auto token = [](const char* claims) { return "h." + ZVIdentityRandom::base64url(claims) + ".s"; };
    EXPECT_EQ(ZVGoogleOAuth::name(token(R"({"name":" Vera\n"})")), "Vera");
    EXPECT_EQ(ZVGoogleOAuth::name(token(R"({"name":"Вера Ш."})")), "Вера Ш.");
    for (const QString& bad :
         {token(R"({"name":"  "})"), token(R"({"name":5})"), token("[]"), QString("h.!!.s"),
          "h." + ZVIdentityRandom::base64url(R"({"name":"V"})"), token(R"({"name":"V"})") + ".x"}) {
        EXPECT_EQ(ZVGoogleOAuth::name(bad), std::nullopt) << bad.toStdString();
    }
}

/// The stand-in service with its OAuth provider, and a browser that follows the provider's redirect back to us.
class GoogleSignIn : public test::ServiceFixture {
protected:
    [[nodiscard]] bool start() {
        if (!startService()) return false;
        service->amendProfile({{"google_client_id", kClient.toStdString()}});
        identity = &service->add<standin::IdentityRoutes>(service->accounts, kClient);
        identity->signInAs("vera@example.org", "Vera Sh.");
        google = ZVGoogleIdentityProvider::fromProfile(*ServiceProfile::current());
        google = std::make_shared<ZVGoogleIdentityProvider>(google->config, [this](const QUrl& page) {
            pages << page;
            browser.start(follow(page));
            return true;
        });
        session = newAccountSession("desk");
        model.emplace(session, ZVLocale::en, ZVSignInModel::Step::signIn, ZVIdentityProviders{.google = google});
        return true;
    }

    /// Loads the page, and hands on the callback as a second launch of the application would.
    Task<> follow(QUrl page) {
        const HttpResponse answer = co_await HttpSession().data({.url = page});
        const QByteArray refresh = answer.headers.value("Refresh").value_or("");
        QUrl callback = QUrl::fromEncoded(refresh.mid(refresh.indexOf("url=") + 4));
        if (tamper) tamper(callback);
        if (holdCallback) {
            heldCallback = callback;
            co_return;
        }
        delivered = google->web().deliver(callback);
    }

    bool signedIn() const { return std::holds_alternative<ZVAccountSession::SignedIn>(session->state()); }

    standin::IdentityRoutes* identity = nullptr;
    std::shared_ptr<ZVGoogleIdentityProvider> google;
    std::shared_ptr<ZVAccountSession> session;
    std::optional<ZVSignInModel> model;
    QList<QUrl> pages;
    std::function<void(QUrl&)> tamper;
    bool holdCallback = false;
    std::optional<QUrl> heldCallback;
    std::optional<bool> delivered;
    TaskScope browser;
};

TEST_F(GoogleSignIn, SignsInThroughTheBrowserWithAVerifiedChallenge) {
    if (!start()) return;
    await(model->signIn(ZVIdentityKind::google));
    ASSERT_TRUE(signedIn()) << identity->lastRefusal().toStdString();
    EXPECT_EQ(session->user()->name, "Vera Sh.");
    EXPECT_EQ(session->user()->signIn, QStringList{"google"});
    EXPECT_EQ(delivered, true);
    EXPECT_EQ(identity->tokensIssued(), 1);

    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages[0].host(), Service::kIdentity);
    const QUrlQuery asked(pages[0]);
    EXPECT_EQ(asked.queryItemValue("nonce").size(), 64) << "the provider sees the hash of the nonce";
}

TEST_F(GoogleSignIn, RefusesAForeignStateADeclineAndALateCallback) {
    if (!start()) return;
    tamper = [](QUrl& callback) {
        QUrlQuery query(callback);
        query.removeQueryItem("state");
        query.addQueryItem("state", "forged-state-of-22-chr");
        callback.setQuery(query);
    };
    await(model->signIn(ZVIdentityKind::google));
    EXPECT_EQ(model->error(), ZVAccountError(ZVAccountError::Kind::tokenInvalid));
    EXPECT_EQ(identity->tokensIssued(), 0);

    tamper = nullptr;
    identity->signInAs("vera@example.org", "Vera", standin::IdentityRoutes::Consent::deny);
    await(model->signIn(ZVIdentityKind::google));
    EXPECT_EQ(model->error(), std::nullopt) << "the user said no; that is no error";
    EXPECT_FALSE(signedIn());

    identity->signInAs("vera@example.org", "Vera");
    holdCallback = true;
    model->start(ZVIdentityKind::google);
    ASSERT_TRUE(test::spinUntil([&] { return heldCallback.has_value(); }));
    model->cancel();
    EXPECT_FALSE(google->web().deliver(*heldCallback)) << "nobody waits for it any more";
    EXPECT_EQ(identity->tokensIssued(), 0);
    EXPECT_FALSE(signedIn());
}

TEST_F(GoogleSignIn, TheProviderRedeemsACodeOnlyWithItsVerifier) {
    if (!start()) return;
    holdCallback = true;
    model->start(ZVIdentityKind::google);
    ASSERT_TRUE(test::spinUntil([&] { return heldCallback.has_value(); }));
    const QString code = QUrlQuery(*heldCallback).queryItemValue("code");

    const HttpResponse wrong = await(HttpSession().data(ZVGoogleOAuth::tokenRequest(google->config, code, "guess")));
    EXPECT_EQ(wrong.status, 400);
    EXPECT_EQ(identity->lastRefusal(), "code_verifier");
    EXPECT_TRUE(google->web().deliver(*heldCallback));
    ASSERT_TRUE(test::spinUntil([&] { return !model->busy(); }));
    EXPECT_EQ(model->error(), ZVAccountError(ZVAccountError::Kind::tokenInvalid)) << "a code is good once";
    EXPECT_EQ(identity->lastRefusal(), "unknown or used code");
}

} // namespace
} // namespace zv
