#include "services/signin/sign_in_model.h"

#include "runtime/keyring/secure_store.h"
#include "services/account/service_fixture.h"

namespace zv {
namespace {

using test::await;
using Kind = ZVAccountError::Kind;
using Step = ZVSignInModel::Step;
using Retry = ZVSignInModel::Retry;

const QString kVera = "vera@example.org";
const QString kLogin = "/v1/auth/login";
const QString kRegister = "/v1/auth/register";

bool isSignedIn(const ZVAccountSession& session) {
    return std::holds_alternative<ZVAccountSession::SignedIn>(session.state());
}

TEST(SignInModelRules, KeepsTheCodeCleanAndCountsDown) {
    const struct {
        const char* typed;
        const char* kept;
    } codes[] = {{"12 34-56 78", "123456"}, {"1234567", "123456"}, {"12\r\n34", "1234"}, {"١٢٣４５6", "6"}};
    for (const auto& [typed, kept] : codes) EXPECT_EQ(ZVSignInModel::cleanCode(typed), kept) << typed;

    const std::pair<double, const char*> clocks[] = {{0, "0:00"},  {0.2, "0:01"},  {59.2, "1:00"},
                                                     {61, "1:01"}, {600, "10:00"}, {3599, "59:59"}};
    for (const auto& [seconds, text] : clocks) EXPECT_EQ(ZVSignInModel::clock(seconds), text) << seconds;

    const auto offline = ZVAccountError(Kind::offline);
    auto status = [](int code) {
        ZVAccountError error(Kind::serverUnavailable);
        error.status = code;
        return error;
    };
    EXPECT_TRUE(ZVSignInModel::isUnreachable(offline));
    EXPECT_TRUE(ZVSignInModel::isUnreachable(Kind::malformedResponse));
    EXPECT_TRUE(ZVSignInModel::isUnreachable(status(503)));
    EXPECT_FALSE(ZVSignInModel::isUnreachable(status(500)));
    EXPECT_FALSE(ZVSignInModel::isUnreachable(Kind::serverError));
}

class SignInModel : public test::ServiceFixture {
protected:
    [[nodiscard]] bool start() {
        if (!startService()) return false;
        service->accounts.addAccount("anna@example.org", "correct horse", "Anna");
        session = newAccountSession("desk");
        model.emplace(session, ZVLocale::ru, Step::signIn, providers(), clock, [this] { ++signIns; });
        return true;
    }

    virtual ZVIdentityProviders providers() { return {}; }

    void submit() { await(model->submit()); }

    std::shared_ptr<ZVAccountSession> session;
    std::optional<ZVSignInModel> model;
    int signIns = 0;
};

TEST_F(SignInModel, CreatesAnAccountFromTheMailedCodeAndResetsItsPassword) {
    if (!start()) return;
    model->showCreate();
    model->name = "  Vera  ";
    model->email = " " + kVera + "\n";
    model->password = "nine char";
    submit();
    EXPECT_EQ(model->error(), ZVAccountError(Kind::weakPassword));
    EXPECT_EQ(model->password(), "");
    EXPECT_EQ(requestsTo(kRegister), 0U);

    model->password = "ten chars!";
    submit();
    EXPECT_EQ(model->step(), Step::verify);
    EXPECT_EQ(model->codeSentAt(), clock.now());
    EXPECT_EQ(service->accounts.account(kVera)->name, "Vera");

    // A code pasted from the mail, with its spacing, completes the page by itself.
    const QString mailed = service->accounts.mailedCode(kVera);
    model->code = mailed.left(3) + " " + mailed.mid(3);
    await(model->codeEdited());
    EXPECT_TRUE(isSignedIn(*session));
    EXPECT_EQ(signIns, 1);
    EXPECT_EQ(model->password(), "");
    EXPECT_FALSE(model->busy());

    await(session->logout());
    model->showForgot();
    submit();
    EXPECT_EQ(model->step(), Step::forgotCode);
    model->code = "000000";
    submit();
    EXPECT_EQ(model->step(), Step::forgotNew);
    model->newPassword = "a new password";
    model->confirmPassword = "a new passwor";
    EXPECT_TRUE(model->passwordsMismatch());
    EXPECT_FALSE(model->canSubmit());
    model->confirmPassword = "a new password";
    submit();
    EXPECT_EQ(model->error(), ZVAccountError(Kind::codeInvalid));
    EXPECT_EQ(model->step(), Step::forgotCode);
    EXPECT_EQ(model->code(), "");
    EXPECT_EQ(model->newPassword(), "");

    model->code = service->accounts.mailedCode(kVera, "reset_password");
    submit();
    model->newPassword = "a new password";
    model->confirmPassword = "a new password";
    submit();
    EXPECT_TRUE(isSignedIn(*session));

    await(session->logout());
    model->showSignIn();
    model->password = "ten chars!";
    submit();
    EXPECT_EQ(model->error(), ZVAccountError(Kind::invalidCredentials));
    EXPECT_EQ(model->password(), "");
    model->password = "a new password";
    submit();
    EXPECT_TRUE(isSignedIn(*session));
    EXPECT_EQ(signIns, 3);
}

TEST_F(SignInModel, LeadsAnUnverifiedAddressToItsCodeAndBackAgain) {
    if (!start()) return;
    model->showCreate();
    model->name = "Vera";
    model->email = kVera;
    model->password = "ten chars!";
    submit();
    model->changeEmail();
    EXPECT_EQ(model->step(), Step::create);
    EXPECT_TRUE(std::holds_alternative<ZVAccountSession::SignedOut>(session->state()));

    model->showSignIn();
    submit();
    EXPECT_EQ(model->step(), Step::verify);
    EXPECT_EQ(model->error(), std::nullopt);
    EXPECT_EQ(model->password(), "ten chars!");

    const QString first = service->accounts.mailedCode(kVera);
    clock.advance(59);
    await(model->resend());
    EXPECT_EQ(requestsTo("/v1/auth/resend-code"), 0U);
    clock.advance(1);
    await(model->resend());
    EXPECT_EQ(requestsTo("/v1/auth/resend-code"), 1U);
    EXPECT_EQ(model->codeSentAt(), clock.now());
    EXPECT_EQ(model->expiresIn(clock.now() + 600), 0);

    model->code = service->accounts.mailedCode(kVera);
    submit();
    EXPECT_TRUE(isSignedIn(*session));
    model->changeEmail();
    EXPECT_EQ(model->step(), Step::signIn);
}

TEST_F(SignInModel, OffersToTryAgainWhenTheServiceIsOutOfReach) {
    if (!start()) return;
    model->email = "anna@example.org";
    model->password = "correct horse";
    service->takeDown(Service::kApi);
    submit();
    EXPECT_EQ(model->error(), ZVAccountError(Kind::offline));
    EXPECT_EQ(model->unreachable(), Retry(Step::signIn));
    EXPECT_EQ(model->password(), "correct horse");

    model->back();
    EXPECT_EQ(model->unreachable(), std::nullopt);
    EXPECT_EQ(model->error(), std::nullopt);
    submit();
    model->showForgot();
    await(model->tryAgain());
    EXPECT_EQ(model->unreachable(), std::nullopt);
    EXPECT_EQ(requestsTo(kLogin), 0U);

    model->showSignIn();
    submit();
    service->bringUp(Service::kApi);
    model->startTryAgain();
    ASSERT_TRUE(test::spinUntil([&] { return isSignedIn(*session); }));
    EXPECT_TRUE(test::spinUntil([&] { return !model->busy(); }));
}

TEST_F(SignInModel, DropsWhatArrivesAfterItWasCancelled) {
    if (!start()) return;
    model->email = "anna@example.org";
    model->password = "wrong horse";
    service->server.addFault({.path = kLogin, .kind = Fault::Kind::hold, .times = 1});
    TaskScope tasks;
    const Promise<> submitted = tasks.share(model->submit());
    ASSERT_TRUE(requestsReach(kLogin, 1));
    EXPECT_FALSE(model->canSubmit());
    model->cancel();
    EXPECT_FALSE(model->busy());
    service->server.releaseHeldAnswers();
    await(submitted);
    EXPECT_EQ(model->error(), std::nullopt);
    EXPECT_EQ(model->password(), "wrong horse");

    model->report(Kind::offline);
    model->cancel();
    EXPECT_EQ(model->error(), ZVAccountError(Kind::offline)) << "cancel does nothing while idle";
}

class SignInModelWithGoogle : public SignInModel {
protected:
    ZVIdentityProviders providers() override {
        google = std::make_shared<ZVFakeIdentityProvider>(ZVIdentityKind::google, [](QString hash) {
            return [](QString hash) -> Task<ZVIdentityCredential> {
                co_return ZVIdentityCredential{.idToken = "vera:" + hash, .name = "Vera"};
            }(hash);
        });
        return {.google = google};
    }

    void acceptTokensForTheirNonce() {
        // The provider was given the hash; the service must get the nonce itself.
        service->accounts.enableProvider("google", [](const QString& token, const QString& nonce) {
            const bool matches = token == "vera:" + ZVIdentityRandom::sha256hex(nonce);
            return matches ? std::optional(kVera) : std::nullopt;
        });
    }

    std::shared_ptr<ZVFakeIdentityProvider> google;
};

TEST_F(SignInModelWithGoogle, SendsTheServiceTheNonceWhoseHashTheProviderSaw) {
    if (!start()) return;
    acceptTokensForTheirNonce();
    model->showCreate();
    await(model->signIn(ZVIdentityKind::apple));
    EXPECT_FALSE(isSignedIn(*session)) << "no Apple provider is offered";

    await(model->signIn(ZVIdentityKind::google));
    ASSERT_TRUE(isSignedIn(*session));
    EXPECT_EQ(session->user()->name, "Vera");
    EXPECT_EQ(model->step(), Step::create);
    EXPECT_EQ(model->identityBusy(), std::nullopt);
}

TEST_F(SignInModelWithGoogle, ShowsAProviderFailureButNotACancel) {
    if (!start()) return;
    acceptTokensForTheirNonce();
    google->result = [](QString) -> Task<ZVIdentityCredential> {
        throw ZVIdentityError(ZVIdentityError::Kind::failed);
        co_return {};
    };
    await(model->signIn(ZVIdentityKind::google));
    EXPECT_EQ(model->error(), ZVAccountError(Kind::tokenInvalid));

    google->hold = true;
    model->start(ZVIdentityKind::google);
    ASSERT_TRUE(test::spinUntil([&] { return google->isHolding(); }));
    EXPECT_EQ(model->identityBusy(), ZVIdentityKind::google);
    EXPECT_EQ(model->error(), std::nullopt);
    model->cancel();
    EXPECT_EQ(google->cancels(), 1);
    EXPECT_FALSE(model->busy());
    EXPECT_EQ(model->identityBusy(), std::nullopt);

    google->hold = false;
    google->result = [](QString hash) -> Task<ZVIdentityCredential> { co_return {.idToken = "forged:" + hash}; };
    await(model->signIn(ZVIdentityKind::google));
    EXPECT_EQ(model->error(), ZVAccountError(Kind::tokenInvalid)) << "the service refused a token it cannot check";
    EXPECT_FALSE(isSignedIn(*session));
}

} // namespace
} // namespace zv
