#include "services/account/account_session.h"

#include "os/files.h"
#include "os/folders.h"
#include "runtime/keyring/keychain_store.h"
#include "services/account/account_journal.h"
#include "services/account/device_identity.h"
#include "services/account/service_fixture.h"
#include "support/system/private_keyring.h"

namespace zv {
namespace {

using standin::apiError;
using test::await;
using test::failsAs;
using testing::Contains;
using Kind = ZVAccountError::Kind;
using State = ZVAccountSession::State;
using ExpiryReason = ZVAccountSession::ExpiryReason;

const QString kAnna = "anna.karlova@example.org";
const QString kBoris = "boris@example.org";
const QString kPassword = "correct horse";
const QString kRefresh = "/v1/auth/refresh";

struct FallibleStore : ZVMemorySecureStore {
    void write(const QString& key, const QByteArray& value) override {
        if (refusesWrites) throw std::runtime_error("locked");
        ZVMemorySecureStore::write(key, value);
    }

    bool refusesWrites = false;
};

class AccountSession : public test::ServiceFixture {
protected:
    [[nodiscard]] bool startSignedIn() {
        if (!startService()) return false;
        service->accounts.addAccount(kAnna, kPassword, "Anna");
        service->accounts.addAccount(kBoris, kPassword, "Boris");
        restart();
        await(session->login(kAnna, kPassword));
        return true;
    }

    void restart() {
        const auto client = std::make_shared<ZVAccountClient>(makeRoute(), [this] { return identity.info(); }, nullptr);
        session.emplace(client, store, clock, log, ZVAccountSession::RefreshPolicy());
    }

    void passTime(double seconds) {
        service->accounts.advanceTime(seconds);
        clock.advance(seconds);
    }

    /// Starts a task whose first request to `path` the service answers only at `releaseHeldAnswers`.
    template <class T>
    Promise<T> startHeld(const QString& path, Task<T> task) {
        const std::size_t before = requestsTo(path);
        service->server.addFault({.path = path, .kind = Fault::Kind::hold, .times = 1});
        const Promise<T> outcome = tasks.share(std::move(task));
        EXPECT_TRUE(requestsReach(path, before + 1));
        return outcome;
    }

    template <class T>
    T release(const Promise<T>& held) {
        service->server.releaseHeldAnswers();
        return await(held);
    }

    std::shared_ptr<FallibleStore> store = std::make_shared<FallibleStore>();
    ZVDeviceIdentity identity{store, ZVAppKind::artist};
    std::optional<ZVAccountSession> session;
    TaskScope tasks;
};

TEST_F(AccountSession, RegistersVerifiesAndStaysSignedInFromARealKeyringWithoutLeavingASecretBehind) {
    if (!startService()) return;
    const test::PrivateBus bus;
    test::PrivateKeyring keyring(bus);
    const auto launch = [&] {
        return ZVAccountConfig::makeSession(ZVAppKind::artist, ZVAccountConfig::baseURL(), {}, nullptr,
                                            ZVAccountJournal::wrap(log));
    };

    auto running = launch();
    EXPECT_FALSE(await(running->registerAccount(kAnna, kPassword, "Анна", ZVLocale::ru)));
    EXPECT_EQ(running->state(), State(ZVAccountSession::NeedsVerification{kAnna}));
    EXPECT_THAT([&] { await(running->login(kAnna, kPassword)); }, failsAs(Kind::emailNotVerified));
    EXPECT_THAT([&] { await(running->verifyEmail({}, "0", kPassword)); }, failsAs(Kind::codeInvalid));
    await(running->resendCode({}, ZVCodePurpose::verifyEmail));
    await(running->verifyEmail({}, service->accounts.mailedCode(kAnna), kPassword));

    running.reset();
    keyring.restart();
    running = launch();
    EXPECT_EQ(running->user().value().name, "Анна");
    await(running->refreshShared());
    const ZVAccountDevice device = await(running->devices()).at(0);
    await(running->deleteDevice(device.id));

    QString written = lines.join('\n');
    for (const auto& file : std::filesystem::recursive_directory_iterator(os::folder(os::Folder::home))) {
        if (file.is_regular_file()) written += QString::fromStdString(os::readFile(file).value());
    }
    EXPECT_TRUE(written.contains("a***@e***.org") && written.contains("\"verdicts\""));
    for (const QString& secret : service->accounts.issuedTokens() + QStringList{kAnna, kPassword, device.id}) {
        EXPECT_FALSE(written.contains(secret)) << secret.toStdString();
    }

    EXPECT_THAT([&] { await(running->refreshShared()); }, failsAs(Kind::sessionRevoked));
    EXPECT_EQ(running->state(), State(ZVAccountSession::Expired{ExpiryReason::sessionRevoked}));
    EXPECT_EQ(ZVKeychainSecureStore("com.vantrell.zolvane.artist.account").keys(""), QStringList{"device.id"});

    // Without the keyring the device's identifier cannot be read either: the storage failed, not the service.
    keyring.stop();
    EXPECT_THAT([&] { await(launch()->login(kAnna, kPassword)); }, failsAs(Kind::storageFailed));
}

TEST_F(AccountSession, RegisteringATakenAddressSignsInAndARepeatKeepsItsKey) {
    if (!startSignedIn()) return;
    EXPECT_THAT([&] { await(session->registerAccount(kBoris, "another password", "B", ZVLocale::en)); },
                failsAs(Kind::emailTaken));
    EXPECT_TRUE(await(session->registerAccount(kBoris, kPassword, "B", ZVLocale::en)));

    service->server.addFault({.path = "/v1/auth/register", .response = apiError(500, "server_error"), .times = 1});
    const auto registerNew = [&] {
        await(session->registerAccount("new@example.org", kPassword, "A/B", ZVLocale::ru));
    };
    EXPECT_THAT(registerNew, failsAs(Kind::serverError));
    registerNew();
    registerNew();
    const auto sent = service->server.requests("/v1/auth/register");
    EXPECT_EQ(sent.at(2).body, R"({"email":"new@example.org","locale":"ru","name":"A/B","password":"correct horse"})");
    EXPECT_NE(sent.at(1).header("Idempotency-Key"), sent.at(2).header("Idempotency-Key"));
    EXPECT_EQ(sent.at(2).header("Idempotency-Key"), sent.at(3).header("Idempotency-Key"));
    EXPECT_NE(sent.at(3).header("Idempotency-Key"), sent.at(4).header("Idempotency-Key"));
}

// A person waits at the form: a service that takes the connection and never answers is given up within a minute,
// every endpoint tried, and one endpoint that answers still signs them in.
TEST_F(AccountSession, ASignInThatNoEndpointAnswersEndsWithinAMinuteAndOneThatOneAnswersSignsIn) {
    if (!startService()) return;
    service->accounts.addAccount(kAnna, kPassword, "Anna");
    restart();
    await(makeRoute()->order()); // the region, which a person who opens the form has learnt already
    service->server.addFault({.path = "/v1/auth/login", .kind = Fault::Kind::silence});
    const double began = clock.now();
    const auto silent = tasks.share(session->login(kAnna, kPassword));
    // The client's 10 s begin once the socket has taken the request, which may be before the service has read it:
    // each endpoint's time passes only once its service holds the request, or the drop could come first.
    for (std::size_t endpoint = 0; endpoint < 3; ++endpoint) {
        ASSERT_TRUE(requestsReach("/v1/auth/login", endpoint + 1)) << endpoint;
        ASSERT_NO_FATAL_FAILURE(waitOutTimerOf(10));
    }
    EXPECT_THAT([&] { await(silent); }, failsAs(Kind::unreachable));
    EXPECT_LE(clock.now() - began, 30);
    EXPECT_EQ(requestsTo("/v1/auth/login"), 3U);

    passTime(600); // the endpoints' verdicts run out
    service->server.clearFaults();
    service->server.addFault({.host = Service::kApi, .path = "/v1/auth/login", .kind = Fault::Kind::silence});
    const auto answered = tasks.share(session->login(kAnna, kPassword));
    ASSERT_TRUE(requestsReach("/v1/auth/login", 4));
    ASSERT_NO_FATAL_FAILURE(waitOutTimerOf(10));
    await(answered);
    EXPECT_TRUE(session->user());
}

TEST_F(AccountSession, RunsEveryAccountOperation) {
    if (!startSignedIn()) return;
    await(session->rename("Аня"));
    EXPECT_EQ(await(session->putAvatar("\xff\xd8jpeg")), 1);
    restart();
    EXPECT_EQ(session->user().value().name, "Аня");
    EXPECT_EQ(session->user().value().avatar, ZVAvatarRef{1});
    EXPECT_EQ(await(session->fetchAvatar()).jpeg, "\xff\xd8jpeg");
    service->server.addFault({.response = {200, "jpeg", {{"ETag", "W/\"1\""}}}, .times = 2});
    EXPECT_THAT([&] { await(session->fetchAvatar()); }, failsAs(Kind::malformedResponse));
    EXPECT_THAT([&] { await(session->refreshAccount()); }, failsAs(Kind::malformedResponse));
    await(session->deleteAvatar());
    EXPECT_EQ(session->user().value().avatar, std::nullopt);

    EXPECT_THAT([&] { await(session->deleteDevice("a/b c")); }, failsAs(Kind::notFound));
    EXPECT_EQ(service->server.requests().back().path, "/v1/account/devices/a%2Fb%20c");
    EXPECT_THAT([&] { await(session->deleteDevice("..")); }, failsAs(Kind::invalidRequest));
    EXPECT_EQ(await(session->keys()).size(), 1U);

    await(session->changePassword(kPassword, "second password"));
    await(session->logoutAll());
    EXPECT_EQ(session->state(), State(ZVAccountSession::SignedOut{}));
    await(session->forgotPassword(kAnna));
    await(session->resetPassword(kAnna, service->accounts.mailedCode(kAnna, "reset_password"), "third password"));
    EXPECT_THAT([&] { await(session->deleteAccount({})); }, failsAs(Kind::invalidCredentials));
    await(session->deleteAccount("third password"));
    EXPECT_FALSE(service->accounts.account(kAnna) || store->read("session"));

    EXPECT_FALSE(await(session->providerEnabled("google")));
    service->accounts.enableProvider("google",
                                     [](const QString& token, const QString& nonce) { return token + '@' + nonce; });
    EXPECT_TRUE(await(session->providerEnabled("google")));
    await(session->loginGoogle("vera", "example.org", "Vera"));
    EXPECT_EQ(session->user().value().signIn, QStringList{"google"});
}

TEST_F(AccountSession, SignsOutWithoutTheServiceAndDoesNotSignInWithoutTheStore) {
    if (!startSignedIn()) return;
    service->server.addFault({.path = "/v1/auth/logout", .response = {500}});
    await(session->logout());
    EXPECT_FALSE(session->user() || store->read("session"));
    EXPECT_EQ(lines.last(), "logout: сервер не подтвердил");

    store->refusesWrites = true;
    EXPECT_THAT([&] { await(session->login(kAnna, kPassword)); }, failsAs(Kind::storageFailed));
    EXPECT_THAT([&] { await(session->devices()); }, failsAs(Kind::notSignedIn));
}

TEST_F(AccountSession, CallsAtExpiryShareOneRefresh) {
    if (!startSignedIn()) return;
    const auto twoCalls = [&] {
        const auto first = tasks.share(session->devices());
        await(session->refreshAccount());
        await(first);
    };
    passTime(3600);
    twoCalls();
    EXPECT_EQ(requestsTo(kRefresh), 1U);

    service->accounts.expireAccessTokens(); // earlier than the token said
    twoCalls();
    EXPECT_EQ(requestsTo(kRefresh), 2U);

    service->server.addFault({.path = "/v1/account", .response = apiError(401, "token_expired"), .times = 2});
    EXPECT_THAT([&] { await(session->devices()); }, failsAs(Kind::tokenExpired));
}

TEST_F(AccountSession, AFailedRefreshMattersOnlyOnceTheOldTokenHasRunOut) {
    if (!startSignedIn()) return;
    service->server.addFault({.path = kRefresh, .response = apiError(500, "server_error")});
    passTime(3300);
    EXPECT_EQ(await(session->devices()).size(), 1U);
    EXPECT_EQ(requestsTo(kRefresh), 1U);
    passTime(600);
    EXPECT_THAT([&] { await(session->devices()); }, failsAs(Kind::serverError));
    EXPECT_TRUE(session->user());
}

TEST_F(AccountSession, ARefreshWhoseAnswerIsTooLongIsRetriedAsAnOutageAndKeepsTheUserSignedIn) {
    if (!startSignedIn()) return;
    const QByteArray tooLong = "HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n";
    service->server.addFault({.path = kRefresh, .kind = Fault::Kind::raw, .response = {200, tooLong}});
    passTime(3300);
    EXPECT_GT(await(session->refreshStep()).value_or(0), 0);
    EXPECT_THAT(lines, Contains("refresh: fail unreachable"));
    EXPECT_TRUE(session->user());
    EXPECT_TRUE(store->read("session"));
}

TEST_F(AccountSession, TheBackgroundLoopBacksOffGivesUpAndResumesOnRequest) {
    if (!startSignedIn()) return;
    service->server.addFault({.path = kRefresh, .response = {429, {}, {{"Retry-After", "70"}}}, .times = 1});
    service->server.addFault({.path = kRefresh, .response = {429, {}, {{"Retry-After", "1e999"}}}, .times = 5});
    const auto passTimeUntilDue = [&] {
        test::drain();
        EXPECT_GT(clock.nextTimerIn(), 2000);
        passTime(clock.nextTimerIn().value() + 0.001);
    };
    session->startBackgroundRefresh();
    passTimeUntilDue();
    for (const double wait : {70, 15, 45, 120, 300}) waitOutTimerOf(wait);
    ASSERT_TRUE(test::spinUntil([&] { return lines.last() == "refresh: сеть так и не вернулась, цикл остановлен"; }));
    EXPECT_EQ(requestsTo(kRefresh), 6U);

    session->retryNow();
    ASSERT_TRUE(test::spinUntil([&] { return lines.last() == "refresh: ok"; }));
    service->accounts.block(kAnna);
    passTimeUntilDue();
    ASSERT_TRUE(test::spinUntil([&] { return !session->user(); }));
    EXPECT_EQ(lines.mid(lines.size() - 3),
              QStringList({"refresh: fail accountBlocked", "сессия закончена: accountBlocked",
                           "вход: вошли → сессия кончилась (accountBlocked)"}));
}

TEST_F(AccountSession, ARefreshUndoesNeitherARenameNorASignOut) {
    if (!startSignedIn()) return;
    auto refresh = startHeld(kRefresh, session->refreshShared());
    await(session->rename("Аня"));
    release(refresh);
    restart();
    EXPECT_EQ(session->user().value().name, "Аня");

    refresh = startHeld(kRefresh, session->refreshShared());
    await(session->logout());
    EXPECT_THAT([&] { release(refresh); }, failsAs(Kind::notSignedIn));
    EXPECT_FALSE(store->read("session"));
}

TEST_F(AccountSession, ALateAnswerForOneUserLeavesTheNextAlone) {
    if (!startSignedIn()) return;
    const auto upload = startHeld("/v1/account/avatar", session->putAvatar("jpeg"));
    const auto signOut = startHeld("/v1/auth/logout-all", session->logoutAll());
    const auto rejected = startHeld(kRefresh, session->refreshShared());
    service->accounts.expireAccessTokens();
    const auto rename = startHeld("/v1/account", session->rename("Anna's new name"));

    await(session->login(kBoris, kPassword));
    const State signedIn = session->state();
    release(upload);
    await(signOut);
    EXPECT_THAT([&] { await(rejected); }, failsAs(Kind::sessionRevoked));
    EXPECT_THAT([&] { await(rename); }, failsAs(Kind::notSignedIn));
    EXPECT_EQ(session->state(), signedIn);
    EXPECT_EQ(service->accounts.account(kBoris)->name, "Boris");
}

TEST_F(AccountSession, SurvivesAbsurdTimesInATokenOrAnAnswer) {
    if (!startSignedIn()) return;
    Json stored = parseJson(store->read("session").value()).value();
    stored["accessToken"] = "e30." + QByteArray(R"({"iat": -1e308, "exp": -1e300})").toBase64().toStdString() + ".x";
    store->write("session", dumpJson(stored));
    restart();
    service->server.addFault({.path = kRefresh, .response = {429, {}, {{"Retry-After", "1e300"}}}});
    const auto wait = await(session->refreshStep());
    EXPECT_EQ(wait, kLongestRetryAfterSeconds);
    EXPECT_THAT(lines, Contains("refresh: start (access до конца -9223372036854775808 с)"));

    const auto slept = tasks.share(systemClock().sleep(*wait));
    test::spinFor(std::chrono::milliseconds(50));
    EXPECT_FALSE(slept.isSettled());
}

} // namespace
} // namespace zv
