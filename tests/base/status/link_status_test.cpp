#include "base/status/link_status.h"

#include "base/status/disk_copy.h"
#include "base/status/drop_watch.h"
#include "base/status/link_log.h"
#include "base/status/net_path_watch.h"
#include "base/status/server_watch.h"
#include "base/status/session_clock.h"
#include "support/qt/manual_clock.h"
#include "support/qt/spin.h"
#include "support/system/child_process.h"
#include "support/system/namespaces.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace zv {
namespace {

using Kind = ZVDiskWarning::Kind;
using Place = ZVDiskWarning::Place;

ZVLinkStatusText artistStatus(ZVLinkState state, ZVLang lang = ZVLang::en) {
    return ZVLinkStatusCopy::text(state, ZVLinkRole::artist, lang, "", true);
}

QStringList everyText(ZVLinkRole role, ZVLang lang, const QString& peer) {
    QStringList texts{ZVLinkStatusCopy::peerLeft(role, lang, peer).full(),
                      ZVLinkStatusCopy::offlineShort(lang),
                      ZVLinkAdvice::title(lang),
                      ZVLinkAdvice::text(role, lang, true, true),
                      ZVLinkAdvice::text(role, lang, false, true),
                      ZVDropCopy::endNow(lang)};
    for (const ZVLinkState state : kAllLinkStates) {
        const ZVLinkStatusText status = ZVLinkStatusCopy::text(state, role, lang, peer, true);
        const ZVLinkStatusText resampled = status.withResample(44100, role, lang);
        texts << status.withRecWait(true, lang).full() << status.lockTip << resampled.full() << resampled.compact;
    }
    for (const ZVDropReason reason : kAllDropReasons) texts << ZVDropCopy::reason(reason, role, peer, lang);
    for (const Place place : {Place::project, Place::recordings, Place::system}) {
        for (const Kind kind : {Kind::low, Kind::full, Kind::offline})
            texts << ZVDiskCopy::status({kind, place, 1800}, lang).full();
        for (const bool offline : {false, true})
            texts << ZVDiskCopy::title({.place = place, .volume = peer, .offline = offline}, role, lang);
    }
    return texts;
}

TEST(LinkStatus, ShowsTheMostUrgentCondition) {
    ZVLinkInputs inputs{ZVLinkGrade::poor, true, true, true, true, true, true, ZVDiskWarning{Kind::full}};
    const std::pair<const char*, std::function<void()>> thenMend[] = {
        {"linkRefused", [&] { inputs.linkRefused = false; }},
        {"notSecured", [&] { inputs.keyMismatch = false; }},
        {"diskFull", [&] { inputs.disk->kind = Kind::low; }},
        {"noServer", [&] { inputs.serverDown = false; }},
        {"peerOffline", [&] { inputs.peerOffline = false; }},
        {"reconnecting", [&] { inputs.reconnecting = false; }},
        {"poor", [&] { inputs.grade.reset(); }},
        {"diskLow", [&] { inputs.disk.reset(); }},
        {"fair", [&] { inputs.wifiStall = false; }},
        {"good", [] {}},
    };
    for (const auto& [state, mend] : thenMend) {
        EXPECT_EQ(rawValue(inputs.state()), state);
        mend();
    }
}

TEST(LinkStatus, EveryTextIsInTheCatalogueAndFreeOfJargon) {
    const QRegularExpression keyOrPlaceholder(R"((link|disk|drop)\.\w|\{)");
    for (const ZVLang lang : kAllLangs) {
        for (const ZVLinkRole role : {ZVLinkRole::studio, ZVLinkRole::artist}) {
            for (const QString& text : everyText(role, lang, "") + everyText(role, lang, "Alex")) {
                EXPECT_FALSE(text.contains(keyOrPlaceholder) || ZVLinkStatusCopy::forbiddenOnScreen(text))
                    << qPrintable(text);
            }
        }
    }
    for (const char* text : {"after 40 ms", "через 1,5с назад", "2%", "Your WI-FI"})
        EXPECT_TRUE(ZVLinkStatusCopy::forbiddenOnScreen(text)) << text;
    EXPECT_FALSE(ZVLinkStatusCopy::forbiddenOnScreen("2 сессии, 3 songs"));
}

TEST(LinkStatus, NotesFillOnlyEmptyLinesAndKeepTheLock) {
    const auto resampled = [](const ZVLinkStatusText& status) {
        return status.withResample(44100, ZVLinkRole::artist, ZVLang::ru);
    };
    EXPECT_EQ(resampled(artistStatus(ZVLinkState::good)).pill, "44,1\u00A0кГц");
    EXPECT_EQ(resampled(artistStatus(ZVLinkState::good)).tone, ZVLinkTone::amber);
    EXPECT_EQ(resampled(artistStatus(ZVLinkState::poor)).pill, "Poor");
    const ZVLinkStatusText waiting = artistStatus(ZVLinkState::good).withRecWait(true, ZVLang::en);
    EXPECT_EQ(resampled(waiting), waiting);
    EXPECT_EQ(waiting.full(), "Good — Recording will start in a moment");

    const ZVDiskWarning warning{Kind::low, Place::system, 1800};
    const ZVLinkStatusText low = artistStatus(ZVLinkState::diskLow).withDisk(warning, ZVLang::en);
    EXPECT_EQ(low.line1, "Space left for about 30 min of recording");
    EXPECT_EQ(low.lock, ZVLinkLock::closed);
    EXPECT_EQ(waiting.withDisk(warning, ZVLang::en), waiting);
    EXPECT_EQ(artistStatus(ZVLinkState::notSecured).lock, ZVLinkLock::open);
}

TEST(ServerWatch, CallsTheServerDownAfterThreeSeconds) {
    ZVServerWatch watch;
    EXPECT_FALSE(watch.feed(true, false, 0));
    EXPECT_EQ(watch.remaining(1), 2);
    EXPECT_TRUE(watch.feed(true, false, 3));
    EXPECT_FALSE(watch.feed(true, true, 4));
    EXPECT_FALSE(watch.remaining(4));
}

TEST(DropWatch, CountsDownFromTheMomentASideWentDown) {
    const ZVDropFacts offline{true, false, false, false};
    const ZVDropFacts peerAway{true, true, true, false};
    ZVDropWatch watch;
    EXPECT_EQ(watch.feed(offline, 0), ZVDropInfo{});
    EXPECT_EQ(watch.feed(offline, 3), (ZVDropInfo{ZVDropReason::noInternet, 597}));
    watch.feed(peerAway, 5);
    EXPECT_EQ(watch.feed(peerAway, 10.5), (ZVDropInfo{ZVDropReason::peerOffline, 595}));
    EXPECT_EQ(watch.feed(peerAway, 700)->endsIn, 0);
    EXPECT_TRUE(watch.feed({true}, 701)->spinnerOnly());
    EXPECT_FALSE(watch.feed({false}, 702));
    EXPECT_EQ(watch.feed(offline, 703), ZVDropInfo{});
    EXPECT_EQ(ZVDropCopy::ends(65, ZVLang::en), "The session ends in 1:05");
}

TEST(NetPathWatch, FollowsTheDefaultRoute) {
    if (!test::inOwnNamespaces()) return;
    const ZVNetPathWatch watch;
    EXPECT_TRUE(test::waitUntil([&] { return watch.up() == false; }));
    const test::NetworkNamespace router;
    test::joinByVeth({"eth0", "10.7.0.2/24"}, router, {"lan0", "10.7.0.1/24"});
    test::mustRun({"ip", "route", "add", "default", "via", "10.7.0.1"});
    EXPECT_TRUE(test::waitUntil([&] { return watch.up() == true; }));
}

TEST(SessionClock, StartsWhenBothAreOnlineAndNeverStops) {
    ZVSessionClock clock;
    EXPECT_FALSE(clock.feed(false, 5));
    EXPECT_EQ(clock.feed(true, 7), 0);
    EXPECT_EQ(clock.feed(false, 9.9), 2);
    EXPECT_EQ(clock.seconds(1), 0);
    EXPECT_EQ(ZVSessionClock::text(360061), "100:01:01");
    EXPECT_EQ(ZVSessionClock::text(-5), "0:00:00");
}

TEST(LinkLog, WritesOneLineForEachChange) {
    test::ManualClock clock;
    QStringList lines;
    ZVLinkLog journal("artist", [&](const QString& line) { lines << line; }, clock);
    std::optional<ZVLinkLog::Entry> shown;
    journal.start([&] { return shown; });
    clock.advance(1);

    ZVLinkStatusText status = artistStatus(ZVLinkState::fair);
    status.pill = "a \"b\"\nc";
    shown = ZVLinkLog::Entry::of(status, "", {"link:fair", "rec"});
    clock.advance(1);
    shown.reset();
    clock.advance(1);
    EXPECT_EQ(lines,
              (QStringList{
                  R"(ui-link: artist state=fair pill="a 'b' c" line1="" line2="" lock=closed node=- why=link:fair,rec)",
                  "ui-link: artist state=hidden"}));
}

} // namespace
} // namespace zv
