#include "services/profile/client/profile_wire.h"
#include "support/profile/profile_fixture.h"

namespace zv {
namespace {

using test::await;
using test::failsAs;
using Client = ZVProfileClient;
using Kind = ZVAccountError::Kind;

TEST(ProfileWire, WritesBodiesWithSortedKeysAndMillisecondDates) {
    const Client::Outgoing item{"k", "a", ZVProfileApp::artist, 1.25, "\xff\xff\xff", 9007199254740993};
    EXPECT_EQ(
        profile_wire::putBody(item),
        R"({"app":"artist","base_rev":9007199254740993,"payload":"////","updated_at":"1970-01-01T00:00:01.250Z"})");
    EXPECT_EQ(profile_wire::batchBody({{.kind = "k", .id = "a"}}),
              R"({"items":[{"app":"both","base_rev":0,"id":"a","kind":"k","payload":"",)"
              R"("updated_at":"1970-01-01T00:00:00.000Z"}]})");
}

TEST(ProfileWire, ReadsAnAnswerWholeOrNotAtAll) {
    const auto pageWith = [](const Json& members) {
        Json item = {{"kind", "k"}, {"id", "a"},        {"app", "both"},
                     {"rev", 2},    {"deleted", false}, {"updated_at", "1970-01-01T03:00:05+03:00"}};
        item.update(members);
        return profile_wire::page(dumpJson({{"items", Json::array({item})}}));
    };
    EXPECT_EQ(pageWith({{"deleted", true}, {"payload", "aGk="}}).items.at(0),
              (ZVProfileRecord{"k", "a", ZVProfileApp::both, 2, 5, true, ""}));
    const Json spoilt[] = {{{"app", "Both"}}, {{"payload", "aG\nk="}}, {{"updated_at", "1970-01-01"}}, {{"rev", 1e30}}};
    for (const Json& members : spoilt) EXPECT_THAT([&] { pageWith(members); }, failsAs(Kind::malformedResponse));

    const QByteArray results = R"({"results":[{"status":"ok","rev":3},{"status":"conflict"},{"status":"no"}]})";
    EXPECT_EQ(profile_wire::batchResults(results, 3),
              (std::vector<Client::BatchItem>{Client::Stored{3}, Client::Conflict{}, Client::Failed{"unknown"}}));
    EXPECT_THAT([&] { return profile_wire::batchResults(results, 4); }, failsAs(Kind::malformedResponse));
    // Members that an entry's status leaves unused are still read, and a mistyped one spoils the answer.
    const char* mistyped[] = {
        R"({"status":"ok","rev":3,"error":"gone"})", R"({"status":"ok","rev":3,"current":{"kind":"k"}})",
        R"({"status":"conflict","rev":"3"})",        R"({"status":"conflict","error":{"code":7}})",
        R"({"status":"no","current":[]})",
    };
    for (const char* entry : mistyped) {
        const QByteArray answer = QByteArray(R"({"results":[)") + entry + "]}";
        EXPECT_THAT([&] { return profile_wire::batchResults(answer, 1); }, failsAs(Kind::malformedResponse)) << entry;
    }
}

TEST(ProfileWire, TurnsRefusalsIntoAccountErrors) {
    const struct {
        int status;
        const char* code;
        const char* expected;
    } cases[] = {
        {500, "server_error", "serverError"},      {503, "server_error", "serverUnavailable(503)"},
        {429, "token_expired", "tokenExpired"},    {429, "conflict", "rateLimited(1.5)"},
        {400, "rate_limited", "rateLimited(1.5)"}, {409, "conflict", "unknown(409, conflict)"},
    };
    for (const auto& row : cases) {
        const HttpResponse answer{row.status, {{"Retry-After", " 1.5 "}}, dumpJson({{"error", {{"code", row.code}}}})};
        EXPECT_EQ(profile_wire::asAccountError(answer).text(), row.expected);
    }
}

using ProfileClient = test::ProfileFixture;

TEST_F(ProfileClient, SendsNothingThatWouldNameAnotherResource) {
    if (!start()) return;
    const Client client(ZVAccountConfig::baseURL(), std::nullopt, log);
    const std::pair<QString, QString> keys[] = {
        {"k", ".."}, {"..", "a"}, {"k", "."}, {"k", "a/../../account"}, {"k", "a?"}};
    for (const auto& [kind, id] : keys) {
        EXPECT_THAT([&] { await(client.put("t", {.kind = kind, .id = id})); }, failsAs(Kind::invalidRequest));
        EXPECT_THAT([&] { await(client.deleteItem("t", kind, id, 1)); }, failsAs(Kind::invalidRequest));
    }
    EXPECT_THAT([&] { await(client.deleteBlob("t", QString(64, 'A'))); }, failsAs(Kind::invalidRequest));
    EXPECT_THAT([&] { await(client.have("t", QStringList(501, QString(64, 'a')))); }, failsAs(Kind::invalidRequest));
    EXPECT_EQ(requestsTo("/"), 0U);
}

TEST_F(ProfileClient, StoresMeasuresAndDeletesABlob) {
    if (!start()) return;
    test::ProfileDevice& device = annasDevice();
    const Client& client = *device.client;
    const QString token = await(device.session.authorized([](QString given) -> Task<QString> { co_return given; }));
    const QString sha = ZVSealFormat::sha("image");

    EXPECT_EQ(await(client.headBlob(token, sha)), std::nullopt);
    EXPECT_EQ(await(client.putBlob(token, sha, "other")), Client::BlobPutResult::hashMismatch);
    EXPECT_EQ(await(client.putBlob(token, sha, "image")), Client::BlobPutResult::created);
    EXPECT_EQ(await(client.putBlob(token, sha, "image")), Client::BlobPutResult::exists);
    EXPECT_EQ(await(client.headBlob(token, sha)), 5);
    await(client.deleteBlob(token, sha));
    EXPECT_EQ(await(client.getBlob(token, sha)), std::nullopt);
    EXPECT_THAT(lines, testing::Contains("PUT /profile/blobs → 201"));
}

TEST_F(ProfileClient, TakesInTheSealedCopyOfTheLargestImageThatANoteHolds) {
    if (!start()) return;
    test::ProfileDevice& device = annasDevice();
    const Client& client = *device.client;
    const QString token = await(device.session.authorized([](QString given) -> Task<QString> { co_return given; }));
    const ZVSealKey key = *ZVSealKey::fromRaw(QByteArray(ZVSealKey::size, 'k'));
    const QByteArray image(24 * 1024 * 1024, 'i'); // as long as a note's image may be once prepared
    const QByteArray sealed = key.sealBlob(image, ZVSealFormat::sha(image));
    const QString sha = ZVSealFormat::sha(sealed);

    ASSERT_EQ(await(client.putBlob(token, sha, sealed)), Client::BlobPutResult::created);
    EXPECT_EQ(await(client.getBlob(token, sha)), sealed);
}

} // namespace
} // namespace zv
