#include "session/model/scripted_session.h"

namespace zv::test {
namespace {

namespace Event = SessionEvents;
using SessionWatches = ScriptedSession;

TEST_F(SessionWatches, ConnectingIsOverdueFifteenSecondsAfterEachLoss) {
    EXPECT_EQ(model->centerCard(), CenterCard::waiting(Connection::connecting));
    expectAfter(15, [&] { return model->headerLink() == HeaderLink::connectingLong; });

    backend->linkUp(true);
    EXPECT_EQ(model->headerLink(), HeaderLink::selfOnly);
    backend->producerJoin();
    backend->linkUp(false);
    clock.advance(14);
    backend->linkUp(true);
    backend->linkUp(false);
    expectAfter(15, [&] { return model->centerCard() == CenterCard::lost(); });
    EXPECT_EQ(model->headerLink(), HeaderLink::connectingLong);
    EXPECT_FALSE(model->drop()) << "without a talk link nothing says the producer has gone";
}

TEST_F(SessionWatches, WeakShowsTwoSecondsAfterTheFirstReport) {
    connectAudio();
    backend->weakLink(true);
    clock.advance(1.5);
    backend->weakLink(true);
    expectAfter(0.5, [&] { return model->headerLink() == HeaderLink::weak; });
    backend->weakLink(false);
    EXPECT_EQ(model->headerLink(), HeaderLink::ok);
}

TEST_F(SessionWatches, AWeakLinkThatBreaksIsConnectingAndNotWeak) {
    connectAudio();
    backend->weakLink(true);
    expectAfter(2, [&] { return model->headerLink() == HeaderLink::weak; });
    backend->linkUp(false);
    EXPECT_EQ(model->headerLink(), HeaderLink::connecting) << "the pill would give the gone link its last grade";
    backend->weakLink(true); // as the engine goes on saying of a link that is down
    clock.advance(2.5);
    model->weakTick();
    EXPECT_EQ(model->headerLink(), HeaderLink::connecting);
    expectAfter(12.5, [&] { return model->centerCard() == CenterCard::lost(); });
    EXPECT_EQ(model->headerLink(), HeaderLink::connectingLong);
    backend->linkUp(true);
    backend->weakLink(true);
    EXPECT_FALSE(model->weakShown()) << "a weak spell of the new link begins anew";
    expectAfter(2, [&] { return model->headerLink() == HeaderLink::weak; });
}

TEST_F(SessionWatches, AWatchThatWakesEarlyWaitsOutTheRemainder) {
    connectAudio();
    backend->weakLink(true);
    clock.setDate(clock.now() - 0.5);
    expectAfter(2.5, [&] { return model->weakShown(); });
}

TEST(SessionWatchesInRealTime, FireWithoutFurtherEvents) {
    const auto backend = std::make_shared<FakeBackend>("Alex", std::nullopt, true);
    const auto model = SessionModel::make(backend);
    backend->producerJoin();
    backend->startRecording();
    backend->weakLink(true);
    model->micPressBegan();
    EXPECT_TRUE(spinUntil([&] { return !model->flag(ParamKey::mic) && model->weakShown(); }));
}

TEST_F(SessionWatches, TalkDotOutlastsPausesByASecond) {
    backend->talk(true);
    backend->talk(false);
    clock.advance(0.5);
    backend->talk(true);
    clock.advance(5);
    backend->talk(false);
    expectAfter(1.02, [&] { return !model->producerTalkDot(); });
}

// A WELCOME has the engine forget that a take records, and the producer says so again: a take not said again ends
// two seconds after it, one said again, however late in that time, records on without a moment off.
TEST_F(SessionWatches, ATakeRecordsOnAfterAWelcomeOnlyWhenTheProducerSaysSoAgain) {
    backend->startRecording();
    backend->producerJoin();
    expectAfter(SessionModel::welcomeTakeSeconds, [&] { return !model->isRecording(); });

    backend->inject(Event::RecordingStarted{2});
    backend->producerJoin();
    clock.advance(1.9);
    backend->inject(Event::RecordingStarted{2});
    clock.advance(5);
    EXPECT_EQ(model->recordingTake(), 2);
}

// A take is over for the window once the producer can no longer be recording it: they left (the engine's BYE) or
// their studio ended the session and refuses the link. A link that merely breaks keeps the take: the lossless copy
// goes on, and a welcome settles it. What the take held, the No answer card and the invite switch, is free again.
TEST_F(SessionWatches, ATakeEndsWithTheProducersLeavingOrEndingTheSessionButNotWithALostLink) {
    const Event::Talk refused{{.hubUp = true, .hubRefused = true}};
    const std::vector<std::pair<const char*, std::function<void(FakeBackend&)>>> ends{
        {"left", [](FakeBackend& studio) { studio.inject(Event::ProducerLeft{}); }},
        {"ended",
         [&](FakeBackend& studio) {
             studio.linkUp(false);
             studio.inject(refused);
         }},
        {"ended, then the link went",
         [&](FakeBackend& studio) {
             studio.inject(refused);
             studio.linkUp(false);
         }},
    };
    for (const auto& [name, end] : ends) {
        SCOPED_TRACE(name);
        ManualClock time;
        const auto studio = std::make_shared<FakeBackend>("Alex", "Nika", true, time);
        const auto session = SessionModel::make(studio, ParamTable::standard(), time, nullptr);
        studio->producerJoin();
        studio->startRecording();
        studio->producerJoin(); // a welcome mid-take arms the watch that the end must not leave running
        end(*studio);
        EXPECT_FALSE(session->isRecording());
        EXPECT_EQ(session->banner(), Banner{});
        EXPECT_FALSE(session->updateBlocked(false));
        time.advance(SessionModel::welcomeTakeSeconds + 20);
        session->connectingTick();
        EXPECT_FALSE(session->isRecording());
    }

    connectAudio();
    backend->startRecording();
    backend->linkUp(false);
    clock.advance(16);
    model->connectingTick();
    EXPECT_EQ(model->recordingTake(), 1);
}

TEST_F(SessionWatches, BannerGoesFromRecordingThroughSavedToTheNewestUpload) {
    backend->startRecording();
    backend->inject(Event::TakeSaved{7, 9});
    EXPECT_EQ(model->banner(), Banner::recording(1));
    backend->stopRecording();
    backend->inject(Event::TakeFill{7, TakeFillState::wait, std::nullopt});
    backend->inject(Event::TakeFill{3, TakeFillState::wait, 40});
    EXPECT_EQ(model->banner(), Banner::saved(1));
    expectAfter(3.5, [&] { return !model->savedTake(); });
    EXPECT_EQ(model->banner(), Banner::uploading(7, 0));

    backend->inject(Event::TakeFill{7, TakeFillState::whole, 100});
    EXPECT_EQ(model->banner(), Banner::uploading(3, 40));
    EXPECT_TRUE(model->updateBlocked(false));
    backend->inject(Event::TakeFill{3, TakeFillState::holes, std::nullopt});
    backend->startRecording();
    backend->inject(Event::TakeFill{2, TakeFillState::voided, std::nullopt});
    EXPECT_EQ(model->banner(), Banner());
    EXPECT_FALSE(model->updateBlocked(false));
}

TEST_F(SessionWatches, ServerIsDownOnceTheHubStaysLostWithoutAnAudioLink) {
    backend->inject(Event::Talk{{.hubUp = false}});
    expectAfter(3.05, [&] { return model->serverDown(); });
    backend->linkUp(true);
    EXPECT_FALSE(model->serverDown());
}

TEST_F(SessionWatches, DropScreenIsQuietThenCountsDownUntilTheProducerReturnsOrQuits) {
    connectAudio();
    connectTalk();
    backend->inject(Event::TalkPeer{false});
    ASSERT_TRUE(model->drop());
    EXPECT_EQ(model->headerLink(), HeaderLink::reconnecting);
    expectAfter(3, [&] { return !model->drop()->spinnerOnly(); });
    clock.advance(10);
    EXPECT_EQ(model->drop(), (ZVDropInfo{ZVDropReason::peerOffline, 587}));

    backend->inject(Event::TalkPeer{true});
    EXPECT_FALSE(model->drop());
    backend->inject(Event::TalkPeer{false});
    backend->producerLeave();
    backend->inject(Event::ProducerQuit{});
    EXPECT_FALSE(model->drop());
    EXPECT_EQ(model->headerLink(), HeaderLink::selfOnly);
    EXPECT_EQ(model->stage(), StageContent::waiting);
}

TEST_F(SessionWatches, SessionClockRunsFromTheFirstMeetingAndLeavingStopsEveryLoop) {
    clock.advance(20);
    EXPECT_FALSE(model->sessionSeconds());
    connectAudio();
    clock.advance(61.1);
    EXPECT_EQ(model->sessionTimeShown(), 61);
    backend->producerLeave();
    backend->linkUp(false);
    clock.advance(20);
    EXPECT_EQ(model->sessionSeconds(), 81);
    EXPECT_FALSE(model->sessionTimeShown());

    model->leave();
    EXPECT_FALSE(model->drop());
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(SessionWatches, ProducersWorseGradeShowsUntilItIsStale) {
    connectAudio();
    backend->inject(Event::PeerGrade{ZVLinkGrade::poor});
    EXPECT_EQ(model->linkGrade(), ZVLinkGrade::poor);
    EXPECT_EQ(model->linkBlame(), ZVLinkBlame::peer);
    EXPECT_EQ(backend->verdicts.back(), ZVLinkGrade::good);
    expectAfter(12, [&] { return model->linkGrade() == ZVLinkGrade::good && !model->linkBlame(); });

    backend->linkUp(false);
    EXPECT_FALSE(model->linkGrade());
    EXPECT_FALSE(backend->verdicts.back());
}

TEST_F(SessionWatches, NetworkHintAndBadgeAreJournalledWhenTheyChange) {
    QStringList journal;
    const LogLine usual = std::exchange(SessionModel::journalSink, [&](const QString& line) { journal << line; });
    connectAudio();
    backend->netServices(true);
    backend->netServices(true);
    backend->inject(Event::PeerGrade{ZVLinkGrade::fair});
    EXPECT_TRUE(model->showNetBadge());
    backend->startRecording();
    SessionModel::journalSink = usual;

    EXPECT_EQ(journal,
              QStringList({"журнал UI: совет про AirDrop показан (службы включены, связь по Wi-Fi)",
                           ZVNetBadgeRules::line(true, true), "журнал UI: совет про AirDrop скрыт (идёт запись)"}));
}

} // namespace
} // namespace zv::test
