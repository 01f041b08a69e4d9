#include "runtime/encoding.h"
#include "services/update/update_flow.h"
#include "services/update/update_policy.h"
#include "services/update/update_prefs.h"
#include "support/qt/manual_clock.h"

#include <gtest/gtest.h>
#include <list>

namespace zv {
namespace {

TEST(UpdatePolicy, NeedsAWebAddressAndAWholeKey) {
    const auto configured = [](const char* url, const QString& key) {
        return UpdatePolicy::isConfigured({{UpdateFeedSource::kAddressEntry, url}, {UpdateFeedSource::kKeyEntry, key}});
    };
    const QString key = toBase64(QByteArray(32, 'k'));
    EXPECT_TRUE(configured("https://example.test/feed", key));
    EXPECT_FALSE(configured("HTTPS://example.test/feed", key));
    EXPECT_FALSE(configured("ftp://example.test/feed", key));
    EXPECT_FALSE(configured("https://example.test/feed", key + "\n"));
    EXPECT_FALSE(configured("https://example.test/feed", toBase64(QByteArray(31, 'k'))));
}

TEST(UpdatePrefs, FallBackWhenAStoredValueIsOfAnotherKind) {
    UserDefaults defaults;
    defaults.set(UpdatePrefs::channelKey, "Beta");
    defaults.set(UpdatePrefs::checkKey, 0);
    EXPECT_EQ(UpdatePrefs::load(defaults), UpdatePrefs());
    const UpdatePrefs changed{UpdateChannel::beta, false, true};
    changed.save(defaults);
    EXPECT_EQ(UpdatePrefs::load(defaults), changed);
}

TEST(UpdatedNotice, IsDueOnlyAfterAHigherVersion) {
    UserDefaults defaults;
    EXPECT_FALSE(UpdatedNotice::check("1.10", defaults)) << "the first run";
    EXPECT_FALSE(UpdatedNotice::check("1.9", defaults));
    EXPECT_EQ(UpdatedNotice::check("1.10", defaults), "1.10");
    EXPECT_EQ(defaults.text(UpdatedNotice::key), "1.9") << "until it has been shown";
}

TEST(DownloadProgress, ReportsOncePerWholePercent) {
    DownloadProgress known(1000);
    EXPECT_EQ((std::vector{known.add(5), known.add(4), known.add(1), known.add(2000)}),
              (std::vector{true, false, true, true}));
    EXPECT_EQ(known.fraction(), 1);
    DownloadProgress unknown(0);
    EXPECT_EQ((std::vector{unknown.add(5), unknown.add(500)}), (std::vector{true, false}));
    EXPECT_EQ(UpdateNowState::downloading(0.427).description(), "скачивание 42 %");
}

TEST(UpdateFlow, AQuitDuringASessionWaitsForTheExtractionOnlySoLong) {
    for (const bool cycleEnds : {true, false}) {
        test::ManualClock clock;
        std::list<Timer> timers;
        UpdateFlow flow([] { return true; }, [] { return true; },
                        [&](double seconds, auto action) { timers.push_back(clock.after(seconds, action)); });
        int quits = 0;
        std::optional<UpdateChoice> answer;
        flow.extractionStarted();
        ASSERT_TRUE(flow.prepareToQuit(true, [&] { ++quits; }));
        flow.readyToInstall([&](UpdateChoice choice) { answer = choice; });
        EXPECT_EQ(answer, UpdateChoice::skip);

        if (cycleEnds) flow.cycleFinished();
        clock.advance(cycleEnds ? 0.4 : 14.9);
        EXPECT_EQ(quits, 0);
        clock.advance(0.1);
        EXPECT_EQ(quits, 1);
        clock.advance(60);
        EXPECT_EQ(quits, 1);
    }
}

} // namespace
} // namespace zv
