#include "support/profile/profile_fixture.h"

namespace zv {
namespace {

using test::await;
using test::ProfileDevice;
using testing::Contains;
using testing::ElementsAre;
using State = ZVProfileSyncState;

const QString kItems = "/v1/profile/items";
const QString kOneItem = "/v1/profile/items/";
const QString kBatch = "/v1/profile/items:batch";

class ProfileSync : public test::ProfileFixture {
protected:
    /// Runs a pass, and `meanwhile` when the service has acted on its next request to `path` but not yet answered.
    void syncInterrupted(ProfileDevice& device, const QString& path, const std::function<void()>& meanwhile) {
        const std::size_t before = requestsTo(path);
        service->server.addFault({.path = path, .kind = Fault::Kind::hold, .times = 1});
        TaskScope scope;
        const Promise<> pass = scope.share(device.sync->syncNow());
        ASSERT_TRUE(requestsReach(path, before + 1));
        meanwhile();
        service->server.releaseHeldAnswers();
        await(pass);
    }

    std::vector<std::size_t> batchSizes() {
        std::vector<std::size_t> sizes;
        for (const auto& request : service->server.requests(kBatch)) sizes.push_back(request.json()["items"].size());
        return sizes;
    }

    static void queueNewRecords(ProfileDevice& device, int count, const QByteArray& payload) {
        for (int number = 0; number < count; ++number)
            device.store->put({.record = {.kind = "k", .id = QString::number(number), .payload = payload}});
        device.store->markAllDirty();
    }
};

TEST_F(ProfileSync, Sends450RecordsInBatchesAndPagesThemInFromTheCursor) {
    if (!start()) return;
    ProfileDevice& first = annasDevice();
    queueNewRecords(first, 450, "x");
    first.syncNow();
    EXPECT_THAT(batchSizes(), ElementsAre(100, 100, 100, 100, 50));
    EXPECT_EQ(requestsTo(kOneItem), 0U);

    ProfileDevice& second = annasDevice();
    syncInterrupted(second, kItems, [&] { service->server.addFault({.path = kItems, .response = {503}, .times = 1}); });
    EXPECT_EQ(second.sync->state(), State{State::Kind::offline});

    second.restart();
    EXPECT_EQ(second.payloads().size(), 200U);
    const std::size_t before = requestsTo(kItems);
    second.syncNow();
    EXPECT_EQ(requestsTo(kItems) - before, 2U);
    EXPECT_EQ(second.payloads().size(), 450U);
    EXPECT_EQ(second.payloads(), first.payloads());
}

TEST_F(ProfileSync, SplitsBatchesBySizeAndSetsAsideWhatIsTooLarge) {
    if (!start()) return;
    profile->setLimits({.itemBytes = 10});
    ProfileDevice& device = annasDevice();
    queueNewRecords(device, 3, QByteArray(2 << 20, 'x'));
    device.syncNow();
    EXPECT_THAT(batchSizes(), ElementsAre(2, 1));
    EXPECT_EQ(device.sync->tooLargeCount(), 3);

    device.set("k/0", "small");
    device.syncNow();
    device.set("k/0", "still too large");
    device.syncNow();
    EXPECT_EQ(profile->payloads(anna), (Payloads{{"k/0", "small"}}));
    EXPECT_EQ(device.sync->tooLargeCount(), 3);
    EXPECT_EQ(device.sync->state(), State{});
}

TEST_F(ProfileSync, ShowsARefusalOfABatchItemAndSendsThatItemAlone) {
    if (!start()) return;
    const auto results = R"({"results":[{"status":"error","error":{"code":"odd"}},{"status":"conflict"}]})";
    service->server.addFault({.path = kBatch, .response = {200, results}});
    ProfileDevice& device = annasDevice();
    queueNewRecords(device, 2, "x");
    device.syncNow();
    EXPECT_EQ(profile->payloads(anna).size(), 2U);
    EXPECT_THAT(lines, Contains("профиль: состояние Syncing → ошибка (rejected(\"odd\"))"));
}

TEST_F(ProfileSync, KeepsChangesMadeWhileTheirRecordIsOnItsWay) {
    if (!start()) return;
    ProfileDevice& device = annasDevice();
    const auto whileUploading = [&](const QString& address, const std::function<void()>& change) {
        device.set(address, "first");
        syncInterrupted(device, kOneItem, change);
        device.syncNow();
    };
    whileUploading("k/edited", [&] { device.set("k/edited", "second"); });
    whileUploading("k/deleted", [&] { device.sync->deleteRecord("k", "deleted"); });
    whileUploading("k/remade", [&] {
        device.sync->deleteRecord("k", "remade");
        device.set("k/remade", "second");
    });
    device.syncNow();

    const Payloads expected{{"k/edited", "second"}, {"k/remade", "second"}};
    EXPECT_EQ(profile->payloads(anna), expected);
    EXPECT_EQ(device.payloads(), expected);
}

TEST_F(ProfileSync, PairsBatchAnswersWithTheRecordsThatWereSent) {
    if (!start()) return;
    ProfileDevice& device = annasDevice();
    device.syncNow();
    profile->setLimits({.itemBytes = 10});
    queueNewRecords(device, 103, "x");
    device.set("k/102", "far too large");
    syncInterrupted(device, kBatch, [&] {
        device.sync->deleteRecord("k", "0");   // in the batch that is out
        device.sync->deleteRecord("k", "100"); // first in the next one
    });

    EXPECT_THAT(batchSizes(), ElementsAre(100, 2));
    EXPECT_FALSE(device.store->isPending("k", "101"));
    EXPECT_TRUE(device.store->entry("k", "102")->tooLarge);
    EXPECT_EQ(profile->payloads(anna).size(), 100U);
    EXPECT_FALSE(profile->payloads(anna).contains("k/0"));
}

TEST_F(ProfileSync, SettlesConflictsByMergeOrByTheLaterChange) {
    if (!start()) return;
    ProfileDevice& first = annasDevice();
    ProfileDevice& second = annasDevice();
    second.sync->registerMerge("merged",
                               [](const auto& local, const auto& remote) { return local.payload + remote.payload; });
    for (const char* address : {"k/older", "k/tied", "k/revived", "k/deleted", "merged/a"}) first.set(address, "0");
    first.syncNow();
    second.syncNow();

    second.set("k/older", "2");
    second.sync->deleteRecord("k", "revived");
    clock.advance(1);
    for (const char* address : {"k/older", "k/tied", "k/revived", "k/deleted", "merged/a"}) first.set(address, "1");
    second.set("k/tied", "2");
    second.sync->deleteRecord("k", "deleted");
    second.sync->set("merged", "a", "2", ZVProfileApp::studio);
    first.syncNow();
    second.syncNow();
    first.syncNow();

    const Payloads expected{{"k/older", "1"}, {"k/tied", "2"}, {"k/revived", "1"}, {"merged/a", "21"}};
    EXPECT_EQ(first.payloads(), expected);
    EXPECT_EQ(second.payloads(), expected);
    EXPECT_EQ(first.sync->get("merged", "a")->app, ZVProfileApp::both);
}

TEST_F(ProfileSync, GivesUpOnAConflictAfterFourSendsAndKeepsTheChange) {
    if (!start()) return;
    ProfileDevice& device = annasDevice();
    device.set("k/a", "x");
    service->server.addFault({.path = kOneItem, .response = {409, "{}"}});
    device.syncNow();
    EXPECT_EQ(requestsTo(kOneItem), 4U);
    EXPECT_THAT(lines, Contains("профиль: конфликт не сошёлся за 4 попытки, запись осталась в очереди"));

    service->server.clearFaults();
    device.syncNow();
    EXPECT_EQ(profile->payloads(anna), device.payloads());
}

TEST_F(ProfileSync, BacksOffThroughAnOutageAndThenSendsWhatWaited) {
    if (!start()) return;
    ProfileDevice& device = annasDevice();
    service->takeDown(Service::kApi);
    device.sync->start();
    for (const double pause : {5, 15, 45, 120, 300, 300}) {
        ASSERT_TRUE(test::spinUntil([&] { return device.sync->nextAttempt() == clock.now() + pause; })) << pause;
        EXPECT_EQ(device.sync->state(), State{State::Kind::offline});
        device.set("k/a", QByteArray::number(pause));
        waitOutTimerOf(pause);
    }
    device.waitUntilQuiet();
    EXPECT_EQ(lines.filter("sync: start").size(), 7) << "a local change does not cut a pause short";

    service->bringUp(Service::kApi);
    device.sync->retryNow();
    device.waitUntilQuiet();
    EXPECT_EQ(profile->payloads(anna), (Payloads{{"k/a", "300"}}));
    EXPECT_EQ(device.sync->lastSync(), clock.now());

    profile->putItem(anna, "k/b", {"from elsewhere"});
    waitOutTimerOf(300);
    device.waitUntilQuiet();
    EXPECT_EQ(device.payloads().size(), 2U);
}

TEST_F(ProfileSync, HonoursRetryAfterWithinReason) {
    if (!start()) return;
    ProfileDevice& device = annasDevice();
    const std::pair<const char*, double> cases[] = {{"600", 600}, {"1", 5}, {"1e300", 86400}, {"inf", 5}, {"nan", 5}};
    for (const auto& [header, pause] : cases) {
        service->server.addFault({.path = kItems, .response = {429, "", {{"Retry-After", header}}}, .times = 1});
        EXPECT_EQ(await(device.sync->step()), pause) << header;
        device.sync->retryNow();
    }
    EXPECT_THAT(lines, Contains("sync: fail rateLimited(retryAfter: Optional(600.0)), 0 мс"));
}

TEST_F(ProfileSync, TellsAnEndedSessionAndAFailedWriteFromAnOutage) {
    if (!start()) return;
    ProfileDevice& device = guestDevice();
    device.syncNow();
    EXPECT_EQ(device.sync->state(), State::failed(ZVProfileSyncError::Kind::signedOut));

    device.signIn(kAnna);
    std::filesystem::create_directories(device.store->url());
    device.syncNow();
    EXPECT_EQ(device.sync->state(), State::rejected("storage"));
    std::filesystem::remove(device.store->url());

    service->accounts.expireAccessTokens();
    device.syncNow();
    EXPECT_EQ(device.sync->state(), State{});

    service->accounts.revokeSessions(kAnna);
    clock.advance(3000); // the token is due, so the refresh finds out
    device.syncNow();
    EXPECT_EQ(device.sync->state(), State::failed(ZVProfileSyncError::Kind::expired));
    EXPECT_EQ(device.sync->nextAttempt(), std::nullopt);
}

TEST_F(ProfileSync, LosesNothingFromGuestToOneAccountToAnotherAndBack) {
    if (!start()) return;
    profile->putItem(anna, "k/shared", {"anna's"});
    ProfileDevice& device = guestDevice();
    device.set("k/guest", "guest's");
    device.set("k/shared", "guest's");
    device.signIn(kAnna);
    device.syncNow();
    EXPECT_TRUE(std::filesystem::exists(device.store->guestBackupURL()));

    device.set("k/unsent", "anna's");
    device.signOut();
    device.set("k/between", "guest's");
    device.signIn(kBoris);
    device.syncNow();
    EXPECT_EQ(profile->payloads(boris), (Payloads{{"k/between", "guest's"}}));
    EXPECT_EQ(device.payloads(), profile->payloads(boris));

    device.signOut();
    device.restart();
    device.signIn(kAnna);
    device.syncNow();
    EXPECT_EQ(device.payloads(), (Payloads{{"k/guest", "guest's"}, {"k/shared", "anna's"}, {"k/unsent", "anna's"}}));
    EXPECT_EQ(profile->payloads(anna), device.payloads());
    EXPECT_FALSE(std::filesystem::exists(device.store->stashURL(anna)));
}

TEST_F(ProfileSync, ShowsASignOutDuringAPassAsSignedOut) {
    if (!start()) return;
    ProfileDevice& device = annasDevice();
    device.syncNow();
    device.set("k/a", "anna's");
    syncInterrupted(device, kOneItem, [&] { device.signOut(); });
    EXPECT_EQ(device.sync->state(), State::failed(ZVProfileSyncError::Kind::signedOut));
    EXPECT_EQ(lines.filter("sync: fail notSignedIn, ").size(), 1);
    EXPECT_EQ(device.sync->nextAttempt(), std::nullopt);
}

TEST_F(ProfileSync, LetsNothingCrossToAnAccountThatSignsInMidRequest) {
    if (!start()) return;
    profile->putItem(anna, "k/old", {"anna's"});
    profile->putItem(boris, "k/own", {"boris's"});
    ProfileDevice& device = guestDevice();

    for (const QString& heldPath : {kItems, kOneItem}) {
        device.signIn(kAnna);
        device.syncNow();
        device.set("k/old", heldPath.toUtf8());
        device.set("k/new", heldPath.toUtf8());
        syncInterrupted(device, heldPath, [&] {
            device.signOut();
            device.signIn(kBoris);
        });
        EXPECT_EQ(profile->payloads(boris), (Payloads{{"k/own", "boris's"}}));
        EXPECT_EQ(device.payloads(), profile->payloads(boris)) << "the new user has had a pass too";
    }
    EXPECT_EQ(lines.filter("sync: отменён").size(), 2);

    device.signIn(kAnna);
    device.syncNow();
    EXPECT_EQ(profile->payloads(anna), (Payloads{{"k/new", kOneItem.toUtf8()}, {"k/old", kOneItem.toUtf8()}}));
}

} // namespace
} // namespace zv
