#include "ui/kit/contacts/contacts_models.h"

#include "support/qt/spin.h"
#include "support/views/still_contacts.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

using test::person;

const ZVContactsText en{ZVLang::en};
const ZVContactsText ru{ZVLang::ru};

// 2025-01-31 18:04:05 UTC, a Friday.
constexpr double kNow = 1738346645;
constexpr double kDay = 86400;

ZVContactDates inUtc(double now = kNow) {
    return {now, QTimeZone::utc()};
}

TEST(ContactsText, FillsItsOnePlaceholderOnceInEitherLanguage) {
    EXPECT_EQ(en(ZVContactsKey::callName, "Ann"), "Call Ann");
    EXPECT_EQ(ru(ZVContactsKey::callName, "Ann"), "Позвонить: Ann");
    EXPECT_EQ(en(ZVContactsKey::callName), "Call ");
    EXPECT_EQ(en(ZVContactsKey::callWith, "{name} %@"), "Call with {name} %@");
    EXPECT_EQ(en(ZVContactsKey::appIsCalling, "Vantrell Doveda"), "Vantrell Doveda · is calling…");
    EXPECT_EQ(ru(ZVContactsKey::calling), QString::fromUtf8("Вызов\u2026"));
    EXPECT_EQ(en(ZVContactsKey::declined), QString::fromUtf8("Can\u2019t talk right now"));
    for (const ZVContactsKey key : allContactsKeys()) {
        EXPECT_EQ(contactsKeyFromRawValue(rawValue(key)), key);
        EXPECT_NE(en(key), rawValue(key)) << "missing English text";
        EXPECT_NE(ru(key), rawValue(key)) << "missing Russian text";
    }
    EXPECT_FALSE(contactsKeyFromRawValue("NeedsLinkSession"));
}

TEST(ContactsPalette, HashesIdsAndTakesTheFirstCharacter) {
    EXPECT_EQ(ZVAvatarPalette::index(""), 1);
    EXPECT_EQ(ZVAvatarPalette::index("abc"), 5);
    const struct {
        QString name, initial;
    } cases[] = {{"", "?"},    {" \n\t", "?"}, {"  anna", "A"},
                 {"éva", "É"}, {"ßen", "SS"},  {QString::fromUtf8("e\u0301ric"), QString::fromUtf8("E\u0301")},
                 {"яна", "Я"}};
    for (const auto& c : cases) EXPECT_EQ(ZVAvatarPalette::initial(c.name), c.initial) << c.name.toStdString();
}

TEST(ContactsDates, SayTodayYesterdayWeekdayOrDay) {
    const struct {
        double date;
        QString english, russian;
    } cases[] = {
        {kNow - 3600, "Today", "Сегодня"},   {kNow + 5 * kDay, "Today", "Сегодня"},
        {kNow - kDay, "Yesterday", "Вчера"}, {kNow - 2 * kDay, "Wed", "ср"},
        {kNow - 6 * kDay, "Sat", "сб"},      {kNow - 7 * kDay, "24 Jan", "24 янв."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(inUtc().recent(c.date, en), c.english);
        EXPECT_EQ(inUtc().recent(c.date, ru), c.russian);
    }
    // Just after midnight, an hour ago was yesterday.
    const double midnight = 1738281600;
    EXPECT_EQ(inUtc(midnight + 60).recent(midnight - 3600, en), "Yesterday");
}

TEST(ContactRows, FollowPresenceAndBlocking) {
    ZVContact offline = person("c1", "Ann", ZVContactStatus::offline);
    offline.lastSessionAt = kNow - 7 * kDay;
    ZVContact blocked = person("c2", "Bo");
    blocked.blocked = true;
    const struct {
        ZVContact entry;
        QString sub;
        ZVSubTone tone;
        bool canCall;
        ZVPresenceDot dot;
    } cases[] = {
        {person("c3", "Cy"), "Online", ZVSubTone::online, true, ZVPresenceDot::online},
        {blocked, "Online", ZVSubTone::online, false, ZVPresenceDot::online},
        {person("c4", "Di", ZVContactStatus::inSession), "In a session", ZVSubTone::busy, false, ZVPresenceDot::busy},
        {person("c5", "Ed", ZVContactStatus::offline), "Offline", ZVSubTone::dim, false, ZVPresenceDot::offline},
        {offline, "Last session 24 Jan", ZVSubTone::dim, false, ZVPresenceDot::offline},
    };
    for (const auto& c : cases) {
        const auto row = ZVContactRowModel::make(c.entry, en, inUtc());
        EXPECT_EQ(row.sub, c.sub);
        EXPECT_EQ(row.subTone, c.tone);
        EXPECT_EQ(row.canCall, c.canCall);
        EXPECT_EQ(row.dot, c.dot);
        EXPECT_EQ(row.callLabel, "Call " + c.entry.name);
        EXPECT_FALSE(row.callHint);
    }
}

TEST(CallSheet, ShowsRefusalsAndOutcomesButNotQuietEnds) {
    const auto lookup = [](const QString& id) -> std::optional<ZVContact> {
        if (id == "c1") return person("c1", "ann");
        return std::nullopt;
    };
    const auto outgoing = [](ZVCallState state, std::optional<ZVContactsError> failure = {}, bool retrying = false) {
        ZVOutgoingCall call;
        call.to = "c1";
        call.state = state;
        call.failure = failure;
        call.retrying = retrying;
        return std::optional(call);
    };
    using K = ZVContactsError::Kind;
    const struct {
        const char* what;
        std::optional<ZVOutgoingCall> call;
        std::optional<QString> text;
        ZVCallSheetModel::Phase phase = ZVCallSheetModel::Phase::ended;
    } cases[] = {
        {"calling", outgoing(ZVCallState::calling), "Calling…", ZVCallSheetModel::Phase::ringing},
        {"retrying", outgoing(ZVCallState::ringing, {}, true), "Can’t get through… Retrying",
         ZVCallSheetModel::Phase::ringing},
        {"accepted", outgoing(ZVCallState::accepted), {}},
        {"cancelled", outgoing(ZVCallState::cancelled), {}},
        {"declined", outgoing(ZVCallState::declined), "Can’t talk right now"},
        {"missed", outgoing(ZVCallState::missed), "No answer"},
        {"busy", outgoing(ZVCallState::busy), "In a session"},
        {"ended quietly", outgoing(ZVCallState::ended), {}},
        {"no key", outgoing(ZVCallState::ended, ZVContactsError(K::noKey)), "Start with a link session first"},
        {"failed", outgoing(ZVCallState::ended, ZVContactsError(K::offline)), "No connection"},
    };
    for (const auto& c : cases) {
        const auto sheet = ZVCallSheetModel::make(c.call, {}, lookup, en);
        ASSERT_EQ(sheet.has_value(), c.text.has_value()) << c.what;
        if (!sheet) continue;
        EXPECT_EQ(sheet->stateText, *c.text) << c.what;
        EXPECT_EQ(sheet->phase, c.phase) << c.what;
        EXPECT_EQ(sheet->tone, c.phase == ZVCallSheetModel::Phase::ringing ? ZVCallSheetModel::Tone::dim
                                                                           : ZVCallSheetModel::Tone::amber);
        EXPECT_EQ(sheet->title, "Call with ann");
        EXPECT_EQ(sheet->initial, "A");
    }
    const auto refused = ZVCallSheetModel::make(outgoing(ZVCallState::ringing),
                                                std::pair{"gone", ZVCallRefusal::callActive}, lookup, en);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->stateText, "In a session");
    EXPECT_EQ(refused->title, "Call with ");
    EXPECT_EQ(refused->initial, "?");
    EXPECT_EQ(refused->buttons(), (std::vector{ZVCallSheetButton::close, ZVCallSheetButton::callAgain}));
    EXPECT_EQ(callRefusal(ZVContactsError(K::notSignedIn)), ZVCallRefusal::offline);
    EXPECT_EQ(callRefusal(std::make_exception_ptr(std::runtime_error("x"))), ZVCallRefusal::other);
}

} // namespace
} // namespace zv
