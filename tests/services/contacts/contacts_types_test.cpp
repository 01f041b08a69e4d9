// Contacts and avatars as the service sends them, call states, stop reasons and session summaries.

#include "runtime/dates.h"
#include "services/contacts/contacts_types.h"

#include <gmock/gmock.h>

namespace zv {
namespace {

std::optional<ZVContact> contactFrom(const char* text) {
    return ZVContact::fromJson(*parseJson(text));
}

TEST(ContactJson, FallsBackMemberByMember) {
    const struct {
        const char* json;
        ZVContactStatus status;
        bool blocked;
    } cases[] = {
        {R"({"id":"a","name":"Ann"})", ZVContactStatus::offline, false},
        {R"({"id":"a","name":"Ann","status":"in_session","blocked":true})", ZVContactStatus::inSession, true},
        {R"({"id":"a","name":"Ann","status":"Online","blocked":"true"})", ZVContactStatus::offline, false},
        {R"({"id":"a","name":"Ann","status":7,"blocked":1})", ZVContactStatus::offline, true},
        {R"({"id":"a","name":"Ann","status":"online","blocked":2})", ZVContactStatus::online, false},
    };
    for (const auto& c : cases) {
        const auto contact = contactFrom(c.json);
        ASSERT_TRUE(contact) << c.json;
        EXPECT_EQ(contact->status, c.status) << c.json;
        EXPECT_EQ(contact->blocked, c.blocked) << c.json;
        EXPECT_FALSE(contact->avatar) << c.json;
        EXPECT_FALSE(contact->lastSessionAt) << c.json;
    }
}

TEST(ContactJson, ListSkipsEntriesWithoutTextIdAndName) {
    const auto list = ZVContact::listFromJson(*parseJson(
        R"([{"id":"a","name":"Ann"},{"id":"b"},{"id":3,"name":"C"},"x",{"id":"d","name":"Dee","extra":{}}])"));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, "a");
    EXPECT_EQ(list[1].id, "d");
    EXPECT_TRUE(ZVContact::listFromJson(*parseJson(R"({"id":"a","name":"Ann"})")).empty());
}

TEST(ContactJson, ReadsAvatarsAndKeepsTheContactWhenOneIsBad) {
    const struct {
        const char* avatar;
        std::optional<std::int64_t> version;
        bool expires;
    } cases[] = {
        {R"({"version":3,"ticket":"t","expires_at":"2025-01-31T18:04:05Z"})", 3, true},
        {R"({"version":7.9,"ticket":"t"})", 7, false},
        {R"({"version":-7.9,"ticket":"t"})", -7, false},
        {R"({"version":true,"ticket":"t"})", 1, false},
        {R"({"version":3,"ticket":"t","expires_at":"soon"})", 3, false},
        {R"({"version":3,"ticket":"t","expires_at":5})", 3, false},
        {R"({"version":9223372036854775807,"ticket":"t"})", INT64_MAX, false},
        {R"({"version":9223372036854775808,"ticket":"t"})", std::nullopt, false},
        {R"({"version":1e300,"ticket":"t"})", std::nullopt, false},
        {R"({"version":-1e19,"ticket":"t"})", std::nullopt, false},
        {R"({"version":"3","ticket":"t"})", std::nullopt, false},
        {R"({"version":3})", std::nullopt, false},
        {R"({"version":3,"ticket":4})", std::nullopt, false},
        {R"("avatar")", std::nullopt, false},
    };
    for (const auto& c : cases) {
        const std::string json = std::string(R"({"id":"a","name":"Ann","avatar":)") + c.avatar + "}";
        const auto contact = contactFrom(json.c_str());
        ASSERT_TRUE(contact) << c.avatar;
        ASSERT_EQ(contact->avatar.has_value(), c.version.has_value()) << c.avatar;
        if (!contact->avatar) continue;
        EXPECT_EQ(contact->avatar->version, *c.version) << c.avatar;
        EXPECT_EQ(contact->avatar->ticket, "t");
        EXPECT_EQ(contact->avatar->expiresAt.has_value(), c.expires) << c.avatar;
    }
}

TEST(ContactJson, ReadsDatesWithAndWithoutFractions) {
    const struct {
        const char* date;
        std::optional<double> seconds;
    } cases[] = {
        {"2025-01-31T18:04:05.250+03:00", 1738346645.25 - 3 * 3600},
        {"2025-01-31T18:04:05Z", 1738346645},
        {"2025-01-31", std::nullopt},
        {"2025-01-31T18:04:05", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::string json = std::string(R"({"id":"a","name":"Ann","last_session_at":")") + c.date + "\"}";
        const auto contact = contactFrom(json.c_str());
        ASSERT_TRUE(contact);
        EXPECT_EQ(contact->lastSessionAt, c.seconds) << c.date;
    }
}

TEST(CallState, OnlyTheFiveEndingsAreFinalAndNamesMatchExactly) {
    for (const auto state : {ZVCallState::calling, ZVCallState::ringing, ZVCallState::accepted})
        EXPECT_FALSE(isFinal(state));
    for (const auto state :
         {ZVCallState::declined, ZVCallState::cancelled, ZVCallState::missed, ZVCallState::busy, ZVCallState::ended})
        EXPECT_TRUE(isFinal(state));
    EXPECT_EQ(callStateFromRawValue("busy"), ZVCallState::busy);
    EXPECT_FALSE(callStateFromRawValue("Ringing"));
    EXPECT_EQ(contactStatusFromRawValue("in_session"), ZVContactStatus::inSession);
    EXPECT_FALSE(sessionQualityFromRawValue("Good"));
}

TEST(StopRingingReason, KeepsUnknownTextsUnchanged) {
    using K = ZVStopRingingReason::Kind;
    EXPECT_EQ(ZVStopRingingReason::from(QString("accepted-elsewhere")).kind, K::acceptedElsewhere);
    EXPECT_EQ(ZVStopRingingReason::from(QString("missed")).kind, K::missed);
    EXPECT_EQ(ZVStopRingingReason::from(std::nullopt), (ZVStopRingingReason{K::other, ""}));
    EXPECT_EQ(ZVStopRingingReason::from(QString("Declined")), (ZVStopRingingReason{K::other, "Declined"}));
}

TEST(ContactsError, DescribesAccountErrorsWithTheirValues) {
    EXPECT_EQ(ZVContactsError(ZVContactsError::Kind::callActive).description(), "contacts: call active");
    const ZVContactsError wrapped{ZVAccountError(ZVAccountError::Kind::conflict)};
    EXPECT_EQ(wrapped.description(), "contacts: account " + ZVAccountError(ZVAccountError::Kind::conflict).text());
    EXPECT_NE(wrapped, ZVContactsError{ZVAccountError(ZVAccountError::Kind::notFound)});
    EXPECT_NE(ZVPresenceConnection::reconnecting(2), ZVPresenceConnection::reconnecting(3));
    EXPECT_NE(ZVPresenceConnection::stopped(), ZVPresenceConnection::connecting());
}

TEST(SessionSummary, RefusesBadNodes) {
    for (const char* node : {"", "abcdefghijklmnopq", "Fra-2", "fra.2", "fra 2", "fr\xc3\xa4"})
        EXPECT_FALSE((ZVSessionSummary{node, 1, ZVSessionSummary::Quality::good, 0, {}}.normalized())) << node;
    EXPECT_TRUE((ZVSessionSummary{"abcdefghijklmnop", 1, ZVSessionSummary::Quality::good, 0, {}}.normalized()));
}

TEST(SessionSummary, ClampsAndFiltersWhatItSends) {
    const ZVSessionSummary summary{"fra-2",
                                   -5,
                                   ZVSessionSummary::Quality::fair,
                                   12000,
                                   {"ice_fail", "Bad", "a.b-c_d", "", QString(33, 'a'), QString(32, 'b')}};
    const auto normal = summary.normalized();
    ASSERT_TRUE(normal);
    EXPECT_EQ(*normal,
              (ZVSessionSummary{
                  "fra-2", 0, ZVSessionSummary::Quality::fair, 10000, {"ice_fail", "a.b-c_d", QString(32, 'b')}}));
    EXPECT_EQ(dumpJson(normal->json()),
              QByteArray(R"({"drops":10000,"duration_s":0,"errors":["ice_fail","a.b-c_d",")") + QByteArray(32, 'b') +
                  R"("],"node":"fra-2","quality":"fair"})");

    QStringList twelve;
    for (int i = 0; i < 12; ++i) twelve << QString("e%1").arg(i);
    const auto kept = ZVSessionSummary{"n", 90000, ZVSessionSummary::Quality::poor, 3, twelve}.normalized();
    EXPECT_EQ(kept->errors, twelve.mid(0, 10));
    EXPECT_EQ(kept->durationSeconds, 86400);
}

} // namespace
} // namespace zv
